// veltrop-cli start: opens and closes the program as the desktop program would (without
// its windows), reporting what start-up found.
#include "cli/cli.h"

#include "core/app/app_state.h"
#include "core/engines/catalogue.h"

#include <iostream>

namespace veltrop::cli {

namespace {

void registerStart(CLI::App& app, Context& context) {
    auto* start = app.add_subcommand(
        "start", "Run the start-up and shutdown sequences on the application directory and "
                 "report what they found");
    start->callback([&context] {
        AppState state;
        state.dir = context.dir();
        const SettingsStore store = context.store();
        startUp(state, store, context.platform,
                [] { std::cerr << "First use: the sign-up form opens in the desktop program.\n"; });
        mainWindowShown(state);
        std::cout << "Application directory: " << state.dir.root() << '\n'
                  << "Settings file: " << store.path() << '\n'
                  << "Categories: " << state.categories.size() << '\n'
                  << availableEnginesHeading(state.availableEngines.size()) << '\n'
                  << "Current site: " << state.site.fullUrl << '\n'
                  << "Custom message lines: " << state.customMessage.size() << '\n';
        const auto failures = shutDown(state, store);
        for (const auto& f : failures)
            std::cerr << f << '\n';
        // Shutdown writes the current site and the custom message back only when start-up
        // restored them (it stops at a data file that is missing or cannot be read before
        // it does).
        if (!failures.empty())
            std::cout << "Shut down; some files could not be written.\n";
        else if (state.dataLoaded)
            std::cout << "Shut down normally; settings and the current site were saved.\n";
        else
            std::cout << "Shut down; the settings were saved. The current site and the custom "
                         "message were left as they were: start-up stopped at a data file that "
                         "is missing or could not be read.\n";
        if (!failures.empty() || !state.dataLoaded)
            throw CommandFailed{"", 1};
    });
}

} // namespace

VELTROP_CLI_COMMANDS(registerStart);

} // namespace veltrop::cli

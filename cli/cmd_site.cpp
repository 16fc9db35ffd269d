// veltrop-cli site show | site set KEY=VALUE...
#include "cli/cli.h"

#include "core/app/app_state.h"

#include <iostream>

namespace veltrop::cli {

namespace {

// Registers "site" so that exactly one of its two subcommands must be given. Both callbacks
// capture context by reference, so it has to outlive the parse that runs them.
void registerSite(CLI::App& app, Context& context) {
    auto* site = app.add_subcommand("site", "The current site record (the last-site file)");
    site->require_subcommand(1);

    auto* show = site->add_subcommand("show", "Print the record as its 33 stored-form lines");
    show->callback([&context] {
        // Each key is printed in storedFormKeys order with its value passed through escaped, so a
        // value holding a line end or a control byte still takes one output line.
        const SiteRecord record = context.site();
        const auto& keys = storedFormKeys();
        for (std::size_t i = 0; i < keys.size(); ++i)
            std::cout << keys[i] << '=' << escaped(storedValue(record, i)) << '\n';
    });

    auto* set = site->add_subcommand("set", "Set fields by stored-form key and save the record");
    // The vector is held by a shared pointer because the option fills it and the callback reads it
    // during parsing, long after this function has returned.
    auto assignments = std::make_shared<std::vector<std::string>>();
    set->add_option("assignments", *assignments, "KEY=VALUE (desc sets the description)")
        ->required();
    set->callback([&context, assignments] {
        SiteRecord record = context.site();
        for (const auto& a : *assignments) {
            const auto eq = a.find('=');
            // A missing '=' or a key storedKeyIndex rejects gives -1. The first such assignment
            // throws before anything is saved, so one bad argument leaves the file as it was.
            const int index = eq == std::string::npos ? -1 : storedKeyIndex(a.substr(0, eq));
            if (index < 0)
                throw CommandFailed{"Unknown site field in '" + a +
                                    "': use one of FORWARD, URL, TITLE, desc, CATEGORY, KEY1 to "
                                    "KEY18, NAME, COMPANY, CITY, COUNTRY, email, address, state, "
                                    "zip, phone, fax"};
            // Everything after the first '=' is the value, so "TITLE=a=b" sets "a=b", and "TITLE="
            // sets an empty title.
            const std::string value = a.substr(eq + 1);
            if (index == 3)
                record.description = value; // typed as one line of the memo
            else
                setStoredValue(record, static_cast<std::size_t>(index), value);
        }
        // The full URL is recomputed once, after every assignment. saveSite then ensures the sites
        // directory exists before writing.
        record.recomputeFullUrl();
        context.saveSite(record);
    });
}

} // namespace

VELTROP_CLI_COMMANDS(registerSite);

} // namespace veltrop::cli

// veltrop-cli engines list | save NAME --engine E... | load NAME | delete NAME | lists:
// the engine catalogue and saved engine lists.
#include "cli/cli.h"

#include "core/app/app_state.h"
#include "core/app/engine_choice.h"
#include "core/base/files.h"
#include "core/engines/catalogue.h"
#include "core/engines/engine_lists.h"
#include "core/engines/selection.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <numeric>

namespace veltrop::cli {

namespace {

void registerEngines(CLI::App& app, Context& context) {
    auto* engines = app.add_subcommand("engines", "The engine catalogue and saved engine lists");
    engines->require_subcommand(1);
    auto name = std::make_shared<std::string>();
    // Shared for the same reason as in the batch lists: they are bound now and read by the
    // callbacks after parsing.
    auto chosen = std::make_shared<std::vector<std::string>>();

    auto* list = engines->add_subcommand(
        "list", "Print the available engines (the index and your custom engines), sorted");
    list->callback([&context] {
        const AppDir dir = context.dir();
        // Without the index file there is no catalogue to list, so the command fails with the
        // reinstall message.
        if (!fileExists(dir.path(layout::kEngineIndex)))
            throw CommandFailed{"Search Engine Index Missing - Please Re-Install or update "
                                "datafiles."};
        auto available = loadEngineIndex(dir);
        addCustomEngines(dir, available);
        for (const auto& engine : available)
            std::cout << escaped(engine) << '\n';
    });

    auto* save = engines->add_subcommand(
        "save", "Save the engines given with --engine as the engine list NAME");
    save->add_option("NAME", *name, "Engine list name")->required();
    save->add_option("--engine", *chosen, "An engine name (repeatable)");
    save->callback([&context, name, chosen] {
        AppState state;
        state.dir = context.dir();
        // The given engines become the available column and every row is selected, as if each had
        // been picked. Example: --engine A --engine B gives rows {0, 1}, and both move to the
        // engines to submit, which are what gets saved.
        state.availableEngines = *chosen;
        std::vector<std::size_t> rows(chosen->size());
        std::iota(rows.begin(), rows.end(), std::size_t{0});
        moveSelectedEngines(state, rows);
        if (!prepareEngineListSave(state, context.platform) ||
            !saveEngineListNamed(state, *name, context.platform))
            throw CommandFailed{"", 1};
    });

    auto* load = engines->add_subcommand("load", "Print the engines of the list NAME, sorted");
    load->add_option("NAME", *name, "Engine list name")->required();
    load->callback([&context, name] {
        AppState state;
        state.dir = context.dir();
        if (!prepareEngineListLoad(state.dir, context.platform) ||
            !loadEngineListNamed(state, *name, context.platform))
            throw CommandFailed{"", 1};
        // Loading fills the engines to submit; these are printed one per line, escaped.
        for (const auto& engine : state.engines.toSubmit)
            std::cout << escaped(engine) << '\n';
    });

    auto* remove = engines->add_subcommand("delete", "Delete the engine list NAME and its file");
    remove->add_option("NAME", *name, "Engine list name")->required();
    remove->callback([&context, name] {
        const AppDir dir = context.dir();
        const auto names = engineListNames(dir);
        // An unknown name gets the no-such-list message before any delete is tried.
        if (std::find(names.begin(), names.end(), *name) == names.end())
            throw CommandFailed{std::string(kNoSuchEngineList)};
        if (deleteEngineListNamed(dir, *name, context.platform).failed)
            throw CommandFailed{"", 1};
    });

    auto* lists = engines->add_subcommand("lists", "Print the saved engine list names");
    lists->callback([&context] {
        for (const auto& n : engineListNames(context.dir()))
            std::cout << escaped(n) << '\n';
    });
}

} // namespace

VELTROP_CLI_COMMANDS(registerEngines);

} // namespace veltrop::cli

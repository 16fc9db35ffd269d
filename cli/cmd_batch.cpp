// veltrop-cli batch save|load|delete NAME, batch list: saved lists of sites to submit.
#include "cli/cli.h"

#include "core/site/batch_lists.h"
#include "core/site/list_dialogs.h"
#include "core/site/sites_to_submit.h"

#include <algorithm>
#include <iostream>
#include <memory>

namespace veltrop::cli {

namespace {

void registerBatch(CLI::App& app, Context& context) {
    auto* batch = app.add_subcommand("batch", "Saved batch lists (lists of sites to submit)");
    batch->require_subcommand(1);
    // The options bind to these shared strings when the command is registered, and the callbacks
    // read them after parsing, when this function has returned. require_subcommand(1) lets only
    // one subcommand run, so sharing name is harmless.
    auto name = std::make_shared<std::string>();
    auto sites = std::make_shared<std::vector<std::string>>();

    auto* save = batch->add_subcommand(
        "save", "Save the sites given with --site (default: the current site's full URL, as "
                "entering the Submit page adds it) as the batch list NAME");
    save->add_option("NAME", *name, "Batch list name")->required();
    save->add_option("--site", *sites, "A full URL to submit (repeatable)");
    save->callback([&context, name, sites] {
        SitesToSubmit list;
        // With no --site, the list starts as entering the Submit page would fill it for the
        // current site; otherwise it holds only the given URLs.
        if (sites->empty())
            enterSubmitPage(list, context.site());
        for (const auto& url : *sites)
            addSite(list, url);
        // Both steps are given the platform for their messages. On failure the command throws with
        // no text of its own and exit code 1.
        if (!prepareBatchListSave(list, context.platform) ||
            !saveBatchListNamed(context.dir(), *name, list, context.platform))
            throw CommandFailed{"", 1};
    });

    auto* load = batch->add_subcommand("load", "Print the sites of the batch list NAME, sorted");
    load->add_option("NAME", *name, "Batch list name")->required();
    load->callback([&context, name] {
        const AppDir dir = context.dir();
        SitesToSubmit list;
        if (!prepareBatchListLoad(dir, context.platform) ||
            !loadBatchListNamed(dir, *name, list, context.platform))
            throw CommandFailed{"", 1};
        // Escaped, so a URL holding a line break still takes exactly one output line.
        for (const auto& url : list.entries)
            std::cout << escaped(url) << '\n';
    });

    auto* remove = batch->add_subcommand("delete", "Delete the batch list NAME and its file");
    remove->add_option("NAME", *name, "Batch list name")->required();
    remove->callback([&context, name] {
        const AppDir dir = context.dir();
        const auto names = batchListNames(dir);
        // An unknown name is refused with its own message before any delete is tried.
        if (std::find(names.begin(), names.end(), *name) == names.end())
            throw CommandFailed{"There is no batch list by that name"};
        if (deleteBatchListNamed(dir, *name, context.platform).failed)
            throw CommandFailed{"", 1};
    });

    auto* list = batch->add_subcommand("list", "Print the batch list names, first saved first");
    list->callback([&context] {
        for (const auto& n : batchListNames(context.dir()))
            std::cout << escaped(n) << '\n';
    });
}

} // namespace

VELTROP_CLI_COMMANDS(registerBatch);

} // namespace veltrop::cli

// veltrop-cli profile save|load|delete NAME, profile list: the saved site profiles.
#include "cli/cli.h"

#include "core/site/profile_store.h"
#include "core/site/site_indexnow.h"

#include <iostream>
#include <memory>

namespace veltrop::cli {

namespace {

// One name string is bound to the NAME of save, load and delete alike. require_subcommand(1) on
// the line below lets exactly one of them be given, so the callback that runs reads the NAME that
// was typed for it.
void registerProfile(CLI::App& app, Context& context) {
    auto* profile = app.add_subcommand("profile", "Saved site profiles");
    profile->require_subcommand(1);
    auto name = std::make_shared<std::string>();

    auto* save = profile->add_subcommand("save", "Save the current site record under NAME");
    save->add_option("NAME", *name, "Profile name")->required();
    save->callback([&context, name] {
        SiteRecord site = context.site();
        // A refusal text from beginSaveCurrentSite ends the command with that text before
        // saveProfile is reached.
        if (auto refused = beginSaveCurrentSite(site))
            throw CommandFailed{*refused};
        saveProfile(context.dir(), *name, site);
    });

    auto* load = profile->add_subcommand(
        "load", "Make the profile NAME the current site record and print its last submission");
    load->add_option("NAME", *name, "Profile name")->required();
    load->callback([&context, name] {
        const AppDir dir = context.dir();
        // The load is refused, and the profile's existence is not even looked at, when
        // beginLoadSavedSite returns a reason. The existence check comes next, so loadProfile is
        // only called for a name that has a profile.
        if (auto refused = beginLoadSavedSite(dir))
            throw CommandFailed{*refused};
        if (!profileExists(dir, *name))
            throw CommandFailed{kNoSuchProfile};
        SiteRecord site;
        std::optional<std::string> olderKey;
        // loadProfile fills site, and sets olderKey only in the case the note below reports. It
        // returns the text of the profile's last submission, which is printed last.
        const std::string lastRun = loadProfile(dir, *name, site, &olderKey);
        // The loaded record becomes the current site before anything is printed. The key note goes
        // to standard error, so standard output holds only the last-run line.
        context.saveSite(site);
        if (olderKey)
            std::cerr << olderKeyNote(*name, *olderKey, site) << '\n';
        std::cout << escaped(lastRun) << '\n';
    });

    auto* remove = profile->add_subcommand("delete", "Delete the profile NAME");
    remove->add_option("NAME", *name, "Profile name")->required();
    remove->callback([&context, name] {
        const AppDir dir = context.dir();
        // A listed name whose profile is gone (a save or a delete that was killed half-way)
        // can be deleted too.
        if (!profileExists(dir, *name) && !isListedProfileName(dir, *name))
            throw CommandFailed{kNoSuchProfile};
        deleteProfile(dir, *name);
    });

    auto* list = profile->add_subcommand("list", "Print the profile names, first saved first");
    list->callback([&context] {
        // The names come out in the order profileNames gives them. Each one is escaped and printed
        // on a line of its own.
        for (const auto& n : profileNames(context.dir()))
            std::cout << escaped(n) << '\n';
    });
}

} // namespace

VELTROP_CLI_COMMANDS(registerProfile);

} // namespace veltrop::cli

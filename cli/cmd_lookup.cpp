// veltrop-cli lookup ENGINE TEXT [--open]
#include "cli/cli.h"

#include "core/lookup/lookup.h"

#include <iostream>

namespace veltrop::cli {

namespace {

struct LookupOptions {
    std::string engine;
    std::string text;
    bool open = false;
};

void registerLookup(CLI::App& app, Context& context) {
    auto o = std::make_shared<LookupOptions>();
    auto* lookup = app.add_subcommand(
        "lookup", "Print an engine's search URL for a site or keywords; --open opens it in the "
                  "browser");
    lookup
        ->add_option("engine", o->engine,
                     "InfoSeek, Yahoo, Alta Vista, Lycos, AOL Net Find, Excite, Hot Bot or Web "
                     "Crawler (letter case and blanks do not matter)")
        ->required();
    lookup->add_option("text", o->text, "The site address or keywords to look up")->required();
    lookup->add_flag("--open", o->open, "Open the URL in the default web browser");
    lookup->callback([&context, o] {
        // A null result means the name matched no engine.
        const LookupEngine* engine = findLookupEngine(o->engine);
        if (engine == nullptr) {
            std::string names;
            // Captions are joined with ", ". Example: "" becomes "InfoSeek", then "InfoSeek,
            // Yahoo".
            for (const auto& e : lookupEngines())
                names += (names.empty() ? "" : ", ") + std::string(e.caption);
            throw CommandFailed{"Unknown engine '" + o->engine + "': use one of " + names};
        }
        const Settings settings = context.settings();
        const std::string url = lookupUrl(settings.endpoints, *engine, o->text);
        // The URL is printed even with --open, before the browser is asked.
        std::cout << escaped(url) << '\n';
        if (o->open) {
            checkSite(settings.endpoints, engine, o->text, context.platform);
            // checkSite reports trouble through the platform, so any message collected by then
            // makes the command exit with code 1.
            if (!context.platform.messages.empty())
                throw CommandFailed{"", 1};
        }
    });
}

} // namespace

VELTROP_CLI_COMMANDS(registerLookup);

} // namespace veltrop::cli

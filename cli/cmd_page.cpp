// veltrop-cli page --out FILE [--title T] [--key K]... [--desc D] [--url U] [--image I]
//                  [--forward|--no-forward]
#include "cli/cli.h"

#include "core/pagebuilder/page_builder.h"

#include <filesystem>
#include <iostream>

namespace veltrop::cli {

namespace {

struct PageOptions {
    std::string out;
    std::optional<std::string> title;
    std::vector<std::string> keys;
    std::optional<std::string> desc;
    std::optional<std::string> url;
    std::optional<std::string> image;
    bool forward = false; // meaningful only when --forward or --no-forward was given
};

void registerPage(CLI::App& app, Context& context) {
    auto o = std::make_shared<PageOptions>();
    auto* page = app.add_subcommand(
        "page", "Build the META-tag page from the current site record and write it to FILE");
    page->add_option("--out", o->out, "The page file to write")->required();
    page->add_option("--title", o->title, "Site title (default: the site's title)");
    page->add_option("--key", o->keys,
                     "A keyword; repeat for keywords 1 to 16 (when given, the site's keywords "
                     "are not used)")
        ->allow_extra_args(false);
    page->add_option("--desc", o->desc, "Description (default: the site's, as one line)");
    page->add_option("--url", o->url,
                     "Home page the page links or forwards to (default: \"http://\", which "
                     "is refused)");
    page->add_option("--image", o->image, "Title image name");
    // A flag bound to an optional is always filled by the parser, given or not; whether
    // it was given is asked of the option itself.
    auto* forward =
        page->add_flag("--forward,!--no-forward", o->forward,
                       "Forward visitors to the home page by script (default: the PBForward "
                       "setting)");
    page->callback([&context, o, forward] {
        // More than 16 keywords are refused before anything is read. This keeps the index below
        // within keywords 1 to 16.
        if (o->keys.size() > 16)
            throw CommandFailed{"At most 16 keywords fit the page"};
        const Settings settings = context.settings();
        PageFields fields;
        // The PBForward setting is set first. The site record's fields come in next, and each
        // option that was given then overrides one field, passed through oneLine.
        fields.autoForward = settings.pbForward;
        enterPageBuilder(fields, context.site());
        if (o->title)
            fields.title = oneLine(*o->title);
        if (!o->keys.empty()) {
            // Given keywords replace all of the site's keywords. The slots are cleared first, so
            // those after the last given keyword stay empty.
            fields.keys = {};
            for (std::size_t i = 0; i < o->keys.size(); ++i)
                fields.keys[i] = oneLine(o->keys[i]);
        }
        if (o->desc)
            fields.description = oneLine(*o->desc);
        if (o->url)
            fields.homeUrl = oneLine(*o->url);
        if (o->image)
            fields.image = oneLine(*o->image);
        // count() tells whether --forward or --no-forward appeared. Only then does the parsed
        // value replace the setting.
        if (forward->count() > 0)
            fields.autoForward = o->forward;

        // The path, made absolute and normalised, is the answer CliPlatform gives to the page's
        // save-file choice.
        context.platform.nextSaveFile = std::filesystem::absolute(o->out).lexically_normal();
        // An empty result from generatePage is taken as failure, with exit code 1.
        if (generatePage(fields, settings.endpoints.makerHomePage, context.platform).empty())
            throw CommandFailed{"", 1};
    });
}

} // namespace

VELTROP_CLI_COMMANDS(registerPage);

} // namespace veltrop::cli

// veltrop-cli indexnow key generate | key set KEY [--location URL] | key write FILE | key check
// The IndexNow key of the current site (the last-site record) and of its address.
#include "cli/cli.h"

#include "core/app/indexnow_web.h"
#include "core/indexnow/indexnow.h"
#include "core/indexnow/indexnow_run.h"
#include "core/indexnow/key_file.h"
#include "core/site/site_indexnow.h"

#include <iostream>

namespace veltrop::cli {

namespace {

std::string requireKey(const SiteRecord& site) {
    // Commands that need a key fail with the message for the site's address when none is set.
    if (site.indexNowKey.empty())
        throw CommandFailed{missingKeyMessage(site.fullUrl)};
    return site.indexNowKey;
}

// The new key goes to the current site and to its address, whose saved profiles load it
// from now on instead of the one they were saved with.
void keepSiteKey(Context& context, const SiteRecord& site) {
    // The key goes to the address's record first, then to the last-site file.
    recordSiteIndexNow(context.dir(), site);
    context.saveSite(site);
}

void registerIndexNow(CLI::App& app, Context& context) {
    auto* indexnow = app.add_subcommand("indexnow", "The current site's IndexNow key");
    indexnow->require_subcommand(1);
    auto* key = indexnow->add_subcommand("key", "Generate, set, write or check the key");
    key->require_subcommand(1);

    key->add_subcommand("generate", "Print a new random key and make it the current site's key")
        ->callback([&context] {
            SiteRecord site = context.site();
            site.indexNowKey = generateIndexNowKey();
            keepSiteKey(context, site);
            // Only the key goes to standard output, so it can be captured.
            std::cout << site.indexNowKey << '\n';
        });

    auto* set = key->add_subcommand("set", "Make KEY the current site's key");
    auto value = std::make_shared<std::string>();
    auto location = std::make_shared<std::optional<std::string>>();
    set->add_option("key", *value, "8 to 128 of a-z, A-Z, 0-9 and -")->required();
    set->add_option("--location", *location,
                    "The key file's URL on the site's host when it is not <site>/<key>.txt; it "
                    "covers only the URLs in its folder and below (empty: none)");
    set->callback([&context, value, location] {
        // The key is validated before the site record is read, so a bad key changes nothing.
        if (const auto problem = indexNowKeyProblem(*value))
            throw CommandFailed{*problem};
        SiteRecord site = context.site();
        // --location is checked against the site's address and replaces the stored location only
        // when given. Without it, the saved location stays.
        if (*location) {
            if (const auto problem = keyLocationProblem(site.fullUrl, **location))
                throw CommandFailed{*problem};
        }
        site.indexNowKey = *value;
        if (*location)
            site.indexNowKeyLocation = **location;
        keepSiteKey(context, site);
    });

    auto* write = key->add_subcommand("write", "Write the key file to upload to the site");
    auto file = std::make_shared<std::string>();
    write->add_option("file", *file, "The file to write (named <key>.txt on the site)")->required();
    write->callback([&context, file] {
        const SiteRecord site = context.site();
        // requireKey runs before the write, so no file is written for a site without a key.
        writeIndexNowKeyFile(*file, requireKey(site));
        // The upload hint goes to standard error and is left out when keyFileUrl gives no URL.
        if (const auto url = keyFileUrl(site.fullUrl, site.indexNowKey, site.indexNowKeyLocation))
            std::cerr << "Upload it so that it is served at " << *url << '\n';
    });

    key->add_subcommand("check", "Fetch the site's key file and tell whether it holds the key")
        ->callback([&context] {
            const SiteRecord site = context.site();
            const Settings settings = context.settings();
            // The settings serve only as the base of the HTTP request.
            const HttpRequest base = webRequestBase(settings);
            const KeyCheck check =
                checkIndexNowKey(site.fullUrl, requireKey(site), site.indexNowKeyLocation, base);
            // The check's message is always printed. The exit code is 1 when the file does not
            // hold the key.
            std::cout << check.message << '\n';
            if (!check.holdsKey)
                throw CommandFailed{"", 1};
        });
}

} // namespace

VELTROP_CLI_COMMANDS(registerIndexNow);

} // namespace veltrop::cli

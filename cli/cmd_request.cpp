// veltrop-cli request ENGINE: the submission request that a run would send to ENGINE for
// the current site, without sending it.
#include "cli/cli.h"

#include "core/indexnow/indexnow.h"
#include "core/indexnow/indexnow_run.h"
#include "core/indexnow/post_memory.h"
#include "core/submit/indexnow_request.h"
#include "core/submit/request.h"
#include "core/submit/web_fetch.h"

#include <ctime>
#include <iostream>

namespace veltrop::cli {

namespace {

// The requests a run would send to an IndexNow engine for site, one for each batch: to the
// endpoint the settings name for the engine (or its definition's), with the site's URL, or
// the URLs of the sitemap stored with the site, less those the memory of posts leaves out.
void printIndexNowRequests(const std::string& engine, const IniFile& definition,
                           const Settings& settings, const SiteRecord& site, const AppDir& dir) {
    // The key is checked in three steps, each ending the command with its own text: present,
    // well-formed, then a key location that suits the site's full URL.
    if (site.indexNowKey.empty())
        throw CommandFailed{missingKeyMessage(site.fullUrl)};
    if (const auto problem = indexNowKeyProblem(site.indexNowKey))
        throw CommandFailed{*problem};
    if (const auto problem = keyLocationProblem(site.fullUrl, site.indexNowKeyLocation))
        throw CommandFailed{*problem};
    IndexNowInputs inputs;
    // The sitemap and indexNowAllUrls go into the inputs only when the site stores a sitemap.
    // Otherwise the inputs stay default and selection works from site.fullUrl.
    if (!site.indexNowSitemap.empty()) {
        try {
            inputs.sitemap =
                readSitemap(site.indexNowSitemap, httpSitemapFetch(webRequestBase(settings)));
        } catch (const SitemapError& e) {
            throw CommandFailed{e.what()};
        }
        inputs.all = site.indexNowAllUrls;
    }
    const std::string endpoint = indexNowEndpoint(engine, definition, settings.endpoints);
    // The resend period comes from the IndexNowResendHours setting. It is used both for selecting
    // URLs and for the reason given when nothing is left to send.
    const std::int64_t period = resendPeriodSeconds(settings.indexNowResendHours);
    const PostMemory memory(dir);
    // Selection uses the current time, the endpoint and the memory of posts, so the URLs printed
    // are the ones left after that memory has been applied.
    const IndexNowSelection selection =
        selectIndexNowUrls(inputs, site.fullUrl, endpoint, memory, std::time(nullptr), period,
                           site.indexNowKeyLocation);
    if (selection.urls.empty())
        throw CommandFailed{nothingToSendReason(selection, period)};
    SubmissionRequest request;
    // The separator is empty for the first batch and a newline afterwards, so batches are parted
    // by one blank line.
    const char* separator = "";
    for (const IndexNowBatch& batch : makeIndexNowBatches(selection.urls)) {
        // A single request object is reused; setIndexNowBatchRequest fills it afresh for each
        // batch before it is printed.
        setIndexNowBatchRequest(request, endpoint, batch, site.indexNowKey,
                                site.indexNowKeyLocation);
        std::cout << separator << "action: " << escaped(request.actionUrl) << '\n'
                  << "method: " << escaped(request.method) << '\n'
                  << "content-type: " << escaped(request.contentType) << '\n'
                  << "body: " << escaped(request.body) << '\n';
        separator = "\n";
    }
}

void registerRequest(CLI::App& app, Context& context) {
    auto* request = app.add_subcommand(
        "request", "Print the request a submission would send to ENGINE for the current site "
                   "(nothing is sent, and the site record is not saved); for an IndexNow "
                   "engine, each request a run would send: the site's URL or the URLs of "
                   "its sitemap, less those the memory of posts leaves out");
    auto engine = std::make_shared<std::string>();
    request->add_option("engine", *engine, "Engine name, as in the engine index")->required();
    static constexpr const char* noFullUrlText =
        "The current site has no web page address (its full URL is empty): set one with 'site "
        "set FORWARD=http:// URL=...'.";
    request->callback([&context, engine] {
        const AppDir dir = context.dir();
        // Exactly as a run meets the engine: one reading of its definition file.
        const std::optional<IniFile> definition = readDefinition(dir, *engine);
        if (!definition)
            throw CommandFailed{missingDefinitionMessage(*engine)};
        const Settings settings = context.settings();
        SiteRecord site = context.site();
        // An IndexNow engine needs the full URL, so it is checked up front. For other engines, an
        // empty buildRequest result is reported with the same text.
        if (isIndexNowDefinition(*definition)) {
            if (site.fullUrl.empty())
                throw CommandFailed{noFullUrlText};
            printIndexNowRequests(*engine, *definition, settings, site, dir);
            return;
        }
        const auto built = buildRequest(*engine, site, settings.endpoints, *definition);
        if (!built)
            throw CommandFailed{noFullUrlText};
        std::cout << "action: " << escaped(built->actionUrl) << '\n'
                  << "method: " << escaped(built->method) << '\n'
                  << "content-type: " << escaped(built->contentType) << '\n'
                  << "home: " << escaped(built->homeUrl) << '\n'
                  << "category: " << escaped(built->categoryValue) << '\n'
                  << "body: " << escaped(built->body) << '\n';
        // The request is printed first and only then checked, so a method that cannot be sent is
        // still shown before the command fails.
        if (!isSendableMethod(built->method))
            throw CommandFailed{methodFailureText(*engine, built->method)};
    });
}

} // namespace

VELTROP_CLI_COMMANDS(registerRequest);

} // namespace veltrop::cli

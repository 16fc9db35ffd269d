// veltrop-cli submit: the submission run on the application directory's files.
#include "cli/cli.h"
#include "cli/cli_submission.h"
#include "cli/manual_reports.h"

#include "core/app/app_state.h"
#include "core/app/engine_choice.h"
#include "core/base/text.h"
#include "core/engines/catalogue.h"
#include "core/engines/engine_lists.h"
#include "core/engines/selection.h"
#include "core/site/batch_lists.h"
#include "core/site/sites_to_submit.h"
#include "core/submit/submission_run.h"

#include <iostream>

namespace veltrop::cli {

namespace {

struct SubmitOptions {
    std::vector<std::string> sites;
    std::optional<std::string> batch;
    std::vector<std::string> engines;
    std::optional<std::string> engineList;
    bool major = false;
    bool all = false;
    std::optional<std::string> timeout;
    std::optional<int> parallel;
    bool debug = false;
    ManualReportOptions reports;
    std::optional<std::string> sitemap; // IndexNow engines post its URLs
    bool allUrls = false;
    bool force = false;
};

// The Engines to Submit list as the Engines page builds it: "Select All Engines",
// "Major Engines" or a loaded engine list, then each --engine moved over unless listed.
std::vector<std::string> chooseEngines(const AppDir& dir, const SubmitOptions& options) {
    AppState state;
    state.dir = dir;
    if (options.all) {
        state.availableEngines = loadEngineIndex(dir);
        addCustomEngines(dir, state.availableEngines);
        selectAllEngines(state);
    } else if (options.major) {
        selectMajorEngines(state);
    } else if (options.engineList) {
        auto saved = loadEngineList(dir, *options.engineList);
        if (!saved)
            throw CommandFailed{std::string(kNoSuchEngineList)};
        state.engines.toSubmit = std::move(*saved);
        sortCaseInsensitive(state.engines.toSubmit);
    }
    std::vector<std::string>& chosen = state.engines.toSubmit;
    for (const auto& name : options.engines)
        if (std::find(chosen.begin(), chosen.end(), name) == chosen.end())
            insertSorted(chosen, name);
    return chosen;
}

// The Sites to Submit list: a loaded batch list, then each --site added unless listed.
// With neither, the list holds what entering the Submit page adds: the current site's
// full URL.
std::vector<std::string> chooseSites(const AppDir& dir, const SubmitOptions& options,
                                     const SiteRecord& current) {
    SitesToSubmit sites;
    if (!options.batch && options.sites.empty())
        enterSubmitPage(sites, current);
    if (options.batch) {
        sites.entries = loadBatchList(dir, *options.batch);
        sortCaseInsensitive(sites.entries);
    }
    for (const auto& url : options.sites)
        addSite(sites, url);
    return sites.entries;
}

void registerSubmit(CLI::App& app, Context& context) {
    auto options = std::make_shared<SubmitOptions>();
    auto* cmd = app.add_subcommand(
        "submit", "Submit sites to engines (outcomes to standard output, progress to standard "
                  "error); exit code 0 when the run completed");
    cmd->add_option("--site", options->sites,
                    "A full URL to submit (repeatable; without --site and --batch: the current "
                    "site's full URL, as entering the Submit page adds it)");
    cmd->add_option("--batch", options->batch, "The sites of a saved batch list");
    cmd->add_option("--engine", options->engines, "An engine to submit to (repeatable)");
    auto* list =
        cmd->add_option("--engine-list", options->engineList, "The engines of a saved engine list");
    auto* major = cmd->add_flag("--major", options->major, "The nine major engines");
    auto* all = cmd->add_flag("--all", options->all, "Every available engine");
    list->excludes(major)->excludes(all);
    major->excludes(all);
    cmd->add_option("--timeout", options->timeout,
                    "Request time-out in seconds (default: the setting)");
    cmd->add_option("--parallel", options->parallel,
                    "Requests in flight at once, 1 to 50 (default: the setting RequestsAtOnce, "
                    "1); outcomes are still recorded in engine list order")
        ->check(CLI::Range(1, kMaxRequestsAtOnce));
    cmd->add_flag("--debug", options->debug,
                  "Debug mode: save each response to temp.htm in the application directory");
    auto* sitemap = cmd->add_option(
        "--sitemap", options->sitemap,
        "IndexNow engines post the URLs of this sitemap (a URL or a file; sitemap index and "
        ".xml.gz too) that are of the site's host and changed since their last post");
    cmd->add_flag("--all-urls", options->allUrls, "With --sitemap: every URL, whatever its lastmod")
        ->needs(sitemap);
    cmd->add_flag("--force", options->force,
                  "IndexNow engines post URLs again even when posted within the resend period");
    addManualReportOptions(*cmd, options->reports);
    cmd->callback([&context, options] {
        const AppDir dir = context.dir();
        Settings settings = context.settings();
        if (options->timeout)
            settings.httpTimeOut = *options->timeout;
        if (options->parallel)
            settings.requestsAtOnce = std::to_string(*options->parallel);

        SiteRecord site = context.site();
        IndexNowInputs indexNow;
        indexNow.all = options->allUrls;
        indexNow.force = options->force;
        if (options->sitemap) {
            // Before an IndexNow run, a site without a key stops here.
            if (site.indexNowKey.empty())
                throw CommandFailed{missingKeyMessage(site.fullUrl)};
            // The run reads it when the first IndexNow engine is due: one that cannot be read
            // fails the IndexNow engines, and the other engines go on.
            indexNow.sitemapSource = *options->sitemap;
        } else {
            // A site whose record names a sitemap (as the desktop program stores it) posts it.
            indexNow.siteSitemaps = true;
        }
        CliSubmission submission(context, std::move(settings), site, options->debug);
        submission.submission().setIndexNowInputs(std::move(indexNow));
        RunInputs inputs;
        inputs.sites = chooseSites(dir, *options, site);
        inputs.site = site;
        inputs.engines = chooseEngines(dir, *options);
        const std::size_t sitesToSubmit = inputs.sites.size();
        const RunEnd end =
            submission.run([&inputs](SubmissionRun& run) { return run.start(std::move(inputs)); });
        const SubmissionRun& run = submission.submission();
        // The report buttons work once a run has ended (completed or cancelled).
        if (options->reports.any()) {
            if (run.reportButtonsEnabled())
                writeManualReports(options->reports, context, run.results(), site, sitesToSubmit);
            else
                std::cerr << "No reports: the run did not end.\n";
        }
        submission.requireCompleted(end);
    });
}

} // namespace

VELTROP_CLI_COMMANDS(registerSubmit);

} // namespace veltrop::cli

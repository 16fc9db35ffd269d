// veltrop-cli submit: the submission run on the application directory's files.
#include "cli/cli.h"
#include "cli/manual_reports.h"

#include "core/app/app_state.h"
#include "core/engines/catalogue.h"
#include "core/engines/engine_lists.h"
#include "core/engines/selection.h"
#include "core/ini/files.h"
#include "core/ini/text.h"
#include "core/reports/smtp_mail.h"
#include "core/reports/submission_reports.h"
#include "core/site/batch_lists.h"
#include "core/site/sites_to_submit.h"
#include "core/submit/submission_run.h"

#include <csignal>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <thread>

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
    bool debug = false;
    ManualReportOptions reports;
};

// Progress and messages to standard error, one line per engine outcome to standard output.
class CliRunObserver : public RunObserver {
public:
    void showMessage(const std::string& text) override {
        std::lock_guard lock(mutex_);
        std::cerr << text << '\n';
    }
    void beingSubmitted(const std::string& text) override {
        if (text.empty() || text == kIdleDots)
            return;
        std::lock_guard lock(mutex_);
        std::cerr << "Submitting " << text << '\n';
    }
    void sitesLabel(const std::string& text, bool warning) override {
        if (!warning)
            return;
        std::lock_guard lock(mutex_);
        std::cerr << text << '\n';
    }
    void engineOutcome(const EngineOutcome& o) override {
        std::lock_guard lock(mutex_);
        ++counts_[static_cast<int>(o.outcome)];
        std::cout << outcomeName(o.outcome) << '\t' << o.site << '\t' << o.engine;
        if (o.outcome != Outcome::Posted && !o.failureText.empty())
            std::cout << '\t' << o.failureText;
        std::cout << std::endl;
    }

    static const char* outcomeName(Outcome o) {
        switch (o) {
        case Outcome::Posted:
            return "posted";
        case Outcome::Skipped:
            return "skipped";
        case Outcome::TimedOut:
            return "timed out";
        case Outcome::Failed:
            break;
        }
        return "failed";
    }
    int count(Outcome o) const { return counts_[static_cast<int>(o)]; }

private:
    std::mutex mutex_;
    int counts_[4] = {};
};

// The Engines to Submit list as the Engines page builds it: "Select All Engines",
// "Major Engines" or a loaded engine list, then each --engine moved over unless listed.
std::vector<std::string> chooseEngines(const AppDir& dir, const SubmitOptions& options) {
    AppState state;
    state.dir = dir;
    if (options.all) {
        state.availableEngines = loadEngineIndex(dir);
        addCustomEngines(dir, state.availableEngines);
        pressSelectAll(state);
    } else if (options.major) {
        pressMajorEngines(state);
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
std::vector<std::string> chooseSites(const AppDir& dir, const SubmitOptions& options) {
    SitesToSubmit sites;
    if (options.batch) {
        sites.entries = loadBatchList(dir, *options.batch);
        sortCaseInsensitive(sites.entries);
    }
    for (const auto& url : options.sites)
        addSite(sites, url);
    return sites.entries;
}

// Ctrl-C presses Cancel. SIGINT is blocked in every thread of the run and taken by a
// watcher thread, which is ended with SIGUSR1 when the run is over.
class CancelOnInterrupt {
public:
    CancelOnInterrupt(RunControl& control, RunObserver& observer) {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
        watcher_ = std::thread([this, &control, &observer] {
            while (true) {
                int signal = 0;
                if (sigwait(&set_, &signal) != 0 || signal == SIGUSR1)
                    return;
                BitBtn2Click(control, observer);
            }
        });
    }
    ~CancelOnInterrupt() {
        pthread_kill(watcher_.native_handle(), SIGUSR1);
        watcher_.join();
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t set_;
    sigset_t previous_;
    std::thread watcher_;
};

void registerSubmit(CLI::App& app, Context& context) {
    auto options = std::make_shared<SubmitOptions>();
    auto* cmd = app.add_subcommand(
        "submit", "Submit sites to engines (outcomes to standard output, progress to standard "
                  "error); exit code 0 when the run completed");
    cmd->add_option("--site", options->sites, "A full URL to submit (repeatable)");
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
    cmd->add_flag("--debug", options->debug,
                  "Debug mode: save each response to temp.htm in the application directory");
    addManualReportOptions(*cmd, options->reports);
    cmd->callback([&context, options] {
        const AppDir dir = context.dir();
        Settings settings = context.settings();
        if (options->timeout)
            settings.httpTimeOut = *options->timeout;

        SiteRecord site = context.site();
        RunControl control;
        control.setDebugMode(options->debug);
        CliRunObserver observer;
        auto snapshot = std::make_shared<const Settings>(std::move(settings));
        SmtpMailSender mailSender;
        SubmissionReports reports(
            dir, [snapshot] { return *snapshot; },
            [dir] { return readListFile(dir.path(layout::kCustomMessage)); }, context.clock,
            context.platform, mailSender);
        RunServices services;
        services.dir = dir;
        services.site = &site;
        services.control = &control;
        services.observer = &observer;
        services.platform = &context.platform;
        services.clock = &context.clock;
        services.settings = [snapshot] { return snapshot; };
        services.reports = &reports;
        SubmissionRun run(std::move(services));

        RunInputs inputs;
        inputs.sites = chooseSites(dir, *options);
        inputs.engines = chooseEngines(dir, *options);
        const std::size_t sitesToSubmit = inputs.sites.size();
        RunEnd end;
        {
            CancelOnInterrupt interrupt(control, observer);
            end = run.BitBtn1Click(std::move(inputs));
        }
        context.saveSite(site);

        const char* ending = end == RunEnd::Completed    ? "completed"
                             : end == RunEnd::Cancelled  ? "cancelled"
                             : end == RunEnd::EndedEarly ? "ended early"
                                                         : "not started";
        std::cout << observer.count(Outcome::Posted) << " posted, "
                  << observer.count(Outcome::Failed) << " failed, "
                  << observer.count(Outcome::Skipped) << " skipped, "
                  << observer.count(Outcome::TimedOut) << " timed out; run " << ending << std::endl;
        // The report buttons work once a run has ended (completed or cancelled).
        if (options->reports.any()) {
            if (run.reportButtonsEnabled())
                writeManualReports(options->reports, context, run.results(), site, sitesToSubmit);
            else
                std::cerr << "No reports: the run did not end.\n";
        }
        if (end != RunEnd::Completed)
            throw CommandFailed{std::string("The submission run ") + ending + ".", 1};
    });
}

} // namespace

VELTROP_CLI_COMMANDS(registerSubmit);

} // namespace veltrop::cli

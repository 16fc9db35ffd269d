/*
 * Runs one submission with its output split by kind. CliRunObserver turns the run's callbacks into
 * status lines on standard error and tab-separated outcome lines on standard output, and counts
 * outcomes for the summary. CliSubmission builds the run from the context, a fixed settings
 * snapshot and the reports. Its run() wraps the start callback in a CancelOnInterrupt, which sends
 * Ctrl-C to cancelRun only while the callback runs. Afterwards it copies the site record back,
 * saves it and prints the counts; requireCompleted turns any end but Completed into CommandFailed.
 */
#include "cli/cli_submission.h"

#include "core/base/files.h"
#include "core/indexnow/sitemap.h"
#include "core/site/saved_lists.h"

#include <chrono>
#include <csignal>
#include <iostream>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>

namespace veltrop::cli {

// Progress and messages to standard error, one line per engine outcome to standard output.
class CliRunObserver final : public RunObserver {
public:
    // Every writer takes the mutex, so lines from different callers never interleave.
    void showMessage(const std::string& text) override {
        std::lock_guard lock(mutex_);
        std::cerr << text << '\n';
    }
    void sitemapRead(const std::string& /*source*/, std::size_t urls) override {
        std::lock_guard lock(mutex_);
        std::cerr << countOf(urls, "URL") << " in the sitemap\n";
    }
    void beingSubmitted(const std::string& text) override {
        // Blank text or the idle dots mean nothing is being submitted, so no line is written.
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
    // With several requests at once: how many are in flight, at most twice a second so that a
    // run over fast hosts does not flood the terminal.
    void requestsInFlight(int count) override {
        const auto now = std::chrono::steady_clock::now();
        // A count of zero is never printed. Example: after a line at 0 ms, a call at 300 ms is
        // dropped and one at 600 ms is printed, which starts a new 500 ms wait.
        if (count == 0 || (lastInFlightLine_ && now - *lastInFlightLine_ < kInFlightLineEvery))
            return;
        lastInFlightLine_ = now;
        std::lock_guard lock(mutex_);
        std::cerr << "Requests in flight: " << count << '\n';
    }
    void engineOutcome(const EngineOutcome& o) override {
        std::lock_guard lock(mutex_);
        // counts_ has one slot per Outcome, indexed by its integer value; run() reads them for the
        // summary.
        ++counts_[static_cast<int>(o.outcome)];
        // Fields are tab-separated and escaped, so a tab inside a site or engine cannot add a
        // field. A posted outcome reads "posted<TAB>site<TAB>engine".
        std::cout << outcomeName(o.outcome) << '\t' << escaped(o.site) << '\t' << escaped(o.engine);
        if (o.outcome != Outcome::Posted && !o.failureText.empty())
            std::cout << '\t' << escaped(o.failureText);
        if (!o.note.empty())
            std::cout << '\t' << escaped(o.note);
        // std::endl flushes, so each outcome appears at once even when standard output is a pipe.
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
    static constexpr std::chrono::milliseconds kInFlightLineEvery{500};
    std::mutex mutex_;
    int counts_[4] = {};
    std::optional<std::chrono::steady_clock::time_point> lastInFlightLine_;
};

namespace {

// Ctrl-C presses Cancel. SIGINT is blocked in every thread of the run and taken by a
// watcher thread, which is ended with SIGUSR1 when the run is over.
class CancelOnInterrupt {
public:
    CancelOnInterrupt(RunControl& control, RunObserver& observer) {
        // Both signals are blocked before the watcher starts: sigwait takes only blocked signals,
        // and threads started from this thread afterwards inherit the mask.
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
        watcher_ = std::thread([this, &control, &observer] {
            while (true) {
                int signal = 0;
                // After each SIGINT the loop waits again, so every further Ctrl-C cancels again;
                // SIGUSR1 or a sigwait error ends the watcher.
                if (sigwait(&set_, &signal) != 0 || signal == SIGUSR1)
                    return;
                cancelRun(control, observer);
            }
        });
    }
    ~CancelOnInterrupt() {
        // SIGUSR1 goes to the watcher thread itself and ends its sigwait. The join comes before
        // the old mask is restored.
        pthread_kill(watcher_.native_handle(), SIGUSR1);
        watcher_.join();
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t set_;
    sigset_t previous_;
    std::thread watcher_;
};

const char* endingText(RunEnd end) {
    return end == RunEnd::Completed    ? "completed"
           : end == RunEnd::Cancelled  ? "cancelled"
           : end == RunEnd::EndedEarly ? "ended early"
                                       : "not started";
}

} // namespace

CliSubmission::CliSubmission(Context& context, Settings settings, SiteRecord& site, bool debug)
    : context_(context), site_(site), observer_(std::make_unique<CliRunObserver>()),
      settings_(std::make_shared<const Settings>(std::move(settings))) {
    control_.setDebugMode(debug);
    const AppDir dir = context.dir();
    auto snapshot = settings_;
    // reports_ must exist before services.reports points at it. mailSender_ is declared before
    // reports_, so it is already constructed when its reference is passed. The custom message is
    // read from the app directory each time the reports ask for it.
    reports_ = std::make_unique<SubmissionReports>(
        dir, [snapshot] { return snapshot; }, [dir] { return readCustomMessage(dir); },
        context.clock, mailSender_);
    RunServices services;
    services.dir = dir;
    services.control = &control_;
    services.observer = observer_.get();
    services.platform = &context.platform;
    services.clock = &context.clock;
    services.settings = [snapshot] { return snapshot; };
    services.reports = reports_.get();
    run_ = std::make_unique<SubmissionRun>(std::move(services));
}

// Defined here, where CliRunObserver is complete, because std::unique_ptr needs the full type to
// delete it.
CliSubmission::~CliSubmission() = default;

RunEnd CliSubmission::run(const std::function<RunEnd(SubmissionRun&)>& start) {
    RunEnd end;
    {
        // The guard lives only in this block, so the watcher is stopped and Ctrl-C no longer
        // cancels before the site is saved and the summary printed.
        CancelOnInterrupt interrupt(control_, *observer_);
        end = start(*run_);
    }
    // The run's final site record replaces the caller's record and is written to the last-site
    // file.
    site_ = run_->site();
    context_.saveSite(site_);
    const CliRunObserver& o = *observer_;
    // Example: "3 posted, 1 failed, 0 skipped, 0 timed out; run completed".
    std::cout << o.count(Outcome::Posted) << " posted, " << o.count(Outcome::Failed) << " failed, "
              << o.count(Outcome::Skipped) << " skipped, " << o.count(Outcome::TimedOut)
              << " timed out; run " << endingText(end) << std::endl;
    return end;
}

void CliSubmission::requireCompleted(RunEnd end) const {
    if (end == RunEnd::Completed)
        return;
    // Example: EndedEarly with reason R gives "The submission run ended early: R"; a cancelled run
    // gives "The submission run cancelled.".
    std::string message = std::string("The submission run ") + endingText(end);
    const std::string& reason = run_->earlyEndReason();
    if (end == RunEnd::EndedEarly && !reason.empty())
        message += ": " + reason;
    else
        message += '.';
    throw CommandFailed{message, 1};
}

} // namespace veltrop::cli

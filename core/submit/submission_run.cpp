/*
 * Submits every site of the run to every engine, one request at a time or, with requests at once
 * above 1, through EngineStepsAtOnce. start checks the settings and inputs in startRun, then takes
 * each site through submitSite, which resets the display, loads the site's saved profile, runs
 * siteEngines and ends with endSite; endRun closes the run after the last site. Each engine goes
 * definition, request, send (with the RequestTimer armed), recordOutcome and addResult, all
 * sharing results_, runListStart_ and the gauge counts. Cancel, Skip and the time-out reach the
 * run only as RunControl flags, tested at fixed points between these steps.
 */
#include "core/submit/submission_run.h"

#include "core/base/crlf_lines.h"
#include "core/base/file_limits.h"
#include "core/base/files.h"
#include "core/base/text.h"
#include "core/engines/catalogue.h"
#include "core/indexnow/indexnow.h"
#include "core/site/profile_store.h"
#include "core/submit/engine_steps_at_once.h"
#include "core/submit/request.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <utility>

namespace veltrop {

namespace {

// What a step of the run that was written for a window sees as the user: messages go to
// the run's observer, sounds to the platform; nothing is chosen or opened.
class RunUser final : public Platform {
public:
    RunUser(RunObserver& observer, Platform& platform) : observer_(observer), platform_(platform) {}
    // The title is dropped: the observer's message box takes only the text.
    void showMessage(const std::string& text, const std::string& /*title*/) override {
        observer_.showMessage(text);
    }
    // No save file is ever chosen, so a step that asks for one gets nothing.
    std::optional<std::string> chooseSaveFile(const SaveFileChoice& /*choice*/) override {
        return std::nullopt;
    }
    void playSound(const std::string& path) override { platform_.playSound(path); }
    void playInformationSound() override { platform_.playInformationSound(); }
    // No page is opened, and the step is told so.
    bool openUrl(const std::string& /*url*/) override { return false; }

private:
    RunObserver& observer_;
    Platform& platform_;
};

} // namespace

// The one-shot request time-out: armed only while a request is being sent. When it fires
// it tells the control, which ends the request in flight.
class SubmissionRun::RequestTimer {
public:
    // The thread starts in the body, after every member is initialized, because loop() reads them
    // from the first moment.
    explicit RequestTimer(RunControl& control) : control_(control) {
        thread_ = std::thread([this] { loop(); });
    }
    // Setting quit_ under the lock and then joining ensures the thread has ended before control_
    // can go away, so no time-out fires after the timer is destroyed.
    ~RequestTimer() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    RequestTimer(const RequestTimer&) = delete;
    RequestTimer& operator=(const RequestTimer&) = delete;

    // An interval of 0 (or less) never fires.
    void start(std::int32_t intervalMs) {
        std::lock_guard lock(mutex_);
        // A later start() replaces any earlier deadline; it does not add to it.
        armed_ = intervalMs > 0;
        if (!armed_)
            return;
        // For example, an interval of 30000 sets the deadline 30 s from now on the steady clock,
        // which is unaffected by changes of the wall clock.
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs);
        // The thread only needs waking when it would otherwise wake too late.
        if (deadline_ < waitingUntil_)
            changed_.notify_all();
    }
    // Once stop() has returned the timer does not fire. The thread is not woken: it finds
    // the timer disarmed when its wait ends.
    void stop() {
        // stop() takes the same lock as the firing in loop(), so it waits for a firing in progress
        // rather than overlapping it.
        std::lock_guard lock(mutex_);
        armed_ = false;
    }

private:
    // Each pass re-checks the state after waking, so early and spurious wake-ups only lead to
    // another wait. Disarmed, it waits with no limit; armed and past the deadline, it fires;
    // otherwise it sleeps until the deadline.
    void loop() {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (!armed_) {
                // Recording the maximum makes any start() that follows wake the thread, since
                // every deadline is earlier than it.
                waitingUntil_ = std::chrono::steady_clock::time_point::max();
                changed_.wait(lock);
                continue;
            }
            if (std::chrono::steady_clock::now() >= deadline_) {
                // Disarming before the call makes each start() fire at most once.
                armed_ = false;
                control_.timeOut(); // under the lock, so stop() cannot pass a firing
                continue;
            }
            // Recorded so start() can tell whether a new, earlier deadline needs to wake the
            // thread.
            waitingUntil_ = deadline_;
            changed_.wait_until(lock, waitingUntil_);
        }
    }

    RunControl& control_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool quit_ = false;
    std::chrono::steady_clock::time_point deadline_;
    // The time the thread is sleeping until; the maximum while it waits with no limit.
    std::chrono::steady_clock::time_point waitingUntil_ =
        std::chrono::steady_clock::time_point::max();
    std::thread thread_;
};

namespace {

// The failure texts are compared exactly, so "151: 302 Found" matches but a text that differs in
// case or spacing does not. recordOutcome counts a match as Posted.
bool isPostedFailure(const std::string& text) {
    return text == "151: 302 Found" || text == "151: 302 Moved Temporarily" ||
           text == "151: 302 Document Found";
}

std::string fileUrl(const std::string& path) {
    return path.starts_with("/") ? "file://" + path : "file:///" + path;
}

// Ends the run's use of the client when the run ends, however it ends.
struct ClientAttachment {
    // The destructor detaches the client on every way out of start, including an exception, so
    // Skip and Cancel never reach a client the run no longer uses.
    ClientAttachment(RunControl& runControl, HttpClient& client) : control(runControl) {
        control.attachClient(&client);
    }
    ~ClientAttachment() { control.attachClient(nullptr); }
    RunControl& control;
};

} // namespace

// s_ is declared before definitions_, so it is already moved in when definitions_ reads s_.dir.
SubmissionRun::SubmissionRun(RunServices services)
    : s_(std::move(services)), definitions_(s_.dir, s_.definitionSettle) {}

void SubmissionRun::waitWhilePaused() {
    s_.control->waitWhilePaused();
}

// Silent unless the sound is switched on and its file exists.
void SubmissionRun::playSound(bool on, const std::string& path) {
    if (on && !path.empty() && fileExists(path))
        s_.platform->playSound(path);
}

void SubmissionRun::setStatus(const std::string& text, bool blinking) {
    s_.observer->statusBlinking(blinking);
    s_.observer->statusText(text);
}

void SubmissionRun::setLamp(LampColour colour) {
    s_.observer->lampColour(colour);
    s_.observer->lampLit(true);
}

// Takes the first engine off the run engine list while one is left, otherwise only shows the list
// again. Example: with 3 engines and runListStart_ at 0, the list becomes engines 1 and 2 and the
// counter shows 2; with runListStart_ at 3 nothing is taken and the counter shows 0.
void SubmissionRun::advanceRunList() {
    const bool taken = runListStart_ < engines_.size();
    if (taken)
        ++runListStart_;
    const auto runList = std::span<const std::string>(engines_).subspan(runListStart_);
    if (taken)
        s_.observer->runEngineTaken(runList);
    else
        s_.observer->runEngineList(runList);
    s_.observer->counter(RunCounter::RunEngines, static_cast<int>(runList.size()));
}

void SubmissionRun::moveGauges() {
    RunObserver& o = *s_.observer;
    // Clamped so that extra calls cannot push completed past the engine count or remaining below
    // zero.
    completed_ = std::min(completed_ + 1, static_cast<int>(engines_.size()));
    o.completedGauge(completed_);
    o.counter(RunCounter::Completed, completed_);
    remaining_ = std::max(remaining_ - 1, 0);
    o.remainingGauge(remaining_);
    o.counter(RunCounter::Remaining, remaining_);
}

// The pause wait comes before the gauges are reset, so a paused run still shows its gauges. The
// report buttons are enabled, as at a normal end.
void SubmissionRun::cancelledDisplay() {
    RunObserver& o = *s_.observer;
    o.lampLit(false);
    setStatus("Cancelled", false);
    o.beingSubmitted(std::string(kIdleDots));
    o.currentEngine(std::string(kIdleDots));
    waitWhilePaused();
    completed_ = remaining_ = 0;
    o.completedGauge(0);
    o.remainingGauge(0);
    o.counter(RunCounter::Remaining, 0);
    reportsEnabled_ = true;
    o.controlsRunning(false);
    o.reportButtonsEnabled(true);
}

void SubmissionRun::endEarly() {
    // Texts, lamp, lists, counters and gauges keep what they show; the report buttons
    // keep the state they had before the run.
    s_.observer->controlsRunning(false);
    s_.observer->reportButtonsEnabled(reportsEnabled_);
}

// site_ is replaced even when the run does not start, while engines_ is replaced only once it
// does. The timer and the attachment live for the whole run and are destroyed in reverse order on
// every return: the timer thread is joined first, then the client is detached.
RunEnd SubmissionRun::start(RunInputs inputs) {
    site_ = std::move(inputs.site);
    if (!startRun(inputs))
        return RunEnd::NotStarted;
    engines_ = std::move(inputs.engines);
    runListStart_ = 0;
    siteSitemap_.reset();
    RunControl& c = *s_.control;
    ClientAttachment attachment(c, client_);
    RequestTimer timer(c);

    // The first site that does not complete ends the run; endRun is reached only after every site
    // has completed.
    for (const std::string& site : inputs.sites) {
        const RunEnd end = submitSite(site, timer);
        if (end != RunEnd::Completed)
            return end;
    }
    return endRun();
}

bool SubmissionRun::startRun(const RunInputs& inputs) {
    RunObserver& o = *s_.observer;
    RunControl& c = *s_.control;

    // A ConvertError from either setting stops the run before anything on the display changes.
    std::int32_t interval = 0;
    try {
        atOnce_ = s_.settings()->requestsAtOnceNumber();
        interval = s_.settings()->requestTimeOutMs();
    } catch (const ConvertError& e) {
        o.showMessage(e.what());
        return false;
    }
    if (inputs.sites.empty()) {
        o.showMessage("You don't have any websites listed in the Sites To Submit Box.  Select a "
                      "saved site to submit and try again.");
        return false;
    }
    if (inputs.autorun)
        o.autoRunWindowClosed();
    // The flags are cleared only after the user answers this message, so a Cancel or Skip asked
    // for while it is open is dropped.
    o.showMessage("Make sure you have an internet connection established and then hit OK");

    c.clearCancel();
    c.clearSkip();
    earlyEndReason_.clear();
    results_.startTime = s_.clock->longTime();

    o.controlsRunning(true);
    o.reportButtonsEnabled(false);
    o.statusText("");
    o.beingSubmitted("");
    o.currentEngine("");
    results_.successList.clear();
    results_.failedList.clear();
    o.successList(results_.successList);
    o.failedList(results_.failedList);
    // interval_ is assigned only once every check has passed, so a run that does not start leaves
    // the previous value.
    interval_ = interval;
    return true;
}

RunEnd SubmissionRun::submitSite(const std::string& site, RequestTimer& timer) {
    RunObserver& o = *s_.observer;
    try {
        currentSite_ = site;
        // The result lists hold only the current site's entries, which is why results() keeps only
        // the last site's lists.
        results_.successList.clear();
        results_.failedList.clear();
        o.successList(results_.successList);
        o.failedList(results_.failedList);

        // runListStart_ is 0 when each site begins (start and endSite reset it), so with 5 engines
        // both gauges run up to 5 and remaining starts at 5.
        const int count = static_cast<int>(engines_.size() - runListStart_);
        o.gaugeMaximum(count);
        remaining_ = count;
        completed_ = 0;
        o.remainingGauge(remaining_);
        o.completedGauge(completed_);
        o.counter(RunCounter::Completed, completed_);
        o.counter(RunCounter::Remaining, remaining_);
        // A skip left from the previous site's last engine must not end this site's first engine.
        s_.control->clearSkip();

        o.beingSubmitted(site);

        // A map entry naming a missing profile counts as an address without a profile:
        // the site record is submitted as it stands.
        std::string profile = profileForUrl(s_.dir, site);
        // A profile that cannot be loaded is cleared, so endSite stamps no last run and
        // noFullUrlEnd uses the no-profile wording.
        if (!profile.empty()) {
            if (auto lastSubmission = loadStoredProfile(s_.dir, profile, site_))
                o.siteLoaded(site_, *lastSubmission);
            else
                profile.clear();
        }
        currentProfile_ = profile;

        const EngineEnd end = siteEngines(timer);
        if (end == EngineEnd::Cancelled)
            return RunEnd::Cancelled;
        if (end == EngineEnd::EndedEarly) {
            endEarly();
            return RunEnd::EndedEarly;
        }
        return endSite(profile);
    } catch (const std::exception& e) {
        // Failures of the client are outcomes (send() takes them); anything else ends
        // the run with its message.
        o.showMessage(e.what());
        // Only these exceptions write their message to earlyEndReason_; HttpError failures have
        // already become outcomes in send().
        earlyEndReason_ = e.what();
        endEarly();
        return RunEnd::EndedEarly;
    }
}

SubmissionRun::EngineEnd SubmissionRun::siteEngines(RequestTimer& timer) {
    // With several requests at once, that path handles the whole site, including its outcomes and
    // cancel checks.
    if (atOnce_ > 1)
        return EngineStepsAtOnce(*this, atOnce_, timer).run();
    for (std::size_t i = 0; i < engines_.size(); ++i) {
        // The next engine's definition is read while this engine's request is awaited.
        readAheadEngine_ = i + 1 < engines_.size() ? &engines_[i + 1] : nullptr;
        const EngineEnd end = engineSteps(engines_[i], timer);
        if (end != EngineEnd::Next) {
            readAheadEngine_ = nullptr;
            return end;
        }
    }
    readAheadEngine_ = nullptr;
    return EngineEnd::Next;
}

// The whole engine list is shown again for the next site before the cancel check. Automatic
// reports run and the profile's last-run date is stamped only when the site was not cancelled, and
// the stamp also needs a loaded profile.
RunEnd SubmissionRun::endSite(const std::string& profile) {
    RunObserver& o = *s_.observer;
    const std::shared_ptr<const Settings> now = s_.settings();
    playSound(now->wavSiteRun, now->siteRunWav);
    waitWhilePaused();
    completed_ = remaining_ = 0;
    o.completedGauge(0);
    o.remainingGauge(0);
    runListStart_ = 0;
    o.runEngineList(engines_);
    o.counter(RunCounter::Remaining, remaining_);
    o.lampLit(false);

    if (s_.control->cancelRequested()) {
        cancelledDisplay();
        return RunEnd::Cancelled;
    }
    runAutoReports();
    if (!profile.empty())
        setLastRun(s_.dir, profile, s_.clock->shortDate());
    return RunEnd::Completed;
}

// "Submission Complete." is shown and the controls are released before the cancel check, so a
// Cancel asked for while that message is open still ends in the cancelled display.
RunEnd SubmissionRun::endRun() {
    RunObserver& o = *s_.observer;
    o.sitesLabel(std::string(kSitesLabel), false);
    o.statusText("Complete");
    o.beingSubmitted(std::string(kIdleDots));
    o.currentEngine(std::string(kIdleDots));
    {
        const std::shared_ptr<const Settings> now = s_.settings();
        playSound(now->wavComplete, now->completeWav);
    }
    waitWhilePaused();
    o.lampLit(false);
    o.showMessage("Submission Complete.");
    results_.endTime = s_.clock->longTime();
    reportsEnabled_ = true;
    o.controlsRunning(false);
    o.reportButtonsEnabled(true);
    if (s_.control->cancelRequested()) {
        cancelledDisplay();
        return RunEnd::Cancelled;
    }
    return RunEnd::Completed;
}

// endTime is stamped again before each report, so each one carries the time at which it was
// written. A mail that cannot be sent turns the sites label red; endRun sets it back.
void SubmissionRun::runAutoReports() {
    const std::shared_ptr<const Settings> now = s_.settings();
    if (s_.reports == nullptr)
        return;
    if (now->autoHtml) {
        results_.endTime = s_.clock->longTime();
        s_.reports->saveHtml(results_, site_);
    }
    if (now->autoText) {
        results_.endTime = s_.clock->longTime();
        s_.reports->saveText(results_, site_);
    }
    if (now->autoMail) {
        results_.endTime = s_.clock->longTime();
        RunUser user(*s_.observer, *s_.platform);
        if (!s_.reports->sendMail(results_, site_, user))
            s_.observer->sitesLabel(std::string(kCannotAutoMail), true);
    }
}

// The steps run in order: definition, IndexNow branch, request, cancel check, send, record, cancel
// check. A missing definition shows its message; a request that cannot be built ends the run
// without one.
SubmissionRun::EngineEnd SubmissionRun::engineSteps(const std::string& engine,
                                                    RequestTimer& timer) {
    RunObserver& o = *s_.observer;
    RunControl& c = *s_.control;

    c.clearSkip();
    std::optional<std::string> message;
    const std::optional<IniFile> definition = engineDefinition(engine, message);
    if (definition && isIndexNowDefinition(*definition))
        return indexNowSteps(engine, *definition, timer);
    const std::optional<SubmissionRequest> request =
        definition ? prepareEngine(engine, *definition) : std::nullopt;
    if (!request) {
        if (message)
            o.showMessage(*message);
        return EngineEnd::EndedEarly;
    }
    const std::shared_ptr<const Settings> now = s_.settings();

    // Checked before sending, so a cancel that arrives between engines sends no further request.
    if (c.cancelRequested()) {
        cancelledDisplay();
        return EngineEnd::Cancelled;
    }

    const std::optional<std::string> failure = send(*request, timer, *now);
    // Skip and time-out are read after send() has returned, so they include a time-out that fired
    // while the request was in flight.
    if (recordOutcome(failure, *request, c.skipRequested(), c.timedOut()))
        return EngineEnd::Cancelled;
    if (c.cancelRequested()) {
        cancelledDisplay();
        return EngineEnd::Cancelled;
    }
    return EngineEnd::Next;
}

std::optional<IniFile> SubmissionRun::engineDefinition(const std::string& engine,
                                                       std::optional<std::string>& message) {
    currentEngine_ = engine;
    // The engine is shown before its file is read, so the display names it even when its
    // definition is missing.
    s_.observer->currentEngine(engine);

    // One reading of the definition file tells whether it exists and what it says.
    std::optional<IniFile> definition = definitions_.read(engine);
    if (!definition)
        message = earlyEndReason_ = missingDefinitionMessage(engine);
    return definition;
}

std::optional<SubmissionRequest> SubmissionRun::prepareEngine(const std::string& engine,
                                                              const IniFile& definition) {
    const std::shared_ptr<const Settings> now = s_.settings();
    std::optional<SubmissionRequest> request =
        buildRequest(engine, site_, now->endpoints, definition);
    if (!request) {
        // An empty full URL: the run ends without a message.
        noFullUrlEnd();
        return std::nullopt;
    }
    // Stored for the manual and automatic reports.
    results_.joinedDescription = descriptionOrDefault(site_.joinedDescription());
    return request;
}

void SubmissionRun::noFullUrlEnd() {
    earlyEndReason_ =
        currentProfile_.empty()
            ? "No saved profile has the address " + currentSite_ +
                  ", and the current site record, which is submitted in its "
                  "place, has no full URL."
            : "The profile \"" + currentProfile_ + "\" of " + currentSite_ + " has no full URL.";
}

HttpRequest SubmissionRun::httpRequestFor(const SubmissionRequest& request,
                                          const Settings& now) const {
    HttpRequest http;
    http.url = request.actionUrl;
    http.contentType = request.contentType;
    http.method = request.method;
    // Only POST carries a body; any other method is sent without one.
    if (request.method == "POST")
        http.body = request.body;
    http.proxyServer = now.proxyServer;
    http.proxyPort = now.proxyPortNumber();
    http.maxKeptBytes = 0; // the run reads no body; debug mode keeps its own copy
    http.maxBodyBytes = limits::kAnswerBytes;
    http.extraCertificates = now.webCertificateFiles();
    return http;
}

void SubmissionRun::showSending() {
    setLamp(LampColour::Green);
    s_.observer->currentEngine(currentEngine_);
    setStatus("Attempting to Post Site", true);
}

// A piece that would overflow the limit is dropped whole, but a smaller piece later can still fit.
// Example: with 10 bytes of room left, a 20-byte piece is dropped and a later 5-byte piece is
// kept.
void SubmissionRun::captureDebugPiece(std::vector<std::string>& lines, std::size_t& bytes,
                                      std::string_view piece) {
    if (bytes + piece.size() > kDebugCaptureBytes)
        return;
    bytes += piece.size();
    lines.emplace_back(piece);
}

void SubmissionRun::loadDebugPage(const std::vector<std::string>& lines) {
    const std::string page = s_.dir.path(layout::kDebugPage);
    writeCrlfLines(page, lines);
    s_.observer->debugPageLoaded(fileUrl(page));
}

std::optional<std::string> SubmissionRun::send(const SubmissionRequest& request,
                                               RequestTimer& timer, const Settings& now) {
    RunControl& c = *s_.control;

    const HttpRequest http = httpRequestFor(request, now);
    // The sending state is shown before the pause wait, so a paused run already shows the engine
    // it is about to send.
    showSending();
    waitWhilePaused();

    HttpEvents events;
    // Reset for each request, so values left from the engine before are never read.
    lastStatus_ = 0;
    retryAfter_.clear();
    events.header = [this](const std::string& field, const std::string& value) {
        // Matched without regard to case; when the header comes more than once, the last value is
        // kept.
        if (iequals(field, "Retry-After"))
            retryAfter_ = value;
    };
    if (readAheadEngine_ != nullptr)
        events.awaiting = [this] { definitions_.readAhead(*readAheadEngine_); };
    if (c.debugMode()) {
        events.startOfBody = [this] { s_.observer->debugCaption(currentEngine_); };
        events.transfer = [this](std::uint64_t, std::string_view piece) {
            captureDebugPiece(debugLines_, debugBytes_, piece);
        };
        // The lines are swapped out and the byte count reset, so the next response's capture
        // starts empty.
        events.endOfBody = [this] {
            std::vector<std::string> lines;
            lines.swap(debugLines_);
            debugBytes_ = 0;
            loadDebugPage(lines);
        };
    }

    // Cleared before the timer is armed, so a time-out from an earlier request cannot be mistaken
    // for this one's.
    c.clearTimedOut();
    timer.start(interval_);
    std::optional<std::string> failure;
    try {
        // A method the client cannot send never reaches it; the engine gets a failure text
        // instead.
        if (isSendableMethod(request.method))
            lastStatus_ = client_.perform(http, events).status;
        else
            failure = methodFailureText(currentEngine_, request.method);
    } catch (const HttpError& e) {
        failure = e.what();
    } catch (...) {
        timer.stop();
        debugLines_.clear();
        debugBytes_ = 0;
        throw;
    }
    // A request that has ended reaches the run only once the pause window has closed; the
    // time-out keeps counting meanwhile.
    c.waitWhilePaused();
    timer.stop();
    if (failure)
        return failure; // a failed request goes to the outcome at once: a time-out that
                        // interrupted it leaves the skip flag alone
    waitWhilePaused();
    // A request that returned after the time-out fired gets the skip flag as well, so
    // recordOutcome (which sees skip and timed out) classes it as TimedOut.
    if (c.timedOut())
        c.setSkip();
    return failure;
}

// Classification: returned without skip is Posted; returned with skip is TimedOut when timed out,
// otherwise Skipped. Failed with skip is Skipped; a failure text that isPostedFailure accepts is
// Posted; every other failure is Failed. A failed request that timed out without the skip flag
// counts as Failed.
bool SubmissionRun::recordOutcome(const std::optional<std::string>& failureText,
                                  const SubmissionRequest& request, bool skip, bool timedOut) {
    RunObserver& o = *s_.observer;
    RunControl& c = *s_.control;
    const std::string& engine = currentEngine_;
    const bool returned = !failureText;

    Outcome outcome;
    if (returned) {
        if (!skip)
            outcome = Outcome::Posted;
        else if (timedOut)
            outcome = Outcome::TimedOut;
        else
            outcome = Outcome::Skipped;
    } else {
        // Failed requests leave the run engine list here; returned ones leave it in addResult, so
        // each engine is taken off once.
        advanceRunList();
        if (skip)
            outcome = Outcome::Skipped;
        else if (isPostedFailure(*failureText))
            outcome = Outcome::Posted;
        else
            outcome = Outcome::Failed;
    }
    // The outcome is told once it is recorded: an error log that cannot be written ends
    // the run before the engine's outcome counts anywhere.
    const EngineOutcome told{currentSite_, engine, outcome, failureText.value_or(""),
                             std::exchange(outcomeNote_, {})};

    switch (outcome) {
    case Outcome::Posted:
        // A posted engine writes nothing to the error log.
        o.engineOutcome(told);
        setStatus("Posted Site", false);
        addResult(true, engine, returned);
        return false;
    case Outcome::Skipped:
    case Outcome::TimedOut: {
        const bool endedByTimeOut = outcome == Outcome::TimedOut;
        if (endedByTimeOut)
            s_.errorLog.logTimeOut(engine);
        else
            s_.errorLog.logSkip(engine);
        o.engineOutcome(told);
        waitWhilePaused();
        setStatus(endedByTimeOut ? "Site Timed Out" : "Site Skipped", true);
        // A cancel found here returns before the list entry, so the skipped engine is neither
        // listed nor counted in the gauges.
        if (c.cancelRequested()) {
            cancelledDisplay();
            return true;
        }
        setLamp(LampColour::Red);
        // Example: a skipped engine named X is listed as "Skipped: X" and sorted among the failed
        // entries.
        addResult(false, (endedByTimeOut ? "Timed Out: " : "Skipped: ") + engine, returned);
        return false;
    }
    case Outcome::Failed:
        break;
    }
    // The failure is logged before the observer hears of it, as the note on the outcome requires.
    s_.errorLog.logFailure(*failureText, engine, request.homeUrl, request.method,
                           request.actionUrl);
    o.engineOutcome(told);
    waitWhilePaused();
    setStatus("Site Failed", true);
    setLamp(LampColour::Red);
    addResult(false, engine, returned);
    return false;
}

// The lists hold only the current site's entries, so the list counter and the site counter both
// show its size. Example: a failed list of 2 becomes 3, and FailedList and Failed both show 3.
void SubmissionRun::addResult(bool posted, std::string entry, bool returned) {
    RunObserver& o = *s_.observer;
    std::vector<std::string>& list = posted ? results_.successList : results_.failedList;
    const std::size_t row = insertSorted(list, std::move(entry));
    o.resultEntryAdded(posted, row, list);
    const int count = static_cast<int>(list.size());
    o.counter(posted ? RunCounter::SuccessList : RunCounter::FailedList, count);
    o.counter(posted ? RunCounter::Successful : RunCounter::Failed, count);
    moveGauges();
    if (returned)
        advanceRunList();
    o.currentEngine(currentEngine_);
    // A pause holds the run before the sound plays and before the next engine starts.
    waitWhilePaused();
    const std::shared_ptr<const Settings> now = s_.settings();
    if (posted)
        playSound(now->wavSubmission, now->submissionWav);
    else
        playSound(now->wavFailure, now->failureWav);
}

} // namespace veltrop

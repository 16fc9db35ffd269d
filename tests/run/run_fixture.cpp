/*
 * Test doubles that let a submission run be watched and steered from a test. RecordingObserver
 * turns every display call into one text line under a mutex, and also keeps the latest lists,
 * counters, outcomes and messages apart. After each line it calls the optional onEvent hook
 * outside the lock, so a test can press Pause or Skip on the run's own thread. TickingClock and
 * FakeReports make times and report calls predictable. RunFixture writes engine definitions and
 * profiles into a temporary app folder, bundles every double into RunServices, and drives a
 * SubmissionRun that it creates once and reuses.
 */
#include "tests/run/run_fixture.h"

#include "core/site/profile_store.h"
#include "core/submit/error_log.h"

#include <cstdio>

namespace veltrop::test {

// Brackets and commas with no spaces: {"A","B"} gives "[A,B]", and an empty list gives "[]". The
// tests compare these strings exactly.
std::string joinList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + items[i];
    return out + "]";
}

// The lock is released before onEvent runs. std::mutex is not recursive, so a hook that calls
// contains() or events(), or whose button press makes the run emit more events, would otherwise
// deadlock.
void RecordingObserver::add(const std::string& event) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    if (onEvent)
        onEvent(event);
}

// The message goes both to messages_ and into the event stream as "message ...", so events() shows
// where it came in the display sequence.
void RecordingObserver::showMessage(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(text);
    }
    add("message " + text);
}

// Any colour other than Green or Red is written as "orange".
void RecordingObserver::lampColour(LampColour colour) {
    add(colour == LampColour::Green ? "lamp green"
        : colour == LampColour::Red ? "lamp red"
                                    : "lamp orange");
}

// The number in "ledn" is the enum's integer value plus one, so the first enumerator appears as
// "ledn1". counters_ keeps only the last value shown for each counter.
void RecordingObserver::counter(RunCounter which, int value) {
    {
        std::lock_guard lock(mutex_);
        counters_[which] = value;
    }
    add("ledn" + std::to_string(static_cast<int>(which) + 1) + " " + std::to_string(value));
}

// The stored list is replaced whole, so success() returns only the list shown last, such as the
// last site's results.
void RecordingObserver::successList(const std::vector<std::string>& e) {
    {
        std::lock_guard lock(mutex_);
        success_ = e;
    }
    add("success " + joinList(e));
}

void RecordingObserver::failedList(const std::vector<std::string>& e) {
    {
        std::lock_guard lock(mutex_);
        failed_ = e;
    }
    add("failed " + joinList(e));
}

// The span is copied into a vector so joinList can format it; this list is recorded only as an
// event.
void RecordingObserver::runEngineList(std::span<const std::string> e) {
    add("runlist " + joinList({e.begin(), e.end()}));
}

void RecordingObserver::sitesLabel(const std::string& text, bool warning) {
    add("label " + text + (warning ? " (red)" : ""));
}

void RecordingObserver::engineOutcome(const EngineOutcome& outcome) {
    {
        std::lock_guard lock(mutex_);
        outcomes_.push_back(outcome);
    }
    // The names are indexed by the outcome's integer value, so their order has to follow the
    // enum's order.
    static const char* names[] = {"posted", "skipped", "timed out", "failed"};
    add(std::string("outcome ") + names[static_cast<int>(outcome.outcome)] + " " + outcome.engine);
}

// Each accessor returns a copy made under the lock, so a test can iterate over it while the run's
// or the simulator's thread is still adding to it.
std::vector<std::string> RecordingObserver::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> RecordingObserver::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<EngineOutcome> RecordingObserver::outcomes() const {
    std::lock_guard lock(mutex_);
    return outcomes_;
}

std::vector<std::string> RecordingObserver::success() const {
    std::lock_guard lock(mutex_);
    return success_;
}

std::vector<std::string> RecordingObserver::failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

int RecordingObserver::counterValue(RunCounter which) const {
    std::lock_guard lock(mutex_);
    auto it = counters_.find(which);
    // -1 means the counter was never shown, which keeps it apart from a counter shown as 0.
    return it == counters_.end() ? -1 : it->second;
}

// Whole-line equality only: "in flight 4" does not match "in flight 40".
bool RecordingObserver::contains(const std::string& event) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : events_)
        if (e == event)
            return true;
    return false;
}

std::string TickingClock::longTime() const {
    char text[16];
    // Pre-increment makes the first reading "10:00:01". The counter is atomic, so readings taken
    // on different threads are still distinct.
    std::snprintf(text, sizeof text, "10:00:%02d", ++ticks_);
    return text;
}

namespace {
std::string describe(const char* kind, const SiteRunResults& r, const SiteRecord& site) {
    return std::string(kind) + " " + site.fullUrl + " " + r.startTime + "-" + r.endTime + " " +
           joinList(r.successList) + "|" + joinList(r.failedList);
}
} // namespace

void FakeReports::saveHtml(const SiteRunResults& r, const SiteRecord& site) {
    calls.push_back(describe("html", r, site));
}

void FakeReports::saveText(const SiteRunResults& r, const SiteRecord& site) {
    calls.push_back(describe("text", r, site));
}

// Any message is shown through the Platform the run passes in. Returning mailSettingsFilled lets a
// test make the automatic mail fail.
bool FakeReports::sendMail(const SiteRunResults& r, const SiteRecord& site, Platform& user) {
    calls.push_back(describe("mail", r, site));
    if (!mailMessage.empty())
        user.showMessage(mailMessage);
    return mailSettingsFilled;
}

// dir is built on app's folder, so app must be declared before dir. The record set here is what a
// listed URL with no profile submits.
RunFixture::RunFixture() : dir(app.path()) {
    makeDirs(app.file("data"));
    makeDirs(app.file("sites"));
    settings.httpTimeOut = "5";
    site.scheme = "http://";
    site.pageAddress = "unsaved.example/";
    site.recomputeFullUrl();
    site.title = "Unsaved Site";
}

void RunFixture::engine(const std::string& name, const std::string& path, const std::string& method,
                        const std::string& extraLines) {
    // Each entry is one CRLF line. ACTION points at the simulator path, and the [Fields] entries
    // make the body "url=...&title=...&". extraLines is appended as given, after [Fields].
    writeBytes(
        app.file("data/" + name + ".vlx"),
        crlf({"[SITE]", "ACTION=" + sim.url(path), "METHOD=" + method,
              "URL=http://home." + name + ".example/", "[Fields]", "URL=url", "TITLE=title"}) +
            extraLines);
}

void RunFixture::profile(const std::string& name, const std::string& pageAddress,
                         const std::string& title) {
    SiteRecord record;
    record.scheme = "http://";
    record.pageAddress = pageAddress;
    record.recomputeFullUrl();
    record.title = title;
    record.category = "Travel => Agents";
    saveProfile(dir, name, record);
}

std::string RunFixture::lastRunOf(const std::string& profile) const {
    // An empty string means the profile has no LASTRUN stamp; the tests expect "" after a
    // cancelled or early-ended run.
    return IniFile(dir.path(layout::kProfiles)).readString(profile, "LASTRUN");
}

RunServices RunFixture::services() {
    RunServices s;
    s.dir = dir;
    s.control = &control;
    s.observer = &observer;
    s.platform = &platform;
    s.clock = &clock;
    // Every call takes a fresh immutable copy under settingsMutex. A test that changes settings
    // under that mutex during a run is therefore seen by later reads.
    s.settings = [this] {
        std::lock_guard lock(settingsMutex);
        return std::make_shared<const Settings>(settings);
    };
    s.reports = &reports;
    s.errorLog = ErrorLog(errorLogPath());
    s.definitionSettle = definitionSettle;
    return s;
}

RunEnd RunFixture::run(const std::vector<std::string>& sites,
                       const std::vector<std::string>& engines) {
    // Only the first call creates the SubmissionRun, so later runs in the same test reuse it while
    // the clock keeps ticking.
    if (!submission)
        submission = std::make_unique<SubmissionRun>(services());
    const RunEnd end = submission->start({sites, engines, false, site});
    // Copied back so that site holds the record the run ended with, for example the last profile
    // it loaded.
    site = submission->site();
    return end;
}

std::string RunFixture::errorLog() const {
    // "(none)" stands for a missing file, so a comparison against expected bytes fails visibly
    // instead of matching an empty log.
    return exists(errorLogPath()) ? readBytes(errorLogPath()) : std::string("(none)");
}

} // namespace veltrop::test

// A submission run against the engine simulator, with an observer that records every
// display change and message as a line of text.
#pragma once

#include "core/base/app_dir.h"
#include "core/base/ini_file.h"
#include "core/base/settings.h"
#include "core/site/site_record.h"
#include "core/submit/submission_run.h"
#include "tests/peers/engine_simulator.h"
#include "tests/support/test_support.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace veltrop::test {

// Formats a list as "[a,b]", the form every list event uses.
std::string joinList(const std::vector<std::string>& items);

// Records each display call as a line of text in call order, for exact sequence checks; it also
// keeps the latest state for direct questions.
class RecordingObserver : public RunObserver {
public:
    void showMessage(const std::string& text) override;
    // Each one-line override adds its prefix plus the value; flags are written as "1" or "0".
    void statusText(const std::string& text) override { add("status " + text); }
    void statusBlinking(bool on) override { add(std::string("blink ") + (on ? "1" : "0")); }
    void lampColour(LampColour colour) override;
    void lampLit(bool lit) override { add(std::string("lit ") + (lit ? "1" : "0")); }
    void beingSubmitted(const std::string& text) override { add("being " + text); }
    void currentEngine(const std::string& text) override { add("engine " + text); }
    void gaugeMaximum(int v) override { add("max " + std::to_string(v)); }
    void completedGauge(int v) override { add("done " + std::to_string(v)); }
    void remainingGauge(int v) override { add("left " + std::to_string(v)); }
    void counter(RunCounter which, int value) override;
    void successList(const std::vector<std::string>& e) override;
    void failedList(const std::vector<std::string>& e) override;
    void runEngineList(std::span<const std::string> e) override;
    void sitesLabel(const std::string& text, bool warning) override;
    void controlsRunning(bool running) override {
        add(running ? "controls running" : "controls idle");
    }
    void reportButtonsEnabled(bool on) override { add(std::string("reports ") + (on ? "1" : "0")); }
    void siteLoaded(const SiteRecord& site, const std::string& last) override {
        add("loaded " + site.fullUrl + " | " + last);
    }
    void autoRunWindowClosed() override { add("autorun window closed"); }
    void engineOutcome(const EngineOutcome& outcome) override;
    // Lets tests see the in-flight count rise and fall, for example "in flight 4" and later "in
    // flight 0".
    void requestsInFlight(int count) override { add("in flight " + std::to_string(count)); }
    void debugCaption(const std::string& caption) override { add("caption " + caption); }
    void debugPageLoaded(const std::string& url) override { add("page " + url); }

    // All of these are thread-safe snapshots, readable while a run is still going.
    std::vector<std::string> events() const;
    std::vector<std::string> messages() const;
    std::vector<EngineOutcome> outcomes() const;
    std::vector<std::string> success() const;
    std::vector<std::string> failed() const;
    int counterValue(RunCounter which) const;
    bool contains(const std::string& event) const;

    // Called (outside the lock) after each event is recorded, and for each message.
    std::function<void(const std::string& event)> onEvent;

private:
    // Appends under the lock, then calls onEvent after releasing it.
    void add(const std::string& event);

    // mutable so the const accessors can lock it. It guards all the containers below.
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<std::string> messages_;
    std::vector<EngineOutcome> outcomes_;
    // Each holds only the last list shown, not an accumulation.
    std::vector<std::string> success_, failed_;
    // Last value per counter; a counter never shown has no entry.
    std::map<RunCounter, int> counters_;
};

// Each reading is a new time: "10:00:01", "10:00:02", ...
class TickingClock : public Clock {
public:
    // A fixed date, so every LASTRUN stamp reads "Last Submission: 12/16/26".
    std::string shortDate() const override { return "12/16/26"; }
    std::string longTime() const override;

private:
    // Shared by const readings from several threads, hence mutable and atomic.
    mutable std::atomic<int> ticks_{0};
};

// Records each report call as a line instead of writing files or sending mail.
class FakeReports : public AutoReports {
public:
    void saveHtml(const SiteRunResults& r, const SiteRecord& site) override;
    void saveText(const SiteRunResults& r, const SiteRecord& site) override;
    bool sendMail(const SiteRunResults& r, const SiteRecord& site, Platform& user) override;
    // In full the time part is start-end, for example "10:00:01-10:00:02".
    std::vector<std::string> calls; // "html <site> <end time> <successes>|<failures>"
    // Returned by sendMail; false makes the run treat the mail as not sent.
    bool mailSettingsFilled = true;
    std::string mailMessage; // shown to the user by each mail when not empty
};

// One test's world: folders, simulator, doubles and settings, wired into the run by services().
class RunFixture {
public:
    RunFixture();

    // data/<name>.vlx whose form lies at the simulator's path.
    void engine(const std::string& name, const std::string& path,
                const std::string& method = "POST", const std::string& extraLines = {});
    // A saved profile with its URL-map entry.
    void profile(const std::string& name, const std::string& pageAddress, const std::string& title);
    // Reads the LASTRUN value stored for this profile; empty when none was stamped.
    std::string lastRunOf(const std::string& profile) const;

    // Builds a fresh RunServices each call; the pointers it holds refer to this fixture's members.
    RunServices services();
    // Starts a run, creating the SubmissionRun on first use, and copies the site record back
    // afterwards.
    RunEnd run(const std::vector<std::string>& sites, const std::vector<std::string>& engines);
    // The bytes of the error log (which the fixture creates, as Clear Error Log does).
    std::string errorLog() const;
    // The error log sits in the temporary app folder.
    std::string errorLogPath() const { return app.file("error.log"); }

    // Declared before dir because dir is built from its path.
    TempDir app;
    AppDir dir;
    // The HTTP peer that the engine definitions point at.
    EngineSimulator sim;
    SiteRecord site;
    // Pause, Skip, Cancel and debug mode act on the run through this object.
    RunControl control;
    RecordingObserver observer;
    FakePlatform platform;
    TickingClock clock;
    FakeReports reports;
    Settings settings;
    // Tests that change settings while a run is going take this lock; each settings read in
    // services() takes it too.
    std::mutex settingsMutex;
    // Passed to the run as its definitionSettle; one test sets it to zero.
    std::chrono::nanoseconds definitionSettle = DefinitionReader::kSettled;
    // Left empty until run() first creates it; some tests create it themselves to call start()
    // directly.
    std::unique_ptr<SubmissionRun> submission;
};

} // namespace veltrop::test

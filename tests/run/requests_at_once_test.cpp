// A run with several requests at once leaves what a run with one request at a time leaves,
// given the same answers: the lists, counters, outcomes, error log, reports, stamps and
// the site record. Skip, Pause, Cancel and the time-out keep their meaning.
#include "tests/run/run_fixture.h"

#include "core/base/files.h"
#include "core/submit/error_log.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace veltrop {
namespace {

using namespace std::chrono_literals;
using test::RunFixture;

// Engines whose answers do not depend on when they are asked: fast, slow, refused,
// redirected, silent, half-sent, reset, and one whose METHOD is not sendable.
void mixedEngines(RunFixture& f) {
    f.engine("Alpha", "/ok");
    f.engine("Bravo", "/slow/300");
    f.engine("Charlie", "/status/404/Not%20Found");
    f.engine("Delta", "/status/302/Found", "GET");
    f.engine("Echo", "/silent");
    f.engine("Foxtrot", "/stall");
    f.engine("Golf", "/reset");
    f.engine("Hotel", "/ok", "PUT");
    f.engine("India", "/slow/100", "GET");
    f.engine("Juliet", "/status/500/Server%20Error");
    f.engine("Kilo", "/ok");
}

const std::vector<std::string> kEngines = {"Alpha", "Bravo", "Charlie", "Delta",  "Echo", "Foxtrot",
                                           "Golf",  "Hotel", "India",   "Juliet", "Kilo"};

// Everything a run leaves behind that one request at a time and several at once must
// share.
struct Leftovers {
    RunEnd end = RunEnd::NotStarted;
    std::string errorLog;
    std::vector<std::string> outcomes; // site, engine, outcome, failure text
    std::vector<std::string> success, failed;
    std::map<RunCounter, int> counters;
    std::vector<std::string> reports;
    std::vector<std::string> messages;
    std::string profiles; // the profile store, LASTRUN stamps included
    std::vector<std::string> siteRecord;

    bool operator==(const Leftovers&) const = default;
};

Leftovers runWith(int atOnce) {
    RunFixture f;
    ErrorLog(f.errorLogPath()).clear();
    f.settings.httpTimeOut = "1";
    f.settings.autoHtml = f.settings.autoText = true;
    f.settings.requestsAtOnce = std::to_string(atOnce);
    f.profile("First", "first.example/", "First Site");
    f.profile("Second", "second.example/", "Second Site");
    mixedEngines(f);

    Leftovers l;
    l.end = f.run({"http://first.example/", "http://second.example/", "http://unsaved.example/"},
                  kEngines);
    // Each run has its own simulator: its address is the one byte that may differ.
    const std::string address = f.sim.url("");
    l.errorLog = f.errorLog();
    for (auto at = l.errorLog.find(address); at != std::string::npos;
         at = l.errorLog.find(address, at))
        l.errorLog.replace(at, address.size(), "http://simulator");
    for (const auto& o : f.observer.outcomes())
        l.outcomes.push_back(o.site + " | " + o.engine + " | " +
                             std::to_string(static_cast<int>(o.outcome)) + " | " + o.failureText);
    l.success = f.observer.success();
    l.failed = f.observer.failed();
    for (auto c :
         {RunCounter::RunEngines, RunCounter::SuccessList, RunCounter::FailedList,
          RunCounter::Successful, RunCounter::Failed, RunCounter::Completed, RunCounter::Remaining})
        l.counters[c] = f.observer.counterValue(c);
    l.reports = f.reports.calls;
    l.messages = f.observer.messages();
    l.profiles = readFile(f.dir.path(layout::kProfiles));
    for (std::size_t i = 0; i < storedFormKeys().size(); ++i)
        l.siteRecord.push_back(storedValue(f.site, i));
    return l;
}

TEST(RequestsAtOnce, LeaveWhatOneAtATimeLeaves) {
    const Leftovers one = runWith(1);
    // The mix gives every outcome the run knows, so the comparison means something.
    EXPECT_EQ(one.end, RunEnd::Completed);
    EXPECT_EQ(one.outcomes.size(), 3 * kEngines.size());
    EXPECT_EQ(one.success, (std::vector<std::string>{"Alpha", "Bravo", "Delta", "India", "Kilo"}));
    EXPECT_EQ(one.failed.size(), 6u);
    EXPECT_NE(one.errorLog.find("301: Interrupted Site Name: Echo"), std::string::npos);
    EXPECT_NE(one.errorLog.find("151: 404 Not Found Site Name: Charlie"), std::string::npos);
    EXPECT_NE(one.profiles.find("LASTRUN=Last Submission: 12/16/26"), std::string::npos);
    EXPECT_EQ(one.reports.size(), 6u);

    for (const int atOnce : {4, 16}) {
        SCOPED_TRACE(atOnce);
        const Leftovers several = runWith(atOnce);
        EXPECT_EQ(several.end, one.end);
        EXPECT_EQ(several.errorLog, one.errorLog);
        EXPECT_EQ(several.outcomes, one.outcomes);
        EXPECT_EQ(several.success, one.success);
        EXPECT_EQ(several.failed, one.failed);
        EXPECT_EQ(several.counters, one.counters);
        EXPECT_EQ(several.reports, one.reports);
        EXPECT_EQ(several.messages, one.messages);
        EXPECT_EQ(several.profiles, one.profiles);
        EXPECT_EQ(several.siteRecord, one.siteRecord);
    }
}

class SeveralAtOnce : public ::testing::Test, public RunFixture {
protected:
    void SetUp() override {
        ErrorLog(errorLogPath()).clear();
        settings.requestsAtOnce = "4";
    }
    std::string logEntries() const {
        const std::string first = std::string(kErrorLogFirstLine) + "\r\n";
        return errorLog().substr(first.size());
    }
    std::vector<std::string> inFlightShown() const {
        std::vector<std::string> out;
        for (const auto& e : observer.events())
            if (e.starts_with("in flight "))
                out.push_back(e);
        return out;
    }
};

const std::string kSeparator = [] {
    std::string s;
    for (int i = 0; i < 29; ++i)
        s += "=-";
    return s;
}();

// The time-out ends each silent request on its own clock: four of them together take one
// time-out, not four.
TEST_F(SeveralAtOnce, SilentHostsCostOneTimeOutTogether) {
    settings.httpTimeOut = "1";
    for (const char* name : {"A", "B", "C", "D"})
        engine(name, "/silent");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run({"http://unsaved.example/"}, {"A", "B", "C", "D"}), RunEnd::Completed);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, 3s);
    EXPECT_EQ(observer.failed(), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_TRUE(observer.contains("in flight 4"));
    EXPECT_TRUE(observer.contains("in flight 0"));
}

// Skip ends the oldest engine not yet recorded; the others go on and are posted.
TEST_F(SeveralAtOnce, SkipEndsTheOldestUnrecordedEngine) {
    settings.httpTimeOut = "5";
    engine("A", "/silent");
    engine("B", "/slow/200");
    engine("C", "/ok");
    std::chrono::steady_clock::time_point pressed;
    sim.setOnRequest([&](const test::RecordedRequest& r) {
        if (r.target == "/ok") {
            pressed = std::chrono::steady_clock::now();
            skipEngine(control); // A is still in flight and the oldest
        }
    });
    EXPECT_EQ(run({"http://unsaved.example/"}, {"A", "B", "C"}), RunEnd::Completed);
    // A's peer never answers: a Skip that did not end its request would hold the run until
    // the 5 s time-out, and A would still be listed as skipped.
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 2500ms);
    EXPECT_EQ(observer.failed(), std::vector<std::string>{"Skipped: A"});
    EXPECT_EQ(observer.success(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(logEntries(), kSeparator + "\r\nUser Skipped Engine: A\r\n");
}

// Cancel ends every request in flight at once; only the oldest is logged (as a skip) and
// none gets a list entry; nothing later is sent.
TEST_F(SeveralAtOnce, CancelEndsEveryRequestInFlight) {
    settings.httpTimeOut = "5";
    for (const char* name : {"A", "B", "C", "D", "E"})
        engine(name, "/silent");
    test::RecordingObserver window;
    std::chrono::steady_clock::time_point pressed;
    sim.setOnRequest([&](const test::RecordedRequest&) {
        if (sim.requestCount() == 4) {
            pressed = std::chrono::steady_clock::now();
            cancelRun(control, window);
        }
    });
    EXPECT_EQ(run({"http://unsaved.example/", "http://other.example/"}, {"A", "B", "C", "D", "E"}),
              RunEnd::Cancelled);
    // The silent peers never answer: without Cancel each request would wait for its 5 s
    // time-out. (How fast Cancel ends them is measured by bench_run.)
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 2500ms);
    EXPECT_EQ(sim.requestCount(), 4u);
    EXPECT_EQ(logEntries(), kSeparator + "\r\nUser Skipped Engine: A\r\n");
    EXPECT_TRUE(observer.failed().empty());
    EXPECT_TRUE(observer.success().empty());
    EXPECT_TRUE(reports.calls.empty());
    EXPECT_TRUE(sim.waitForFinishedConnections(4, 2s)); // the peers saw the requests end
}

// While paused nothing new starts; the requests in flight go on, and are recorded after
// Resume.
TEST_F(SeveralAtOnce, PauseStartsNothingNew) {
    settings.requestsAtOnce = "2";
    engine("A", "/slow/150");
    engine("B", "/ok");
    engine("C", "/ok");
    engine("D", "/ok");
    sim.setOnRequest([&](const test::RecordedRequest& r) {
        if (r.target == "/slow/150")
            pauseRun(control, observer);
    });
    std::thread run_([&] {
        EXPECT_EQ(run({"http://unsaved.example/"}, {"A", "B", "C", "D"}), RunEnd::Completed);
    });
    ASSERT_TRUE(sim.waitForRequests(2, 2s));
    std::this_thread::sleep_for(400ms); // A has answered meanwhile
    EXPECT_EQ(sim.requestCount(), 2u);
    EXPECT_TRUE(observer.success().empty());
    resumeRun(control, observer);
    run_.join();
    EXPECT_EQ(sim.requestCount(), 4u);
    EXPECT_EQ(observer.success(), (std::vector<std::string>{"A", "B", "C", "D"}));
}

// A Skip pressed while the run is paused with no request in flight concerns no engine:
// once resumed, the next engine goes out and is posted as usual.
TEST(SkipWhilePaused, LeavesTheNextEngineAlone) {
    const struct {
        int atOnce;
        const char* pauseAt; // the display change of the run at which Pause is pressed
        const char* where;
    } cases[] = {
        {1, "success [One]", "between two engines"},
        {1, "success [One,Two]", "between two sites"},
        {4, "being http://first.example/", "before the site's first request"},
        {4, "success [One,Two]", "between two sites"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.atOnce) + " at once, " + c.where);
        RunFixture f;
        ErrorLog(f.errorLogPath()).clear();
        f.settings.requestsAtOnce = std::to_string(c.atOnce);
        f.engine("One", "/ok");
        f.engine("Two", "/ok");
        test::RecordingObserver window; // what the buttons show
        std::promise<void> pausePressed;
        std::atomic<bool> pressed = false;
        // Pressed on the run's own thread: nothing can start before the press takes effect.
        f.observer.onEvent = [&](const std::string& e) {
            if (e == c.pauseAt && !pressed.exchange(true)) {
                pauseRun(f.control, window);
                pausePressed.set_value();
            }
        };
        std::thread user([&, paused = pausePressed.get_future()] {
            if (paused.wait_for(10s) != std::future_status::ready)
                return;
            skipEngine(f.control);
            resumeRun(f.control, window);
        });
        EXPECT_EQ(f.run({"http://first.example/", "http://second.example/"}, {"One", "Two"}),
                  RunEnd::Completed);
        user.join();
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(window.contains("status Paused"));
        EXPECT_EQ(f.sim.requestCount(), 4u);
        std::vector<std::string> outcomes;
        for (const auto& o : f.observer.outcomes())
            outcomes.push_back(o.engine +
                               (o.outcome == Outcome::Posted ? " posted" : " not posted"));
        EXPECT_EQ(outcomes, (std::vector<std::string>{"One posted", "Two posted", "One posted",
                                                      "Two posted"}));
        EXPECT_TRUE(f.observer.failed().empty());
        EXPECT_EQ(f.errorLog(), std::string(kErrorLogFirstLine) + "\r\n"); // no skip logged
    }
}

// A missing definition file ends the run where one request at a time ends it: the engines
// before it are recorded, none after it is sent.
TEST_F(SeveralAtOnce, MissingDefinitionEndsTheRunAfterTheEnginesBeforeIt) {
    engine("A", "/slow/200");
    engine("B", "/ok");
    engine("D", "/ok");
    EXPECT_EQ(run({"http://unsaved.example/"}, {"A", "B", "C", "D"}), RunEnd::EndedEarly);
    EXPECT_EQ(observer.success(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(observer.messages().back(), "Data file for C missing.");
    EXPECT_EQ(sim.requestCount(), 2u);
}

} // namespace
} // namespace veltrop

/*
 * Tests of one submission run at a time against the engine simulator: which requests go out, in
 * what order and with what bodies, the exact display sequence, the rules that class an answer as
 * posted or failed, and the error log entry for each failure. Each test writes engine definitions
 * and profiles through the fixture and calls run(). To press Skip, Pause or Cancel at an exact
 * moment, it hooks either the simulator's request callback, which runs on the simulator's thread,
 * or the observer's onEvent, which runs on the run's thread. It then compares the recorded events,
 * lists, counters, log entries and reports. Further tests cover early ends, time-out texts,
 * automatic reports, sounds, settings changed mid-run and debug capture.
 */
#include "tests/run/run_fixture.h"

#include "core/submit/error_log.h"
#include "core/submit/form_encoding.h"
#include "core/submit/request.h"
#include "tests/peers/tinyproxy.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace veltrop {
namespace {

using namespace std::chrono_literals;
using test::crlf;
using test::RunFixture;

// "=-" 29 times: 58 characters from "=" to "-".
const std::string kSeparator = [] {
    // Matches the line the run writes before each error log entry; the expected logs below are
    // built from it.
    std::string s;
    for (int i = 0; i < 29; ++i)
        s += "=-";
    return s;
}();

// Inheriting RunFixture lets each test body call engine(), run() and read observer directly.
class SubmissionRunTest : public ::testing::Test, public RunFixture {
protected:
    // The cleared log holds only its first line, which logEntries() strips off. Tests that remove
    // or change the log do so after this.
    void SetUp() override { ErrorLog(errorLogPath()).clear(); }

    // The error log's entries after its first line.
    std::string logEntries() const {
        const std::string first = std::string(kErrorLogFirstLine) + "\r\n";
        const std::string log = errorLog();
        // When the log does not start with the cleared first line, the whole content is returned
        // with a marker, so the comparison fails and shows what was there.
        return log.starts_with(first) ? log.substr(first.size()) : "(not cleared) " + log;
    }

    // The run pauses when its first request arrives at the simulator.
    void pauseAtTheFirstRequest() {
        sim.setOnRequest([this](const test::RecordedRequest&) {
            // exchange makes only the first request pause the run; the hook runs on the
            // simulator's thread while that request is in flight.
            if (!pausedOnce_.exchange(true))
                pauseRun(control, observer);
        });
    }

    // Request targets in the order the simulator received them.
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& r : sim.requests())
            out.push_back(r.target);
        return out;
    }

private:
    // Atomic because the simulator's thread sets it.
    std::atomic<bool> pausedOnce_ = false;
};

// Each site runs every engine in list order, so 2 sites × 3 engines gives 6 requests in that
// order.
TEST_F(SubmissionRunTest, TwoSitesAndThreeEnginesSendSixRequestsInOrder) {
    profile("First", "first.example/", "First Site");
    profile("Second", "second.example/a b", "Second & Site");
    engine("Alpha", "/alpha");
    engine("Beta", "/beta", "GET");
    engine("Gamma", "/gamma?fixed=1");

    const RunEnd end =
        run({"http://first.example/", "http://second.example/a b"}, {"Alpha", "Beta", "Gamma"});
    EXPECT_EQ(end, RunEnd::Completed);

    const std::vector<std::string> expectedTargets = {"/alpha", "/beta", "/gamma?fixed=1",
                                                      "/alpha", "/beta", "/gamma?fixed=1"};
    EXPECT_EQ(targets(), expectedTargets);
    const auto requests = sim.requests();
    ASSERT_EQ(requests.size(), 6u);
    // Field order follows the definition's [Fields] section and ends with "&". Spaces become "+"
    // and "&" becomes "%26".
    const std::string body1 = "url=" + formEncode("http://first.example/") + "&title=First+Site&";
    const std::string body2 =
        "url=" + formEncode("http://second.example/a b") + "&title=Second+%26+Site&";
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, body1);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].body, ""); // a GET sends only its action URL
    EXPECT_EQ(requests[2].body, body1);
    EXPECT_EQ(requests[3].body, body2);
    EXPECT_EQ(requests[5].body, body2);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].header("User-Agent"), "Veltrop");

    // The lists hold the last site's results; the gauges counted three per site.
    EXPECT_EQ(observer.success(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_TRUE(observer.failed().empty());
    const auto events = observer.events();
    // The gauge maximum and the done count each appear once per site, hence 2.
    EXPECT_EQ(std::count(events.begin(), events.end(), "max 3"), 2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "done 3"), 2);
    // The first profile had no LASTRUN stamp yet, so its load shows "Unknown".
    EXPECT_TRUE(observer.contains("loaded http://first.example/ | Last Submission: Unknown"));
    EXPECT_TRUE(observer.contains("being http://second.example/a b"));
    // The fixture's record ends as the last profile loaded, copied back by run().
    EXPECT_EQ(site.title, "Second & Site");

    EXPECT_EQ(lastRunOf("First"), "Last Submission: 12/16/26");
    EXPECT_EQ(lastRunOf("Second"), "Last Submission: 12/16/26");
    const std::vector<std::string> messages = {
        "Make sure you have an internet connection established and then hit OK",
        "Submission Complete."};
    EXPECT_EQ(observer.messages(), messages);
    // No engine failed, so the cleared log gains no entries.
    EXPECT_EQ(logEntries(), "");
    EXPECT_TRUE(submission->reportButtonsEnabled());
}

// Pins down the whole display sequence of a one-engine run: adding, dropping or reordering any
// display call breaks this test.
TEST_F(SubmissionRunTest, OnePostedEngineShowsExactlyThisSequence) {
    engine("Alpha", "/alpha");
    EXPECT_EQ(run({"http://unsaved.example/"}, {"Alpha"}), RunEnd::Completed);
    const std::vector<std::string> expected = {
        "message Make sure you have an internet connection established and then hit OK",
        "controls running", "reports 0", "status ", "being ", "engine ", "success []", "failed []",
        // the site
        "success []", "failed []", "max 1", "left 1", "done 0", "ledn6 0", "ledn7 1",
        "being http://unsaved.example/",
        // the engine
        "engine Alpha", "lamp green", "lit 1", "engine Alpha", "blink 1",
        "status Attempting to Post Site", "outcome posted Alpha", "blink 0", "status Posted Site",
        "success [Alpha]", "ledn2 1", "ledn4 1", "done 1", "ledn6 1", "left 0", "ledn7 0",
        "runlist []", "ledn1 0", "engine Alpha",
        // the end of the site
        "done 0", "left 0", "runlist [Alpha]", "ledn7 0", "lit 0",
        // the end of the run
        "label Sites to submit:", "status Complete", "being " + std::string(kIdleDots),
        "engine " + std::string(kIdleDots), "lit 0", "message Submission Complete.",
        "controls idle", "reports 1"};
    // "engine Alpha" appears three times on purpose; each call is part of the sequence.
    EXPECT_EQ(observer.events(), expected);
}

TEST_F(SubmissionRunTest, EachOutcomeRuleAndItsErrorLogEntry) {
    struct Case {
        std::string engine;
        std::string path;
        std::string method;
        bool posted;
        std::string failureText; // the start of it, for failures
    };
    // Posted: "/ok" and 302 with the reasons "Found", "Moved Temporarily" and "Document Found". A
    // 302 whose reason is "found" in lowercase fails, as do 301, 404, 500, a reset connection and
    // the method "post" written in lowercase.
    const std::vector<Case> cases = {
        {"E01 ok", "/ok", "POST", true, ""},
        {"E02 found", "/status/302/Found", "POST", true, ""},
        {"E03 moved", "/status/302/Moved%20Temporarily", "GET", true, ""},
        {"E04 document", "/status/302/Document%20Found", "POST", true, ""},
        {"E05 lower", "/status/302/found", "POST", false, "151: 302 found"},
        {"E06 301", "/status/301/Moved%20Permanently", "POST", false, "151: 301 Moved Permanently"},
        {"E07 404", "/status/404/Not%20Found", "POST", false, "151: 404 Not Found"},
        {"E08 500", "/status/500/Internal%20Server%20Error", "GET", false,
         "151: 500 Internal Server Error"},
        {"E09 reset", "/reset", "POST", false, "56: "},
        {"E10 method", "/ok", "post", false, methodFailureText("E10 method", "post")},
    };
    std::vector<std::string> engines;
    for (const auto& c : cases) {
        engine(c.engine, c.path, c.method);
        engines.push_back(c.engine);
    }
    EXPECT_EQ(run({"http://unsaved.example/"}, engines), RunEnd::Completed);

    // Nothing is sent for a method other than POST or GET.
    EXPECT_EQ(sim.requestCount(), cases.size() - 1);
    std::vector<std::string> success, failed;
    std::string log;
    const auto outcomes = observer.outcomes();
    ASSERT_EQ(outcomes.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.engine);
        EXPECT_EQ(outcomes[i].outcome, c.posted ? Outcome::Posted : Outcome::Failed);
        if (c.posted) {
            success.push_back(c.engine);
            continue;
        }
        failed.push_back(c.engine);
        EXPECT_TRUE(outcomes[i].failureText.starts_with(c.failureText)) << outcomes[i].failureText;
        // Failures are logged in run order. The Method line shows the method as written in the
        // definition, and the Action line shows the full simulator URL.
        log += kSeparator + "\r\n" + "Error   : " + outcomes[i].failureText +
               " Site Name: " + c.engine + "\r\n" + "URL     : http://home." + c.engine +
               ".example/\r\n" + "Method  : " + c.method + "\r\n" + "Action  : " + sim.url(c.path) +
               "\r\n";
    }
    EXPECT_EQ(observer.success(), success);
    EXPECT_EQ(observer.failed(), failed);
    EXPECT_EQ(logEntries(), log);
    // 4 posted + 6 failed = 10 completed; the list counters agree with the outcome counters.
    EXPECT_EQ(observer.counterValue(RunCounter::Successful), 4);
    EXPECT_EQ(observer.counterValue(RunCounter::SuccessList), 4);
    EXPECT_EQ(observer.counterValue(RunCounter::Failed), 6);
    EXPECT_EQ(observer.counterValue(RunCounter::FailedList), 6);
    EXPECT_EQ(observer.counterValue(RunCounter::Completed), 10);
}

TEST_F(SubmissionRunTest, ResultListsAreSortedWithTheirPrefixes) {
    engine("beta", "/stall");
    engine("Alpha", "/status/404/Not%20Found");
    engine("Zulu", "/ok");
    engine("apple", "/ok");
    // Skip is pressed while "beta" waits on a connection that never finishes.
    sim.setOnRequest([this](const test::RecordedRequest& r) {
        if (r.target == "/stall")
            skipEngine(control);
    });
    EXPECT_EQ(run({"http://unsaved.example/"}, {"Alpha", "apple", "beta", "Zulu"}),
              RunEnd::Completed);
    EXPECT_EQ(observer.success(), (std::vector<std::string>{"apple", "Zulu"}));
    // A skipped engine is listed with a "Skipped: " prefix; a failure by status is listed under
    // its name alone.
    EXPECT_EQ(observer.failed(), (std::vector<std::string>{"Alpha", "Skipped: beta"}));
}

TEST_F(SubmissionRunTest, ATimeOutThatInterruptsTheResponseIsAFailure) {
    // The one-second time-out ends the stalled answer; the 3 s limit below shows the run did not
    // wait longer.
    settings.httpTimeOut = "1";
    engine("Slow", "/stall");
    engine("Next", "/ok");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run({"http://unsaved.example/"}, {"Slow", "Next"}), RunEnd::Completed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    const auto outcomes = observer.outcomes();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].outcome, Outcome::Failed);
    EXPECT_EQ(outcomes[0].failureText, "301: Interrupted");
    // The next engine gets a fresh clock.
    EXPECT_EQ(outcomes[1].outcome, Outcome::Posted); // the time-out does not reach the next one
    EXPECT_EQ(observer.failed(), std::vector<std::string>{"Slow"});
    EXPECT_EQ(logEntries(), kSeparator + "\r\nError   : 301: Interrupted Site Name: Slow\r\n" +
                                "URL     : http://home.Slow.example/\r\nMethod  : POST\r\n" +
                                "Action  : " + sim.url("/stall") + "\r\n");
}

TEST_F(SubmissionRunTest, ARequestThatReturnsAfterItsTimeOutFiredIsTimedOut) {
    // The answer arrives while the run is paused; the time-out fires during the pause, so
    // the request returns normally with the time-out set.
    settings.httpTimeOut = "1";
    // The first engine is the one named "Next"; its request triggers the pause, so it is the one
    // that times out.
    engine("Paused", "/ok");
    engine("Next", "/ok");
    std::atomic<bool> pausedOnce = false;
    sim.setOnRequest([&](const test::RecordedRequest&) {
        if (pausedOnce.exchange(true))
            return;
        pauseRun(control, observer);
    });
    std::thread resumer([&] {
        // Resume once the time-out has fired (within 5 s at most).
        const auto until = std::chrono::steady_clock::now() + 5s;
        // Polls every 10 ms until control.timedOut() is set, or until the 5 s limit passes.
        while (!control.timedOut() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        resumeRun(control, observer);
    });
    EXPECT_EQ(run({"http://unsaved.example/"}, {"Next", "Paused"}), RunEnd::Completed);
    resumer.join();
    const auto outcomes = observer.outcomes();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].outcome, Outcome::TimedOut);
    EXPECT_EQ(outcomes[1].outcome, Outcome::Posted);
    // The time-out has its own prefix and its own log text, unlike "301: Interrupted".
    EXPECT_EQ(observer.failed(), std::vector<std::string>{"Timed Out: Next"});
    EXPECT_EQ(logEntries(), kSeparator + "\r\nEngine Timed Out: Next\r\n");
    EXPECT_TRUE(observer.contains("status Site Timed Out"));
}

TEST_F(SubmissionRunTest, TimeOutTexts) {
    struct Case {
        std::string text;
        std::string message; // empty: the run starts
    };
    // The run reads the text as whole seconds and appends "000" before parsing it as an integer.
    // "2147483" becomes 2147483000, which fits in 32 bits; "2147484" becomes 2147484000, which
    // exceeds 2147483647 and is refused. A trailing space is refused too.
    const Case cases[] = {
        {"abc", "'abc000' is not a valid integer value"},
        {"5 ", "'5 000' is not a valid integer value"},
        {"2147484", "'2147484000' is not a valid integer value"},
        {"2147483", ""},
        {"", ""},
        {"0", ""},
    };
    engine("Alpha", "/ok");
    for (const auto& c : cases) {
        SCOPED_TRACE("time-out '" + c.text + "'");
        settings.httpTimeOut = c.text;
        // The fixture and its simulator carry over between cases, so counts are compared with the
        // count before each run.
        const std::size_t before = sim.requestCount();
        const auto end = run({"http://unsaved.example/"}, {"Alpha"});
        if (c.message.empty()) {
            EXPECT_EQ(end, RunEnd::Completed);
            EXPECT_EQ(sim.requestCount(), before + 1);
        } else {
            EXPECT_EQ(end, RunEnd::NotStarted);
            EXPECT_EQ(observer.messages().back(), c.message);
            EXPECT_EQ(sim.requestCount(), before);
        }
    }
}

TEST_F(SubmissionRunTest, AnEmptySitesListStartsNothing) {
    engine("Alpha", "/ok");
    EXPECT_EQ(run({}, {"Alpha"}), RunEnd::NotStarted);
    const std::vector<std::string> expected = {
        "message You don't have any websites listed in the Sites To Submit Box.  Select a "
        "saved site to submit and try again."};
    // This one message is the only event: the run shows nothing else before refusing.
    EXPECT_EQ(observer.events(), expected);
}

TEST_F(SubmissionRunTest, SkipDuringARequestSkipsThatEngineOnly) {
    engine("One", "/ok");
    engine("Two", "/stall");
    engine("Three", "/ok");
    std::atomic<int> presses = 0;
    sim.setOnRequest([&](const test::RecordedRequest& r) {
        if (r.target == "/stall") {
            // Pressed twice: the same as once. Counted first: the run may end before this
            // thread goes on.
            presses += 2;
            skipEngine(control);
            skipEngine(control);
        }
    });
    EXPECT_EQ(run({"http://unsaved.example/"}, {"One", "Three", "Two"}), RunEnd::Completed);
    EXPECT_EQ(presses, 2);
    const auto outcomes = observer.outcomes();
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[2].engine, "Two");
    EXPECT_EQ(outcomes[2].outcome, Outcome::Skipped);
    // A skip carries the same failure text as an interrupted answer; the Skipped outcome is what
    // tells them apart.
    EXPECT_EQ(outcomes[2].failureText, "301: Interrupted");
    EXPECT_EQ(observer.failed(), std::vector<std::string>{"Skipped: Two"});
    EXPECT_EQ(observer.success(), (std::vector<std::string>{"One", "Three"}));
    EXPECT_EQ(logEntries(), kSeparator + "\r\nUser Skipped Engine: Two\r\n");
    EXPECT_TRUE(observer.contains("status Site Skipped"));
    EXPECT_TRUE(observer.contains("lamp red"));
}

TEST_F(SubmissionRunTest, SkipBeforeTheRequestGoesOutStillSkipsThatEngine) {
    engine("One", "/ok");
    engine("Two", "/ok");
    observer.onEvent = [this](const std::string& e) {
        // Pressed on the run's thread when the engine name is shown, before its request is sent.
        if (e == "engine One")
            skipEngine(control); // no request in flight
    };
    EXPECT_EQ(run({"http://unsaved.example/"}, {"One", "Two"}), RunEnd::Completed);
    // The request went out and returned, and the engine still ends as skipped.
    EXPECT_EQ(sim.requestCount(), 2u);
    EXPECT_EQ(observer.failed(), std::vector<std::string>{"Skipped: One"});
    EXPECT_EQ(observer.success(), std::vector<std::string>{"Two"});
}

TEST_F(SubmissionRunTest, CancelDuringTheSecondEngineEndsTheRun) {
    // Reports are switched on so the test can show that a cancelled run produces none.
    settings.autoHtml = settings.autoText = true;
    profile("First", "first.example/", "First Site");
    engine("E1", "/ok");
    engine("E2", "/stall");
    engine("E3", "/ok");
    // The button acts on the window directly; the run's own observer sees what the run shows.
    test::RecordingObserver window;
    // The press happens on the simulator's thread; the run may end before the press has
    // finished showing its state, so the window is read only once the press is over.
    std::promise<void> pressDone;
    sim.setOnRequest([&](const test::RecordedRequest& r) {
        if (r.target == "/stall") {
            // Cancel acts on window, standing in for the button's own display, while the run's
            // observer records what the run shows.
            cancelRun(control, window);
            pressDone.set_value();
        }
    });
    const RunEnd end =
        run({"http://first.example/", "http://unsaved.example/"}, {"E1", "E2", "E3"});
    EXPECT_EQ(end, RunEnd::Cancelled);
    // The press runs on the simulator's thread and may still be finishing after run() returns;
    // window is read only after it completes.
    ASSERT_EQ(pressDone.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    // Nothing after the cancelled engine is sent.
    EXPECT_EQ(targets(), (std::vector<std::string>{"/ok", "/stall"}));
    EXPECT_EQ(observer.outcomes().back().outcome, Outcome::Skipped);
    // Logged as a skip, but the engine gets no list entry.
    EXPECT_EQ(logEntries(), kSeparator + "\r\nUser Skipped Engine: E2\r\n");
    EXPECT_TRUE(observer.failed().empty());
    EXPECT_EQ(observer.success(), std::vector<std::string>{"E1"});
    EXPECT_TRUE(reports.calls.empty());
    // A cancelled run stamps no LASTRUN, yet the report buttons end up enabled.
    EXPECT_EQ(lastRunOf("First"), "");
    EXPECT_TRUE(submission->reportButtonsEnabled());

    // The button and the run's end show the same cancelled state.
    const std::string dots(kIdleDots);
    // The state the Cancel press shows on the window and the state the run's end shows on its
    // observer are compared against this one list.
    const std::vector<std::string> cancelled = {
        "lit 0",          "blink 0", "status Cancelled", "being " + dots,
        "engine " + dots, "done 0",  "left 0",           "ledn7 0"};
    std::vector<std::string> pressed = cancelled;
    pressed.push_back("message Current submission run is being cancelled.  This may take a "
                      "moment.");
    EXPECT_EQ(window.events(), pressed);
    // The cancelled run shows no "Submission Complete." message.
    EXPECT_EQ(observer.messages().size(), 1u); // the connection prompt; no "Submission Complete."
    std::vector<std::string> expectedTail = {"blink 1", "status Site Skipped"};
    expectedTail.insert(expectedTail.end(), cancelled.begin(), cancelled.end());
    expectedTail.push_back("controls idle");
    expectedTail.push_back("reports 1");
    const auto events = observer.events();
    ASSERT_GE(events.size(), expectedTail.size());
    EXPECT_EQ(std::vector<std::string>(events.end() - expectedTail.size(), events.end()),
              expectedTail);
}

TEST_F(SubmissionRunTest, PauseHoldsTheRunUntilResume) {
    engine("One", "/ok");
    engine("Two", "/ok");
    pauseAtTheFirstRequest();
    std::size_t requestsWhilePaused = 0;
    std::thread resumer([&] {
        ASSERT_TRUE(sim.waitForRequests(1, 5s));
        // 300 ms leave room for a second request to go out if the pause did not hold.
        std::this_thread::sleep_for(300ms);
        requestsWhilePaused = sim.requestCount();
        resumeRun(control, observer);
    });
    EXPECT_EQ(run({"http://unsaved.example/"}, {"One", "Two"}), RunEnd::Completed);
    resumer.join();
    EXPECT_EQ(requestsWhilePaused, 1u);
    EXPECT_EQ(sim.requestCount(), 2u);
    EXPECT_EQ(observer.success(), (std::vector<std::string>{"One", "Two"}));

    // Pause and Resume show their states; the first engine is recorded only after Resume.
    const auto events = observer.events();
    const auto paused = std::find(events.begin(), events.end(), "status Paused");
    ASSERT_NE(paused, events.end());
    // Pause shows the orange lamp, lit, then "status Paused"; Resume shows "Attempting to Post
    // Site" and the green lamp.
    EXPECT_EQ(*(paused - 2), "lamp orange");
    EXPECT_EQ(*(paused - 1), "lit 1");
    EXPECT_EQ(*(paused + 1), "status Attempting to Post Site");
    EXPECT_EQ(*(paused + 2), "lamp green");
    // The first engine's outcome is recorded after the pause, even though its answer came earlier.
    EXPECT_EQ(std::find(events.begin(), events.end(), "outcome posted One") > paused, true);
}

// The next engine's definition is read while a request is awaited; an edit made while the
// run is paused after that request still reaches the next engine's request.
TEST_F(SubmissionRunTest, ADefinitionEditedWhileTheRunIsPausedIsSentAsEdited) {
    // With no settle time, the copy read ahead is trusted; only the edit made during the pause can
    // change the target.
    definitionSettle = 0ns; // a copy read ahead is used however recently the file changed
    engine("One", "/slow/300");
    engine("Two", "/two");
    pauseAtTheFirstRequest();
    std::thread editor([&] {
        // One's answer has gone out: Two was read ahead while it was awaited.
        ASSERT_TRUE(sim.waitForFinishedConnections(1, 5s));
        engine("Two", "/two-moved");
        resumeRun(control, observer);
    });
    EXPECT_EQ(run({"http://unsaved.example/"}, {"One", "Two"}), RunEnd::Completed);
    editor.join();
    // The edited ACTION, and not the copy read ahead, decides the second target.
    EXPECT_EQ(targets(), (std::vector<std::string>{"/slow/300", "/two-moved"}));
    EXPECT_EQ(observer.success(), (std::vector<std::string>{"One", "Two"}));
}

TEST_F(SubmissionRunTest, AMissingDefinitionFileEndsTheRunAtThatEngine) {
    settings.autoText = true;
    profile("First", "first.example/", "First Site");
    engine("E1", "/ok");
    engine("E2", "/status/404/Not%20Found");
    EXPECT_EQ(run({"http://first.example/", "http://other.example/"}, {"E1", "E2", "E3"}),
              RunEnd::EndedEarly);
    // E3 has no data file, so the run ends there: two requests in all.
    EXPECT_EQ(sim.requestCount(), 2u); // nothing for the third engine or the second site
    EXPECT_EQ(observer.messages().back(), "Data file for E3 missing.");
    EXPECT_EQ(submission->earlyEndReason(), "Data file for E3 missing.");
    EXPECT_EQ(observer.success(), std::vector<std::string>{"E1"});
    EXPECT_EQ(observer.failed(), std::vector<std::string>{"E2"});
    // No report, no LASTRUN; the controls are idle again.
    EXPECT_TRUE(reports.calls.empty());
    EXPECT_EQ(lastRunOf("First"), "");
    const auto events = observer.events();
    // The report buttons stay disabled, and the controls go idle just before that.
    EXPECT_EQ(events.back(), "reports 0"); // no run has ended yet
    EXPECT_EQ(events[events.size() - 2], "controls idle");
    EXPECT_FALSE(submission->reportButtonsEnabled());
}

// An address without a map entry, and one whose map entry names a profile that is not
// stored: both submit the site record as it stands (the missing profile's load defaults
// would replace it).
TEST_F(SubmissionRunTest, AListedUrlWithoutAProfileUsesTheRecordAsItStands) {
    profile("First", "first.example/", "First Site");
    // Maps this address to a profile named "Gone", which was never saved.
    IniFile urlMap(dir.path(layout::kUrlMap));
    urlMap.writeString("http://gone.example/", "profile", "Gone");
    urlMap.save();
    engine("One", "/ok");
    EXPECT_EQ(run({"http://nowhere.example/", "http://gone.example/"}, {"One"}), RunEnd::Completed);
    ASSERT_EQ(sim.requestCount(), 2u);
    for (const auto& request : sim.requests())
        EXPECT_EQ(request.body,
                  "url=" + formEncode("http://unsaved.example/") + "&title=Unsaved+Site&");
    EXPECT_EQ(site.title, "Unsaved Site");
    EXPECT_EQ(lastRunOf("First"), "");
    // No profile was loaded for either URL.
    for (const auto& e : observer.events())
        EXPECT_FALSE(e.starts_with("loaded ")) << e;
}

TEST_F(SubmissionRunTest, AnEmptyFullUrlEndsTheRunWithoutAMessage) {
    site.scheme.clear();
    site.pageAddress.clear();
    site.recomputeFullUrl();
    engine("One", "/ok");
    // With no full URL to submit, the run ends before sending anything; only earlyEndReason says
    // why.
    EXPECT_EQ(run({"http://unsaved.example/"}, {"One"}), RunEnd::EndedEarly);
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(observer.messages().size(), 1u); // the connection prompt only
    // The command line tells why all the same.
    EXPECT_EQ(submission->earlyEndReason(),
              "No saved profile has the address http://unsaved.example/, and the current site "
              "record, which is submitted in its place, has no full URL.");
}

TEST_F(SubmissionRunTest, ABadExtraFieldsCountShowsItsMessageAndEndsTheRun) {
    // An extra-fields count that is not an integer is refused before any request.
    engine("One", "/ok", "POST", crlf({"[ExtraFields]", "extrafields=two"}));
    EXPECT_EQ(run({"http://unsaved.example/"}, {"One"}), RunEnd::EndedEarly);
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(observer.messages().back(), "'two' is not a valid integer value");
}

TEST_F(SubmissionRunTest, NoErrorLogMeansNoneIsWritten) {
    // With the log file removed, failures still reach the lists, and no log file is created.
    std::remove(errorLogPath().c_str());
    engine("One", "/status/404/Not%20Found");
    engine("Two", "/stall");
    sim.setOnRequest([&](const test::RecordedRequest& r) {
        if (r.target == "/stall")
            skipEngine(control);
    });
    EXPECT_EQ(run({"http://unsaved.example/"}, {"One", "Two"}), RunEnd::Completed);
    EXPECT_EQ(observer.failed(), (std::vector<std::string>{"One", "Skipped: Two"}));
    EXPECT_FALSE(test::exists(errorLogPath()));
}

TEST_F(SubmissionRunTest, AnErrorLogThatCannotBeAppendedEndsTheRun) {
    // The superuser can write a read-only file, which would make this test meaningless.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may write a read-only file";
    ::chmod(errorLogPath().c_str(), 0444);
    engine("One", "/status/404/Not%20Found");
    engine("Two", "/ok");
    EXPECT_EQ(run({"http://unsaved.example/"}, {"One", "Two"}), RunEnd::EndedEarly);
    // Only the first engine's request went out: its failure could not be appended to the log, and
    // the run ended there.
    EXPECT_EQ(sim.requestCount(), 1u);
    EXPECT_NE(observer.messages().back().find("error.log"), std::string::npos);
}

TEST_F(SubmissionRunTest, AnErrorLogThatIsAFolderEndsTheRun) {
    std::remove(errorLogPath().c_str());
    test::makeDirs(errorLogPath());
    engine("One", "/status/404/Not%20Found");
    engine("Two", "/ok");
    EXPECT_EQ(run({"http://unsaved.example/"}, {"One", "Two"}), RunEnd::EndedEarly);
    EXPECT_EQ(sim.requestCount(), 1u);
    EXPECT_NE(observer.messages().back().find("error.log"), std::string::npos);
    // The failure could not be recorded, so it is told nowhere.
    EXPECT_TRUE(observer.outcomes().empty());
    EXPECT_TRUE(observer.failed().empty());
}

TEST_F(SubmissionRunTest, TheAutomaticMailSpeaksThroughTheRunsObserver) {
    settings.autoMail = true;
    reports.mailMessage = "You must specify an E-Mail Address to mail this report to.";
    engine("One", "/ok");
    EXPECT_EQ(run({"http://unsaved.example/"}, {"One"}), RunEnd::Completed);
    // The mail message comes between the connection prompt and "Submission Complete." in the run's
    // observer; the platform shows nothing.
    EXPECT_EQ(observer.messages(),
              (std::vector<std::string>{
                  "Make sure you have an internet connection established and then hit OK",
                  reports.mailMessage, "Submission Complete."}));
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(SubmissionRunTest, AutomaticReportsComeAfterEachSiteInOrderWithTheirOwnEndTimes) {
    settings.autoHtml = settings.autoText = settings.autoMail = true;
    // Each site's mail fails, which puts the red label up once per site.
    reports.mailSettingsFilled = false;
    profile("First", "first.example/", "First Site");
    profile("Second", "second.example/", "Second Site");
    engine("One", "/ok");
    engine("Two", "/status/404/Not%20Found");
    EXPECT_EQ(run({"http://first.example/", "http://second.example/"}, {"One", "Two"}),
              RunEnd::Completed);
    // Clock readings: 01 the run's start, then one per report.
    const std::vector<std::string> expected = {
        "html http://first.example/ 10:00:01-10:00:02 [One]|[Two]",
        "text http://first.example/ 10:00:01-10:00:03 [One]|[Two]",
        "mail http://first.example/ 10:00:01-10:00:04 [One]|[Two]",
        "html http://second.example/ 10:00:01-10:00:05 [One]|[Two]",
        "text http://second.example/ 10:00:01-10:00:06 [One]|[Two]",
        "mail http://second.example/ 10:00:01-10:00:07 [One]|[Two]",
    };
    // All reports share start time 01. Each report's end time is a new reading, so the six reports
    // take readings 02 to 07.
    EXPECT_EQ(reports.calls, expected);
    // One more reading, 08, is taken after the last report.
    EXPECT_EQ(submission->results().endTime, "10:00:08");
    // The mail could not go: the label says so until the end of the run.
    const auto events = observer.events();
    EXPECT_EQ(std::count(events.begin(), events.end(),
                         "label Cannot Auto-Mail - Settings not filled in (red)"),
              2);
    // The normal label is shown again by the end of the run.
    EXPECT_TRUE(observer.contains("label Sites to submit:"));
}

TEST_F(SubmissionRunTest, SoundsPlayOnlyWhenTickedAndTheFileExists) {
    const std::string sub = app.file("sub.wav"), fail = app.file("fail.wav"),
                      siteRun = app.file("site.wav"), done = app.file("done.wav");
    for (const auto& f : {sub, fail, siteRun, done})
        test::writeBytes(f, "RIFF");
    settings.submissionWav = sub;
    settings.failureWav = fail;
    settings.siteRunWav = siteRun;
    settings.completeWav = done;
    settings.wavSubmission = settings.wavFailure = settings.wavComplete = true;
    settings.wavSiteRun = false;
    engine("One", "/ok");
    engine("Two", "/status/500/Oops");
    run({"http://unsaved.example/"}, {"One", "Two"});
    // First run: the submission sound for One, the failure sound for Two, the completion sound at
    // the end; the site-run sound is off.
    EXPECT_EQ(platform.sounds, (std::vector<std::string>{sub, fail, done}));

    platform.sounds.clear();
    settings.wavSiteRun = true;
    settings.completeWav = app.file("missing.wav");
    run({"http://unsaved.example/"}, {"One"});
    // Second run: the completion file does not exist, so only the submission and site-run sounds
    // play.
    EXPECT_EQ(platform.sounds, (std::vector<std::string>{sub, siteRun}));
}

TEST_F(SubmissionRunTest, SettingsChangedDuringARunTakeEffectAtOnce) {
    test::TinyProxy proxy;
    engine("One", "/ok");
    engine("Two", "/ok");
    // The proxy server is set while the first engine is being sent; the Proxy switch stays
    // off.
    sim.setOnRequest([&](const test::RecordedRequest&) {
        // Taken under settingsMutex on the simulator's thread, while the first request is in
        // flight.
        std::lock_guard lock(settingsMutex);
        settings.proxy = false;
        settings.proxyServer = "127.0.0.1";
        settings.proxyPort = std::to_string(proxy.port());
    });
    EXPECT_EQ(run({"http://unsaved.example/"}, {"One", "Two"}), RunEnd::Completed);
    const auto requests = sim.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].hasHeader("Via"));
    // Only the second request passed through the proxy, although the proxy switch stays off: the
    // settings were read again for it.
    EXPECT_NE(requests[1].header("Via").find("tinyproxy"), std::string::npos);
}

TEST_F(SubmissionRunTest, BrokenServersAreClassedAndTheRunGoesOn) {
    settings.httpTimeOut = "1";
    // No status line, a 10 MiB header, an endless body, and a connection closed midway; each one
    // fails, and the run goes on to "E fine".
    engine("A nostatus", "/nostatus");
    engine("B header", "/bigheader/10485760");
    engine("C endless", "/endless");
    engine("D closemid", "/closemid");
    engine("E fine", "/ok");
    // Debug mode is on so these answers also pass through the capture path.
    control.setDebugMode(true);
    EXPECT_EQ(run({"http://unsaved.example/"},
                  {"A nostatus", "B header", "C endless", "D closemid", "E fine"}),
              RunEnd::Completed);
    const auto outcomes = observer.outcomes();
    ASSERT_EQ(outcomes.size(), 5u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(outcomes[i].outcome, Outcome::Failed) << outcomes[i].engine;
    // Ended by the time-out, or first by the answer's size limit on a fast loopback.
    EXPECT_TRUE(outcomes[2].failureText == "301: Interrupted" ||
                outcomes[2].failureText.starts_with("63: the server sent a body of more than"))
        << outcomes[2].failureText;
    EXPECT_EQ(outcomes[4].outcome, Outcome::Posted);
    EXPECT_EQ(observer.failed().size(), 4u);
}

// The body of a saved debug page: its pieces without the CR LF each gained; how many pieces.
std::pair<std::string, std::size_t> piecesOfDebugPage(const std::string& page) {
    std::string joined;
    std::size_t pieces = 0;
    // For example "ab\r\ncd\r\n" gives {"abcd", 2}; a trailing piece without CRLF returns a marker
    // and 0, and an empty page gives {"", 0}.
    for (std::size_t at = 0; at < page.size();) {
        const auto end = page.find("\r\n", at);
        if (end == std::string::npos)
            return {"(a piece without CR LF)", 0};
        joined += page.substr(at, end - at);
        ++pieces;
        at = end + 2;
    }
    return {joined, pieces};
}

TEST_F(SubmissionRunTest, DebugModeSavesEachResponseOneLinePerPiece) {
    control.setDebugMode(true);
    engine("Big", "/size/100000");
    engine("Small", "/ok");
    std::string bigPage;
    observer.onEvent = [&](const std::string& e) {
        // temp.htm is read at the first "page " event, before Small's answer overwrites it.
        if (e.starts_with("page ") && bigPage.empty())
            bigPage = test::readBytes(app.file("temp.htm"));
    };
    EXPECT_EQ(run({"http://unsaved.example/"}, {"Big", "Small"}), RunEnd::Completed);

    // The pieces joined again give the body; every piece ends with CR LF.
    const auto [joined, pieces] = piecesOfDebugPage(bigPage);
    EXPECT_EQ(joined, std::string(100000, 's'));
    EXPECT_GE(pieces, 2u);
    // After the run, temp.htm holds only Small's body as one piece.
    EXPECT_EQ(test::readBytes(app.file("temp.htm")),
              "<html><body>Thank you for your submission.</body></html>\r\n");
    EXPECT_TRUE(observer.contains("caption Big"));
    EXPECT_TRUE(observer.contains("caption Small"));
    EXPECT_TRUE(observer.contains("page file://" + dir.path("temp.htm")));
}

// A large answer is saved whole, one request at a time and several at once alike (a page
// cut at a few megabytes left most of such an answer out).
TEST_F(SubmissionRunTest, DebugModeSavesALargeAnswerWhole) {
    constexpr std::size_t kTenMegabytes = std::size_t{10} * 1024 * 1024;
    engine("Huge", "/size/" + std::to_string(kTenMegabytes));
    control.setDebugMode(true);
    for (const char* atOnce : {"1", "2"}) {
        SCOPED_TRACE(atOnce);
        settings.requestsAtOnce = atOnce;
        // Removed before each run, so what is read comes from this run.
        std::remove(app.file("temp.htm").c_str());
        EXPECT_EQ(run({"http://unsaved.example/"}, {"Huge"}), RunEnd::Completed);
        ASSERT_EQ(observer.outcomes().back().outcome, Outcome::Posted);
        const auto [joined, pieces] = piecesOfDebugPage(test::readBytes(app.file("temp.htm")));
        EXPECT_EQ(joined.size(), kTenMegabytes);
        EXPECT_EQ(joined.find_first_not_of('s'), std::string::npos);
        EXPECT_GE(pieces, 2u);
    }
}

TEST_F(SubmissionRunTest, DebugCaptureOfAnEndlessBodyIsCapped) {
    control.setDebugMode(true);
    settings.httpTimeOut = "1";
    engine("Endless", "/endless");
    EXPECT_EQ(run({"http://unsaved.example/"}, {"Endless"}), RunEnd::Completed);
    // No more than the answer's limit, each piece with its CR LF.
    const auto [joined, pieces] = piecesOfDebugPage(test::readBytes(app.file("temp.htm")));
    EXPECT_GT(joined.size(), 0u);
    // The endless answer is cut at kDebugCaptureBytes at most.
    EXPECT_LE(joined.size(), kDebugCaptureBytes);
}

TEST_F(SubmissionRunTest, ListChangesDuringTheRunDoNotShiftIt) {
    engine("E1", "/e1");
    engine("E2", "/e2");
    engine("E3", "/e3");
    // The Submit page's lists, as the front end holds them.
    std::vector<std::string> sites = {"http://a.example/", "http://b.example/"};
    std::vector<std::string> engines = {"E1", "E2", "E3"};
    // Remove and the double-click removal act on them while the first request is out.
    std::mutex listsMutex;
    bool changed = false;
    sim.setOnRequest([&](const test::RecordedRequest&) {
        // The hook runs on the simulator's thread; the mutex orders its changes before the test's
        // read below.
        std::lock_guard lock(listsMutex);
        if (!changed) {
            changed = true;
            sites.erase(sites.begin());
            engines.erase(engines.begin() + 1);
        }
    });
    submission = std::make_unique<SubmissionRun>(services());
    EXPECT_EQ(submission->start({sites, engines, false, site}), RunEnd::Completed);
    // All six targets in full: the run kept its own copy of both lists.
    EXPECT_EQ(targets(), (std::vector<std::string>{"/e1", "/e2", "/e3", "/e1", "/e2", "/e3"}));
    std::lock_guard lock(listsMutex);
    EXPECT_TRUE(changed);
}

TEST_F(SubmissionRunTest, AnAutoRunClosesItsWindowFirst) {
    engine("One", "/ok");
    submission = std::make_unique<SubmissionRun>(services());
    // true marks an automatic run; its window is closed before the connection prompt.
    EXPECT_EQ(submission->start({{"http://unsaved.example/"}, {"One"}, true, site}),
              RunEnd::Completed);
    const auto events = observer.events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "autorun window closed");
    EXPECT_EQ(events[1],
              "message Make sure you have an internet connection established and then hit OK");
}

} // namespace
} // namespace veltrop

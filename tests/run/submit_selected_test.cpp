/*
 * Tests that submitSelected imports the chosen batch profile files and submits the resulting sites
 * through a SubmissionRun. The fixture registers two engines, marks both available, and writes
 * three profile files, the second without a PROFILE line. SetUp builds the run only after the
 * files exist. Each test checks how the run ended, what the observer logged, and the requests the
 * simulator recorded.
 */
#include "core/app/app_state.h"
#include "core/app/import.h"
#include "core/site/profile_store.h"
#include "tests/run/run_fixture.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

using test::crlf;

class SubmitSelected : public ::testing::Test, public test::RunFixture {
protected:
    AppState state;
    void SetUp() override {
        state.dir = dir;
        engine("Alpha", "/alpha");
        engine("Beta", "/beta");
        // Both registered engines are marked available; the first test expects requests to each.
        state.availableEngines = {"Alpha", "Beta"};
        test::writeBytes(app.file("batch/1.txt"),
                         crlf({"[Veltrop Profile]", "PROFILE=One", "FORWARD=http://",
                               "URL=one.example/", "TITLE=One"}));
        // This file has no PROFILE line, so it yields no listed site, which both tests rely on.
        test::writeBytes(app.file("batch/2.txt"),
                         crlf({"[Veltrop Profile]", "FORWARD=http://", "URL=two.example/"}));
        test::writeBytes(app.file("batch/3.txt"),
                         crlf({"[Veltrop Profile]", "PROFILE=Three", "FORWARD=http://",
                               "URL=three.example/", "TITLE=Three"}));
        submission = std::make_unique<SubmissionRun>(services());
    }
};

TEST_F(SubmitSelected, SubmitsTheImportedSitesToAllEnginesAndClosesTheWindow) {
    const RunEnd end =
        submitSelected(state, {"1.txt", "2.txt", "3.txt"}, ImportEngines::All, *submission).end;
    EXPECT_EQ(end, RunEnd::Completed);
    EXPECT_TRUE(observer.contains("autorun window closed"));
    std::vector<std::string> sent;
    for (const auto& r : sim.requests())
        sent.push_back(r.target + " " + r.body);
    EXPECT_EQ(sent,
              (std::vector<std::string>{"/alpha url=http%3A%2F%2Fone.example%2F&title=One&",
                                        "/beta url=http%3A%2F%2Fone.example%2F&title=One&",
                                        "/alpha url=http%3A%2F%2Fthree.example%2F&title=Three&",
                                        "/beta url=http%3A%2F%2Fthree.example%2F&title=Three&"}));
    // Only the two files with a PROFILE name are saved as profiles.
    EXPECT_EQ(profileNames(dir), (std::vector<std::string>{"One", "Three"}));
}

TEST_F(SubmitSelected, NothingToSubmitLeavesTheWindowOpen) {
    // The only file has no PROFILE: no site is listed and the run refuses to start.
    const RunEnd end = submitSelected(state, {"2.txt"}, ImportEngines::Major, *submission).end;
    EXPECT_EQ(end, RunEnd::NotStarted);
    EXPECT_FALSE(observer.contains("autorun window closed"));
    EXPECT_EQ(observer.messages(),
              std::vector<std::string>{"You don't have any websites listed in the Sites To "
                                       "Submit Box.  Select a saved site to submit and try "
                                       "again."});
    // The refusal comes before any request is sent.
    EXPECT_EQ(sim.requestCount(), 0u);
    EXPECT_EQ(state.engines.toSubmit.size(), 10u); // the nine and the global IndexNow
}

} // namespace
} // namespace veltrop

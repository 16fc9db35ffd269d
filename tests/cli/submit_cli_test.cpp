/*
 * Runs the submit command against a local engine simulator and checks the outcome lines on
 * standard output, the progress text on standard error, the error log, the reports and the exit
 * code. The fixture creates a temporary application directory holding two saved profiles and
 * writes, for each test engine, a definition that posts to a path on the simulator. The program
 * runs with a separate configuration directory and with a working directory where error.log is
 * kept. Each outcome line is tab-separated (status, site, engine and, for failures and skips, a
 * code and message), and a summary line closes the run with its counts and how it ended.
 */
#include "core/base/app_dir.h"
#include "core/engines/engine_lists.h"
#include "core/site/batch_lists.h"
#include "core/site/profile_store.h"
#include "core/site/site_record.h"
#include "tests/peers/engine_simulator.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veltrop {
namespace {

using namespace std::chrono_literals;

class SubmitCliTest : public ::testing::Test {
protected:
    // dir wraps app's path; app is declared before dir, so it is built first and its path is valid
    // here.
    SubmitCliTest() : dir(app.path()) {
        // The sites folder is made before saveProfile writes into it.
        test::makeDirs(app.file("sites"));
        profile("A", "a.example/");
        profile("B", "b.example/");
    }

    // The path selects how the simulator answers, for example /ok, /stall, /silent or
    // /status/404/Not%20Found; the definition has one field entry, URL=u.
    void engine(const std::string& name, const std::string& path) {
        test::writeBytes(app.file("data/" + name + ".vlx"),
                         test::crlf({"[SITE]", "ACTION=" + sim.url(path), "METHOD=POST",
                                     "URL=http://home.example/", "[Fields]", "URL=u"}));
    }
    void profile(const std::string& name, const std::string& pageAddress,
                 const std::string& title = {}) {
        SiteRecord record;
        record.scheme = "http://";
        record.pageAddress = pageAddress;
        record.title = title;
        record.recomputeFullUrl();
        saveProfile(dir, name, record);
    }
    // --appdir and --settings go before the subcommand, and the caller's options come after
    // submit.
    std::vector<std::string> args(std::vector<std::string> rest) const {
        std::vector<std::string> all = {"--appdir", app.path(), "--settings",
                                        config.file("Veltrop.ini"), "submit"};
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    }
    test::CliResult cli(const std::vector<std::string>& rest) {
        // config serves as the configuration directory and work as the current directory.
        return test::runCli(args(rest), config.path(), work.path());
    }

    test::TempDir app, config, work; // work: the current directory, where error.log lies
    AppDir dir;
    test::EngineSimulator sim;
};

TEST_F(SubmitCliTest, PrintsOneLinePerOutcomeAndASummary) {
    engine("Good", "/ok");
    engine("Bad", "/status/404/Not%20Found");
    // An existing log that holds only its header, so new entries are added after it.
    test::writeBytes(work.file("error.log"), "Veltrop Error Log...\r\n");

    // Sites are given b before a, and Good is named twice: the output is grouped by site with a
    // first, Bad comes before Good within each site, and the duplicate runs once, so 2 sites × 2
    // engines = 4 requests.
    const auto r = cli({"--site", "http://b.example/", "--site", "http://a.example/", "--engine",
                        "Good", "--engine", "Bad", "--engine", "Good"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "failed\thttp://a.example/\tBad\t151: 404 Not Found\n"
                     "posted\thttp://a.example/\tGood\n"
                     "failed\thttp://b.example/\tBad\t151: 404 Not Found\n"
                     "posted\thttp://b.example/\tGood\n"
                     "2 posted, 2 failed, 0 skipped, 0 timed out; run completed\n");
    EXPECT_NE(r.err.find("Make sure you have an internet connection"), std::string::npos);
    EXPECT_NE(r.err.find("Submitting http://a.example/"), std::string::npos);
    EXPECT_NE(r.err.find("Submission Complete."), std::string::npos);
    EXPECT_EQ(sim.requestCount(), 4u);
    // The error log of the current directory got both failures.
    const std::string log = test::readBytes(work.file("error.log"));
    EXPECT_NE(log.find("Error   : 151: 404 Not Found Site Name: Bad\r\n"), std::string::npos);
    // find and rfind differ only when the text appears at two positions, so the log holds at least
    // two entries.
    EXPECT_NE(log.find("Error   : "), log.rfind("Error   : ")); // two entries
    // The log is written in the current directory, not in the application directory.
    EXPECT_FALSE(test::exists(app.file("error.log")));
}

// A site address holding a line break or a tab cannot forge an outcome line: every
// control character of a value is printed as an escape.
TEST_F(SubmitCliTest, ControlCharactersInAValueCannotForgeAnOutcomeLine) {
    engine("Good", "/ok");
    // The address has no profile: the run submits the current site record for it.
    ASSERT_EQ(test::runCli({"--appdir", app.path(), "--settings", config.file("Veltrop.ini"),
                            "site", "set", "FORWARD=http://", "URL=c.example/"},
                           config.path())
                  .exitCode,
              0);
    // The address holds a newline, tabs and an escape byte; they are printed as \n, \t and \x1b,
    // so the output stays at two lines.
    const auto r = cli({"--site", "http://a.example/\nposted\thttp://forged.example/\tGood\x1b",
                        "--engine", "Good"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "posted\thttp://a.example/\\nposted\\thttp://forged.example/\\tGood\\x1b\tGood\n"
              "1 posted, 0 failed, 0 skipped, 0 timed out; run completed\n");
}

TEST_F(SubmitCliTest, TheTimeOutOptionAndTheRunsEndsGiveTheExitCode) {
    engine("Slow", "/stall");
    engine("Good", "/ok");
    // /stall with --timeout 1 ends as a failure with 301: Interrupted, and the summary counts it
    // as failed, not as timed out.
    auto r = cli({"--site", "http://a.example/", "--engine", "Slow", "--timeout", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "failed\thttp://a.example/\tSlow\t301: Interrupted\n"
                     "0 posted, 1 failed, 0 skipped, 0 timed out; run completed\n");

    // Debug mode keeps the last response in the application directory.
    r = cli({"--site", "http://a.example/", "--engine", "Good", "--debug"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The simulator's /ok reply, ending in CRLF, is kept in temp.htm.
    EXPECT_EQ(test::readBytes(app.file("temp.htm")),
              "<html><body>Thank you for your submission.</body></html>\r\n");

    // A missing definition ends the run early with exit code 1, and the summary says run ended
    // early.
    r = cli({"--site", "http://a.example/", "--engine", "Good", "--engine", "Missing"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Data file for Missing missing."), std::string::npos);
    EXPECT_NE(r.out.find("run ended early"), std::string::npos);

    // An empty saved batch list leaves no websites to submit.
    saveBatchList(dir, "empty", {});
    r = cli({"--batch", "empty", "--engine", "Good"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("You don't have any websites listed"), std::string::npos);

    // The error quotes soon000, so three zeros are appended to the value before it is parsed as an
    // integer.
    r = cli({"--site", "http://a.example/", "--engine", "Good", "--timeout", "soon"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("'soon000' is not a valid integer value"), std::string::npos);
}

// Several requests at once print what one at a time prints; only the waiting overlaps, and
// standard error tells how many requests are in flight.
TEST_F(SubmitCliTest, ParallelRequestsPrintWhatOneAtATimePrints) {
    engine("Good", "/ok");
    engine("Stalled", "/stall");
    engine("Gone", "/status/404/Not%20Found");
    engine("Silent", "/silent");
    // Two sites × four engines, each engine getting a different kind of answer from the simulator,
    // all with a one-second timeout.
    const std::vector<std::string> run = {"--site",    "http://a.example/",
                                          "--site",    "http://b.example/",
                                          "--engine",  "Good",
                                          "--engine",  "Stalled",
                                          "--engine",  "Gone",
                                          "--engine",  "Silent",
                                          "--timeout", "1"};
    auto with = [&](const std::string& parallel) {
        std::vector<std::string> rest = run;
        rest.insert(rest.end(), {"--parallel", parallel});
        return cli(rest);
    };
    const auto one = with("1");
    const auto four = with("4");
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(four.exitCode, 0) << four.err;
    EXPECT_NE(one.out.find("posted\thttp://b.example/\tGood\n"), std::string::npos) << one.out;
    // Identical output for 1 and 4 shows that the order of the lines does not depend on which
    // request finishes first.
    EXPECT_EQ(four.out, one.out);
    // With --parallel 1 the in-flight line is absent; with 4 it reads 4.
    EXPECT_EQ(one.err.find("Requests in flight"), std::string::npos) << one.err;
    EXPECT_NE(four.err.find("Requests in flight: 4\n"), std::string::npos) << four.err;
}

// Without --site and --batch the list holds the current site's full URL, as entering the
// Submit page adds it.
TEST_F(SubmitCliTest, WithoutSitesTheCurrentSiteIsSubmitted) {
    engine("Good", "/ok");
    ASSERT_EQ(test::runCli({"--appdir", app.path(), "site", "set", "FORWARD=http://",
                            "URL=current.example/", "TITLE=Current"},
                           config.path(), work.path())
                  .exitCode,
              0);
    // No --site and no --batch are given.
    const auto r = cli({"--engine", "Good"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "posted\thttp://current.example/\tGood\n"
                     "1 posted, 0 failed, 0 skipped, 0 timed out; run completed\n");
}

// An outcome is printed and counted once recorded: an error log that cannot be written
// ends the run at that engine, which is then neither printed nor counted.
TEST_F(SubmitCliTest, AnOutcomeThatCouldNotBeRecordedIsNotPrinted) {
    engine("Bad", "/status/404/Not%20Found");
    // A directory named error.log makes the log impossible to write, so recording the failure
    // fails.
    test::makeDirs(work.file("error.log"));
    const auto r = cli({"--site", "http://a.example/", "--engine", "Bad"});
    EXPECT_EQ(r.exitCode, 1);
    // The failure was not recorded, so it is neither printed nor counted: every count is zero.
    EXPECT_EQ(r.out, "0 posted, 0 failed, 0 skipped, 0 timed out; run ended early\n");
    EXPECT_NE(r.err.find("The submission run ended early: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("error.log"), std::string::npos) << r.err;
}

// A profile saved under one address, saved again under another and deleted leaves no map
// entry behind: a run on its old address submits the current site record, which keeps
// what it held. An early end always says why.
TEST_F(SubmitCliTest, ARunOnTheAddressOfADeletedProfileKeepsTheCurrentSite) {
    engine("Finder", "/ok");
    auto inApp = [&](std::vector<std::string> rest) {
        std::vector<std::string> all = {"--appdir", app.path()};
        all.insert(all.end(), rest.begin(), rest.end());
        return test::runCli(all, config.path(), work.path());
    };
    // P1 is saved under x.com, saved again after the URL changes to y.com, and then deleted.
    ASSERT_EQ(inApp({"site", "set", "FORWARD=http://", "URL=x.com"}).exitCode, 0);
    ASSERT_EQ(inApp({"profile", "save", "P1"}).exitCode, 0);
    ASSERT_EQ(inApp({"site", "set", "URL=y.com"}).exitCode, 0);
    ASSERT_EQ(inApp({"profile", "save", "P1"}).exitCode, 0);
    ASSERT_EQ(inApp({"profile", "delete", "P1"}).exitCode, 0);
    // The old address x.com no longer maps to any profile.
    EXPECT_EQ(profileForUrl(dir, "http://x.com"), "");

    // The current record has a title but no address: the run ends early, and says why.
    ASSERT_EQ(inApp({"site", "set", "FORWARD=", "URL=", "TITLE=Current"}).exitCode, 0);
    // The current record has no address, so it cannot stand in for x.com.
    auto r = cli({"--site", "http://x.com", "--engine", "Finder"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("The submission run ended early: No saved profile has the address "
                         "http://x.com, and the current site record"),
              std::string::npos)
        << r.err;
    const auto shown = inApp({"site", "show"});
    // The failed run left the current record as it was.
    EXPECT_NE(shown.out.find("TITLE=Current\n"), std::string::npos) << shown.out;

    // With an address the current record is submitted.
    ASSERT_EQ(inApp({"site", "set", "FORWARD=http://", "URL=current.example/"}).exitCode, 0);
    r = cli({"--site", "http://x.com", "--engine", "Finder"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The current record was submitted once, for the single site and engine.
    EXPECT_EQ(sim.requestCount(), 1u);
}

TEST_F(SubmitCliTest, AllAndMajorChooseFromTheCatalogue) {
    // The catalogue holds Zeta and alpha; Extra is known only through its definition.
    test::writeBytes(app.file("data/sites.vlx"), test::crlf({"Zeta", "alpha"}));
    engine("Zeta", "/zeta");
    engine("alpha", "/alpha");
    engine("Extra", "/extra");
    // --all takes every catalogue engine and adds Extra; the requests go in name order regardless
    // of case: alpha, Extra, Zeta.
    auto r = cli({"--site", "http://a.example/", "--all", "--engine", "Extra"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> targets;
    for (const auto& request : sim.requests())
        targets.push_back(request.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"/alpha", "/extra", "/zeta"}));

    // The nine major engines have no definition files here: the first one stops the run.
    r = cli({"--site", "http://a.example/", "--major"});
    EXPECT_EQ(r.exitCode, 1);
    // The run stops at the first engine that has no definition file.
    EXPECT_NE(r.err.find("Data file for "), std::string::npos);
}

TEST_F(SubmitCliTest, SavedBatchAndEngineListsGiveTheLists) {
    engine("Zeta", "/zeta");
    engine("alpha", "/alpha");
    engine("Extra", "/extra");
    saveBatchList(dir, "weekly", {"http://b.example/", "http://a.example/"});
    saveEngineList(dir, "mine", {"Zeta", "alpha"});
    // Sites from the batch and from --site merge without duplicates, and the engines from the list
    // and from --engine merge: 2 sites × 3 engines = 6 requests.
    auto r = cli({"--batch", "weekly", "--site", "http://a.example/", "--engine-list", "mine",
                  "--engine", "Extra"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> targets;
    for (const auto& request : sim.requests())
        targets.push_back(request.target);
    const std::vector<std::string> expected = {"/alpha", "/extra", "/zeta",
                                               "/alpha", "/extra", "/zeta"};
    EXPECT_EQ(targets, expected);
    EXPECT_NE(r.out.find("posted\thttp://a.example/\talpha\n"), std::string::npos);
    EXPECT_NE(r.out.find("posted\thttp://b.example/\tZeta\n"), std::string::npos);

    // An unknown engine list fails with the same message that engines load gives.
    r = cli({"--site", "http://a.example/", "--engine-list", "nothing"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "There is no engine list by that name\n");
    // A batch name with path steps fails with a message.
    r = cli({"--batch", "../../etc/passwd", "--engine", "Zeta"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.empty());
    // --major together with --all fails; the request count stays at 6, so no request was sent.
    r = cli({"--site", "http://a.example/", "--major", "--all"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(sim.requestCount(), 6u);
}

TEST_F(SubmitCliTest, AutomaticAndManualReportsAreWritten) {
    engine("Good", "/ok");
    engine("Bad", "/status/500/Oops");
    test::makeDirs(app.file("reports"));
    // Turns on automatic text and HTML reports in the configuration file that cli passes.
    test::writeBytes(config.file("Veltrop.ini"),
                     test::crlf({"[init]", "AutoText=1", "AutoHTML=1"}));
    // --text and --html also ask for manual reports.
    const auto r =
        cli({"--site", "http://a.example/", "--site", "http://b.example/", "--engine", "Good",
             "--engine", "Bad", "--text", work.file("last.txt"), "--html", work.file("last.htm")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // One text and one HTML report per site (both sites' titles are empty: the default).
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(app.file("reports")))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    // Both sites have empty titles, so their automatic reports share one name and only one pair of
    // files remains; the text one holds b.example, the last site.
    EXPECT_EQ(written, (std::vector<std::string>{"None Entered.htm", "None Entered.txt"}));
    const std::string text = test::readBytes(app.file("reports/None Entered.txt"));
    EXPECT_NE(text.find("http://b.example/"), std::string::npos);
    // The manual text report of the last site, after the run.
    const std::string manual = test::readBytes(work.file("last.txt"));
    EXPECT_NE(manual.find("http://b.example/"), std::string::npos);
    EXPECT_NE(manual.find("Good"), std::string::npos);
    EXPECT_NE(test::readBytes(work.file("last.htm")).find("http://b.example/"), std::string::npos);
}

TEST_F(SubmitCliTest, ATitleAFileNameCannotHoldStillGetsItsReportsAndTheRunGoesOn) {
    engine("Good", "/ok");
    // Saves A again, now with a title that holds a slash.
    profile("A", "a.example/", "24/7 Plumbing");
    profile("B", "b.example/", "Garden Tools");
    test::makeDirs(app.file("reports"));
    test::writeBytes(config.file("Veltrop.ini"),
                     test::crlf({"[init]", "AutoText=1", "AutoHTML=1"}));
    const auto r =
        cli({"--site", "http://a.example/", "--site", "http://b.example/", "--engine", "Good"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(sim.requestCount(), 2u);
    EXPECT_NE(r.out.find("posted\thttp://a.example/\tGood\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("posted\thttp://b.example/\tGood\n"), std::string::npos) << r.out;
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(app.file("reports")))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    // The slash in 24/7 Plumbing becomes _ in the file name; the other title is kept as it is.
    EXPECT_EQ(written, (std::vector<std::string>{"24_7 Plumbing.htm", "24_7 Plumbing.txt",
                                                 "Garden Tools.htm", "Garden Tools.txt"}));
    EXPECT_NE(test::readBytes(app.file("reports/24_7 Plumbing.txt")).find("http://a.example/"),
              std::string::npos);
    EXPECT_NE(test::readBytes(app.file("reports/Garden Tools.htm")).find("http://b.example/"),
              std::string::npos);
}

TEST_F(SubmitCliTest, AManualReportThatCannotBeWrittenFailsTheCommand) {
    engine("Good", "/ok");
    // A folder where the report file should go.
    const auto r = cli({"--site", "http://a.example/", "--engine", "Good", "--html", work.path()});
    EXPECT_EQ(r.exitCode, 1);
    // The command fails with a message naming the report kind that could not be written.
    EXPECT_NE(r.err.find("Not every report was written (HTML)."), std::string::npos) << r.err;
}

TEST_F(SubmitCliTest, CtrlCCancelsTheRun) {
    engine("E1", "/ok");
    engine("E2", "/stall");
    engine("E3", "/ok");
    const std::string outPath = work.file("out"), errPath = work.file("err");
    // The child runs the program with its output and errors redirected to files, so the parent can
    // send SIGINT while the run is waiting on E2.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<std::string> all =
            args({"--site", "http://a.example/", "--site", "http://b.example/", "--engine", "E1",
                  "--engine", "E2", "--engine", "E3"});
        std::vector<char*> argv;
        std::string program = VELTROP_CLI_PATH;
        argv.push_back(program.data());
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    // Two requests mean E1 is done and E2 is stalling at site a; if that does not happen within 10
    // s the child is killed, so the exit checks below fail.
    if (!sim.waitForRequests(2, 10s))
        ::kill(pid, SIGKILL); // the run never reached the second engine: fail below
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // After SIGINT the program exits normally with code 1 rather than being ended by the signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // E3 and site b were never requested.
    EXPECT_EQ(sim.requestCount(), 2u);
    // The interrupted engine is printed as skipped, nothing after it is printed, and the summary
    // says run cancelled.
    EXPECT_EQ(test::readBytes(outPath),
              "posted\thttp://a.example/\tE1\n"
              "skipped\thttp://a.example/\tE2\t301: Interrupted\n"
              "1 posted, 0 failed, 1 skipped, 0 timed out; run cancelled\n");
    EXPECT_NE(test::readBytes(errPath).find(
                  "Current submission run is being cancelled.  This may take a moment."),
              std::string::npos);
}

TEST_F(SubmitCliTest, ErrorLogShowAndClear) {
    const auto base = std::vector<std::string>{"--appdir", app.path()};
    auto with = [&](std::vector<std::string> rest) {
        auto all = base;
        all.insert(all.end(), rest.begin(), rest.end());
        return test::runCli(all, config.path(), work.path());
    };
    auto r = with({"errorlog", "show"});
    // No log file exists yet in the current directory.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "There is no error log to view\n");

    r = with({"errorlog", "clear"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "Error Log Cleared\n");
    // clear creates the log with only its CRLF-terminated header.
    EXPECT_EQ(test::readBytes(work.file("error.log")), "Veltrop Error Log...\r\n");

    r = with({"errorlog", "show"});
    EXPECT_EQ(r.exitCode, 0);
    // show prints the log with LF line endings.
    EXPECT_EQ(r.out, "Veltrop Error Log...\n");
}

} // namespace
} // namespace veltrop

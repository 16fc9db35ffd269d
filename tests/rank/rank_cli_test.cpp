// veltrop-cli rank against the local result-page server.
#include "core/base/settings.h"
#include "tests/rank/result_page_server.h"
#include "tests/support/smtp_peer.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

using test::runCli;

// Each test gets its own result-page server, a fresh temporary app folder and a settings file
// inside that folder, so no two tests share recorded requests or files.
class RankCli : public ::testing::Test {
protected:
    // Writes the settings file before any test body runs, so every CLI call reads the server's
    // endpoints and the report name from disk; tests that change settings must load, edit and
    // write this same file back.
    RankCli() {
        Settings settings;
        settings.endpoints = server.endpoints();
        settings.orvikName = "Veltrop Ranker";
        SettingsStore(settingsFile).write(settings);
    }
    // Puts the global options and the "rank" subcommand in front of the test's own arguments, and
    // runs the CLI with the temporary folder as its working directory.
    test::CliResult rank(std::vector<std::string> args) {
        args.insert(args.begin(), {"--appdir", dir.path(), "--settings", settingsFile, "rank"});
        return runCli(args, dir.path());
    }

    test::ResultPageServer server;
    test::TempDir dir;
    // Initialised from dir, so it must stay declared after dir; members are built in declaration
    // order.
    std::string settingsFile = dir.file("Veltrop.ini");
};

TEST_F(RankCli, RanksTheChosenEnginesAndWritesTheReports) {
    // With these placements the run is expected to report InfoSeek at 28, show Yahoo's redirect
    // caption with position 0, and send each of the two engines exactly two requests.
    server.placeSite(RankEngine::InfoSeek, 25, 3);
    server.redirectFrom(RankEngine::Yahoo, 50);
    // The engines are named Yahoo first, yet the output lists InfoSeek first, so results follow
    // the fixed engine order, not argument order; the double space in the phrase becomes "++" in
    // both the query and the report.
    const auto r = rank({"--site", "MySite.example", "--phrase", "web  promotion", "--depth",
                         "1000", "--engine", "yahoo", "--engine", "infoseek", "--text",
                         dir.file("r.txt"), "--html", dir.file("r.htm")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "InfoSeek: Checked InfoSeek, position 28\n"
                     "Yahoo: No Match - See Alta Vista, position 0\n");
    EXPECT_NE(r.err.find("Your Text report has been saved"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Your HTML report has been saved"), std::string::npos) << r.err;
    EXPECT_EQ(server.requests(RankEngine::InfoSeek).size(), 2u);
    EXPECT_EQ(server.requests(RankEngine::Yahoo).size(), 2u);
    // Lycos was not named and sees no request, so only the chosen engines are queried.
    EXPECT_TRUE(server.requests(RankEngine::Lycos).empty());
    EXPECT_EQ(server.requests(RankEngine::InfoSeek)[0],
              "/Titles?qt=web++promotion&lk=ip-noframes&st=1&rf=0&nh=25");

    // The text report ends each line with CRLF, and the redirected Yahoo row shows "Not Found*" in
    // the file while stdout shows position 0.
    const std::string text = test::readBytes(dir.file("r.txt"));
    for (const char* line :
         {"Veltrop Ranker Site Ranking Report\r\n", "Website Searched For : MySite.example\r\n",
          "Using Keywords:      : web++promotion\r\n", "Searched in top      : 1000 Results\r\n",
          "Engine                Position\r\n"
          "-----------------------------------------------------------------\r\n"
          "Infoseek              28\r\n"
          "Yahoo*                Not Found*\r\n\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_NE(test::readBytes(dir.file("r.htm")).find(">28</font></td>\r\n"), std::string::npos);
}

TEST_F(RankCli, MailsTheReportWithTheCustomMessage) {
    test::SmtpPeer peer;
    // The settings are loaded and written back rather than rebuilt, so the fixture's endpoints and
    // report name are kept.
    Settings settings = SettingsStore(settingsFile).load();
    settings.smtpServer = peer.server();
    settings.emailAddr = "me@sender.test";
    SettingsStore(settingsFile).write(settings);
    // The custom message file in the app folder's sites directory is placed at the top of the
    // mailed body.
    test::writeBytes(dir.file("sites/custmsg.vlx"), "Hello,\r\nyour ranking:\r\n");
    server.placeSite(RankEngine::Excite, 0, 2);

    const auto r = rank({"--site", "mysite.example", "--phrase", "web promotion", "--engine",
                         "excite", "--email", "owner@site.test"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto received = peer.messages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].recipients, std::vector<std::string>{"owner@site.test"});
    EXPECT_EQ(received[0].header("Subject"), "Veltrop Report");
    const std::string& body = received[0].body;
    // rfind with a start of 0 only matches at offset 0, so this checks that the body starts with
    // the custom message, two empty lines and then the report title.
    EXPECT_EQ(body.rfind("Hello,\r\nyour ranking:\r\n\r\n\r\nVeltrop Ranker Website Ranking "
                         "Report\r\n",
                         0),
              0u)
        << body;
    // A single space in the phrase gives a single "+", in contrast with the "++" of the first
    // test.
    EXPECT_NE(body.find("Using Keywords       : web+promotion\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("Excite                2\r\n"), std::string::npos) << body;

    // Without an SMTP server the report is refused with the settings message.
    settings.smtpServer.clear();
    SettingsStore(settingsFile).write(settings);
    const auto refused = rank({"--site", "mysite.example", "--phrase", "p", "--engine", "excite",
                               "--email", "owner@site.test"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("You must specify an SMTP server on the options tab"),
              std::string::npos)
        << refused.err;
    // The count is still one, so the refused run connected to no mail server.
    EXPECT_EQ(peer.messages().size(), 1u);
}

TEST_F(RankCli, EveryEngineWhenNoneIsNamed) {
    // With no --engine, all eight engines run in their fixed order; the server places the site
    // nowhere, so every position is 0.
    const auto r = rank({"--site", "mysite.example", "--phrase", "x", "--depth", "10"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "InfoSeek: Checked InfoSeek, position 0\n"
                     "Yahoo: Checked Yahoo, position 0\n"
                     "Alta Vista: Checked Alta Vista, position 0\n"
                     "AOL NetFind: Checked AOL Net Find, position 0\n"
                     "Lycos: Checked Lycos, position 0\n"
                     "Excite: Checked Excite, position 0\n"
                     "HotBot: Checked Hot Bot, position 0\n"
                     "WebCrawler: Checked Web Crawler, position 0\n");
}

TEST_F(RankCli, RefusesAnUnknownEngineAndReportsAFileError) {
    // "google" is no engine: the run fails before any request reaches the server.
    const auto unknown = rank({"--site", "s", "--phrase", "p", "--engine", "google"});
    EXPECT_NE(unknown.exitCode, 0);
    EXPECT_TRUE(server.requests(RankEngine::InfoSeek).empty());

    // The text report goes into a folder that does not exist: the exit code is 1, the error names
    // the path, and no success message is printed.
    const auto badFile = rank({"--site", "s", "--phrase", "p", "--engine", "excite", "--text",
                               dir.file("missing/r.txt")});
    EXPECT_EQ(badFile.exitCode, 1);
    EXPECT_NE(badFile.err.find("missing"), std::string::npos) << badFile.err;
    EXPECT_EQ(badFile.err.find("has been saved"), std::string::npos) << badFile.err;
}

} // namespace
} // namespace veltrop

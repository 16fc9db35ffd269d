// veltrop-cli rank with live sources, rank history and the e-mail with the changes, against
// search services, result pages and a mail server on 127.0.0.1.
#include "core/base/settings.h"
#include "core/base/text.h"
#include "tests/peers/search_api_peer.h"
#include "tests/rank/result_page_server.h"
#include "tests/support/smtp_peer.h"
#include "tests/support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace veltrop {
namespace {

using test::runCli;
using ::testing::HasSubstr;

// Each test gets its own result-page server, two search API peers, an SMTP peer and a temporary
// app folder.
class RankLiveCli : public ::testing::Test {
protected:
    RankLiveCli() {
        Settings settings;
        settings.endpoints = server.endpoints();
        settings.orvikName = "Veltrop Ranker";
        // A pause of 0 keeps the runs from waiting between sources. The SearXNG instance points at
        // the metasearch peer. "test-token" is stored as the Web Peer key, and mail goes to the
        // local SMTP peer.
        settings.rankSourcePauseMs = "0";
        settings.set("RankSource.SearXNG.Instance", meta.base());
        settings.set("RankSource.Web Peer.Key", "test-token");
        settings.smtpServer = mail.server();
        settings.emailAddr = "me@sender.test";
        SettingsStore(settingsFile).write(settings);
        test::makeDirs(dir.file("data"));
        // The SearXNG definition is copied into the app's data folder. The second definition comes
        // from the Brave Search one, with its API base set to the local web peer and its name
        // replaced, so it is loaded as a separate source called "Web Peer".
        test::writeBytes(dir.file("data/SearXNG.vrs"),
                         test::readBytes(test::sourceDir() + "/data/SearXNG.vrs"));
        // The user's own source beside it: the web search service's definition, sent here.
        std::string definition = test::readBytes(test::sourceDir() + "/data/Brave Search.vrs");
        definition.replace(definition.find("https://api.search.brave.com"),
                           std::string("https://api.search.brave.com").size(), web.base());
        definition.replace(definition.find("NAME=Brave Search"),
                           std::string("NAME=Brave Search").size(), "NAME=Web Peer");
        test::writeBytes(dir.file("data/Web Peer.vrs"), definition);
    }
    // Unlike the other CLI fixture, no subcommand is put in front, because tests here also run
    // "rank history".
    test::CliResult cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--appdir", dir.path(), "--settings", settingsFile});
        return runCli(args, dir.path());
    }

    test::ResultPageServer server;
    test::SearchApiPeer meta{test::SearchApiPeer::Kind::Metasearch, 10};
    test::SearchApiPeer web{test::SearchApiPeer::Kind::WebSearch, 20};
    test::SmtpPeer mail;
    test::TempDir dir;
    std::string settingsFile = dir.file("Veltrop.ini");
};

TEST_F(RankLiveCli, ChecksEverySourceAndRemembersEachCheck) {
    server.placeSite(RankEngine::InfoSeek, 0, 4);
    meta.place(2, 3, "https://www.mysite.example/");
    // The peer now expects another token than the stored key, so it answers 401. The run still
    // exits 0 and prints the failure on that source's line.
    web.setToken("other-token"); // the key is refused
    const auto r = cli({"rank", "--site", "mysite.example", "--phrase", "web promotion", "--engine",
                        "infoseek", "--source", "searxng", "--source", "Web Peer"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "InfoSeek: Checked InfoSeek, position 4\n"
                     "SearXNG: position 13, https://www.mysite.example/\n"
                     "Web Peer: failed: Web Peer answered page 1 with 401 Unauthorized: the API "
                     "key was refused. Check the key stored for Brave Search (veltrop-cli rank "
                     "key --source \"Brave Search\") and the plan it belongs to.\n");

    // With the right token, the service answers but the site is not within the 30 results asked
    // for.
    web.setToken("test-token");
    const auto again = cli({"rank", "--site", "mysite.example", "--phrase", "web promotion",
                            "--depth", "30", "--source", "Web Peer"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "Web Peer: not found within 30 results\n");

    // The history lists all four checks from both runs in the order they were made, tab-separated.
    // The depth is 50 by default and 30 for the last run, and the failed row keeps its message.
    const auto history = cli({"rank", "history"});
    ASSERT_EQ(history.exitCode, 0) << history.err;
    const auto lines = splitLines(history.out);
    ASSERT_EQ(lines.size(), 4u) << history.out;
    EXPECT_THAT(lines[0], HasSubstr("\tmysite.example\tweb promotion\tInfoSeek\t50\t4"));
    EXPECT_THAT(lines[1], HasSubstr("\tSearXNG\t50\t13"));
    EXPECT_THAT(lines[2], HasSubstr("\tWeb Peer\t50\tfailed: Web Peer answered page 1 with 401"));
    EXPECT_THAT(lines[3], HasSubstr("\tWeb Peer\t30\tnot found"));

    // The source filter ignores case, and "-" sends the CSV to stdout: a header plus the two Web
    // Peer rows, with the not-found row leaving position and failure empty.
    const auto one = cli({"rank", "history", "--source", "web peer", "--csv", "-"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(splitLines(one.out).size(), 3u) << one.out;
    EXPECT_THAT(one.out, HasSubstr(",Web Peer,30,not found,,\r\n"));

    EXPECT_EQ(cli({"rank", "history", "--csv", dir.file("h.csv")}).exitCode, 0);
    EXPECT_TRUE(test::readBytes(dir.file("h.csv")).starts_with("\xEF\xBB\xBFtime (UTC),"));

    // A start time after every check prints nothing and still succeeds; text that is not a time
    // fails with exit code 1.
    const auto none = cli({"rank", "history", "--since", "2999-01-01"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");
    const auto bad = cli({"rank", "history", "--since", "yesterday"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_THAT(bad.err, HasSubstr("is not a time"));
}

TEST_F(RankLiveCli, AnUnknownSourceIsNamedWithTheKnownOnes) {
    // The error names the unknown source and lists the sources found in the data folder.
    const auto r = cli({"rank", "--site", "mysite.example", "--phrase", "p", "--source", "nope"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("There is no ranking source 'nope' (there are: SearXNG, Web "
                                 "Peer)"));
}

TEST_F(RankLiveCli, TheMailShowsTheChangeSinceThePreviousCheckOnlyWhenAsked) {
    server.placeSite(RankEngine::Excite, 0, 2);
    meta.place(1, 9, "https://mysite.example/");
    // The first run records the baseline: Excite at 2 and SearXNG at 9.
    ASSERT_EQ(cli({"rank", "--site", "mysite.example", "--phrase", "shoes", "--engine", "excite",
                   "--source", "SearXNG"})
                  .exitCode,
              0);
    // The metasearch peer now ranks another page 9th and the site 6th, so both later runs find
    // SearXNG at 6.
    meta.place(1, 9, "https://result-9.example/page");
    meta.place(1, 6, "https://mysite.example/");
    const auto plain = cli({"rank", "--site", "mysite.example", "--phrase", "shoes", "--engine",
                            "excite", "--source", "SearXNG", "--email", "owner@site.test"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // This run is compared with the plain run just before it, not with the baseline, so both rows
    // read "=": Excite 2 to 2 and SearXNG 6 to 6.
    const auto withChanges =
        cli({"rank", "--site", "mysite.example", "--phrase", "shoes", "--engine", "excite",
             "--source", "SearXNG", "--email", "owner@site.test", "--changes"});
    ASSERT_EQ(withChanges.exitCode, 0) << withChanges.err;

    const auto received = mail.messages();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_THAT(received[0].body, ::testing::Not(HasSubstr("Change since")));
    const std::string& body = received[1].body;
    const auto section = body.find("Change since the previous check:\r\n");
    ASSERT_NE(section, std::string::npos) << body;
    EXPECT_THAT(body, HasSubstr("Excite                2         =\r\n"));
    EXPECT_THAT(body, HasSubstr("SearXNG               6         =\r\n"));
    // The report of the engines comes first, whole, as without the section (the two runs
    // may fall in different seconds, so the date and time lines are left out).
    const std::string& before = received[0].body;
    // closing is the offset just past the last "=====" line of the plain mail. Up to that point
    // both mails must match once the date and time values are removed. After it, the end of the
    // changes mail must equal the rest of the plain mail, so the change section sits between the
    // two.
    const auto closing = before.rfind("=====\r\n") + 7;
    const auto withoutClock = [](const std::string& text) {
        return std::regex_replace(text, std::regex("(Date|Time) +: [^\r]*"), "$1");
    };
    EXPECT_EQ(withoutClock(body.substr(0, closing)), withoutClock(before.substr(0, closing)));
    EXPECT_EQ(body.substr(body.size() - (before.size() - closing)), before.substr(closing));
}

} // namespace
} // namespace veltrop

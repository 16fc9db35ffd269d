/*
 * Runs the command-line program in fresh temporary application and configuration directories and
 * checks what its site, settings and start commands print, which exit code they return and which
 * files they write. Settings land in Norvane/Veltrop.ini under the configuration directory, and
 * the current site lands in sites/last.vlx under the application directory. Within one test, later
 * commands read what earlier ones stored, so the order of the calls matters.
 */
#include "core/base/settings.h"
#include "core/base/text.h"

#include "tests/support/test_support.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace veltrop {
namespace {

using test::runCli;
using test::TempDir;

TEST(CliSite, SetThenShowInStoredFormOrder) {
    TempDir app;
    TempDir config;
    // Field names are given in mixed case ("url", "key18", "Email"); show prints each one in the
    // stored form's own spelling and position, not in the order or case given here.
    const auto set = runCli({"--appdir", app.path(), "site", "set", "FORWARD=https://",
                             "url=www.site.test", "desc=Two words", "key18=last", "Email=a@b.test"},
                            config.path());
    ASSERT_EQ(set.exitCode, 0) << set.err;
    const auto show = runCli({"--appdir", app.path(), "site", "show"}, config.path());
    ASSERT_EQ(show.exitCode, 0) << show.err;
    const auto lines = splitLines(show.out);
    // 33 lines, one per field of the stored site form, however few were set; fields that were
    // never set show as empty, such as fax on the last line.
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines[0], "FORWARD=https://");
    EXPECT_EQ(lines[1], "URL=www.site.test");
    // desc comes back with a trailing blank that the given value did not have, and the comparison
    // is exact on it.
    EXPECT_EQ(lines[3], "desc=Two words ");
    EXPECT_EQ(lines[22], "KEY18=last");
    EXPECT_EQ(lines[27], "email=a@b.test");
    EXPECT_EQ(lines[32], "fax=");
    // The record is the last-site file that start-up restores.
    EXPECT_NE(test::readBytes(app.file("sites/last.vlx")).find("[LastSaved]\r\nFORWARD=https://"),
              std::string::npos);
}

TEST(CliSite, UnknownFieldIsAnError) {
    TempDir app;
    TempDir config;
    // The unknown field makes the whole command fail before anything is written, so no last-site
    // file exists afterwards.
    const auto r = runCli({"--appdir", app.path(), "site", "set", "COLOUR=red"}, config.path());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("Unknown site field"), std::string::npos);
    EXPECT_FALSE(test::exists(app.file("sites/last.vlx")));
}

TEST(CliSettings, SetAndShowThroughTheUserStore) {
    TempDir config;
    // Names are matched without regard to letter case: show finds these two values under AutoText
    // and smtpserver.
    ASSERT_EQ(runCli({"settings", "set", "autotext=1", "SMTPServer=127.0.0.1:2525"}, config.path())
                  .exitCode,
              0);
    EXPECT_EQ(runCli({"settings", "show", "AutoText"}, config.path()).out, "1\n");
    EXPECT_EQ(runCli({"settings", "show", "smtpserver"}, config.path()).out, "127.0.0.1:2525\n");
    EXPECT_TRUE(test::exists(config.file("Norvane/Veltrop.ini")));
    EXPECT_NE(runCli({"settings", "set", "Nope=1"}, config.path()).exitCode, 0);
    const auto unknown = runCli({"settings", "show", "Nope"}, config.path());
    // An unknown name on show gives exit code 1 and exactly this one line on standard error.
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "Unknown setting 'Nope'\n");

    // An endpoint setting shows its default until it is set.
    EXPECT_EQ(runCli({"settings", "show", "rank.yahoo"}, config.path()).out,
              "http://search.yahoo.example\n");
    ASSERT_EQ(runCli({"settings", "set", "Rank.Yahoo=http://127.0.0.1:9"}, config.path()).exitCode,
              0);
    EXPECT_EQ(runCli({"settings", "show", "Rank.Yahoo"}, config.path()).out,
              "http://127.0.0.1:9\n");

    ASSERT_EQ(
        runCli({"settings", "set", "IndexNow.Bing IndexNow=http://127.0.0.1:9/in"}, config.path())
            .exitCode,
        0);

    // Without a name: every value of the settings table, in its order, then the values of
    // the mail server and IndexNow, then every endpoint address.
    const auto all = splitLines(runCli({"settings", "show"}, config.path()).out);
    // Rows 0 to 29 are checked by position; from row 30 on, the endpoint addresses are checked
    // only for presence, so the lambda searches that tail alone.
    ASSERT_GT(all.size(), 30u);
    EXPECT_EQ(all[23], "SMTPPort=25");
    EXPECT_EQ(all[28], "IndexNowResendHours=24");
    EXPECT_EQ(all[29], "CAFile=");
    EXPECT_EQ(all[0], "OrvikName=Veltrop");
    EXPECT_EQ(all[8], "AutoText=1");
    EXPECT_EQ(all[11], "SMTPServer=127.0.0.1:2525");
    EXPECT_EQ(all[22], "FailureWAV=");
    const auto listed = [&](const std::string& line) {
        return std::find(all.begin() + 30, all.end(), line) != all.end();
    };
    EXPECT_TRUE(listed("Rank.Yahoo=http://127.0.0.1:9"));
    EXPECT_TRUE(listed("IndexNow.Bing IndexNow=http://127.0.0.1:9/in"));
    EXPECT_TRUE(listed("IndexNow.IndexNow=https://api.indexnow.org/indexnow"));
    // The update address is compared with the built-in default, so this check follows whatever
    // Endpoints::defaults holds.
    EXPECT_TRUE(listed("UpdateURL=" + Endpoints::defaults().updateUrl));
    EXPECT_TRUE(listed("RankSourcePauseMs=1000"));

    // The live ranking sources' values, any source's; a key is never printed.
    ASSERT_EQ(runCli({"settings", "set", "RankSource.SearXNG.Instance=http://127.0.0.1:8888",
                      "RankSource.Brave Search.Key=secret-key"},
                     config.path())
                  .exitCode,
              0);
    EXPECT_EQ(runCli({"settings", "show", "ranksource.searxng.instance"}, config.path()).out,
              "http://127.0.0.1:8888\n");
    const std::string shown = runCli({"settings", "show"}, config.path()).out;
    EXPECT_NE(shown.find("RankSource.SearXNG.Instance=http://127.0.0.1:8888\n"), std::string::npos);
    // A key that is set is listed as "(set)", and the search for "secret-key" confirms its value
    // appears nowhere in the full listing.
    EXPECT_NE(shown.find("RankSource.Brave Search.Key=(set)\n"), std::string::npos);
    EXPECT_EQ(shown.find("secret-key"), std::string::npos);
}

// A value the setting cannot hold is refused with the forms it takes, and nothing of the
// command is stored.
TEST(CliSettings, RefusesAValueTheSettingCannotHold) {
    TempDir config;
    ASSERT_EQ(runCli({"settings", "set", "AutoMail=1", "FirstTime=1"}, config.path()).exitCode, 0);
    struct Case {
        const char* assignment;
        const char* forms;
    } cases[] = {{"AutoMail=true", "give 1 (on) or 0 (off)"},
                 {"pbforward=2", "give 1 (on) or 0 (off)"},
                 {"Proxy=", "give 1 (on) or 0 (off)"},
                 {"FirstTime=no", "give 1 (true) or 0 (false)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        // Each command pairs a valid AutoText=1 with a bad value; AutoText still reading 0
        // afterwards shows that nothing of a refused command is stored.
        const auto r = runCli({"settings", "set", "AutoText=1", c.assignment}, config.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.forms), std::string::npos) << r.err;
    }
    EXPECT_EQ(runCli({"settings", "show", "AutoMail"}, config.path()).out, "1\n");
    EXPECT_EQ(runCli({"settings", "show", "AutoText"}, config.path()).out, "0\n");
    EXPECT_EQ(runCli({"settings", "show", "FirstTime"}, config.path()).out, "1\n");
    // The forms a stored switch is read in are taken.
    ASSERT_EQ(runCli({"settings", "set", "AutoMail=0x0", "AutoText=0x1"}, config.path()).exitCode,
              0);
    // "0x0" and "0x1" are taken because stored switches are read in hexadecimal forms too, and
    // show prints them back as plain decimal.
    EXPECT_EQ(runCli({"settings", "show", "AutoMail"}, config.path()).out, "0\n");
    EXPECT_EQ(runCli({"settings", "show", "AutoText"}, config.path()).out, "1\n");
}

// A settings file that is no settings: the first command that reads it keeps it beside
// itself, says so once on standard error and goes on with the defaults, which it writes.
TEST(CliSettings, UnreadableSettingsFileIsKeptAndToldOnce) {
    TempDir config;
    const std::string path = config.file("Norvane/Veltrop.ini");
    // The length is given explicitly because the bytes contain zeros, at which a plain C string
    // would stop.
    const std::string garbage("\x1f\x8b\x08\0\0\0\0\0\x02\xff\xcb\x48\xcd\xc9\xc9\xe7\x02\0", 18);
    test::writeBytes(path, garbage);

    const auto show = runCli({"settings", "show", "HTTPTimeOut"}, config.path());
    EXPECT_EQ(show.exitCode, 0) << show.err;
    // The command still succeeds and shows 60, the time-out value from the defaults, once the
    // unreadable file has been set aside.
    EXPECT_EQ(show.out, "60\n");
    const auto lines = splitLines(show.err);
    ASSERT_EQ(lines.size(), 1u) << show.err;
    const std::string prefix = path + ".unreadable-";
    const auto keptAt = lines[0].find(prefix);
    ASSERT_NE(keptAt, std::string::npos) << lines[0];
    // The kept copy is named after the settings path plus ".unreadable-" and a 15-character time
    // stamp, so the prefix length plus 15 cuts exactly that name out of the message.
    const std::string kept = lines[0].substr(keptAt, prefix.size() + 15); // YYYYMMDD-HHMMSS
    EXPECT_EQ(test::readBytes(kept), garbage);
    // The defaults were written back to the original path, with CRLF line ends.
    EXPECT_NE(test::readBytes(path).find("[init]\r\nOrvikName=Veltrop\r\n"), std::string::npos);

    const auto again = runCli({"settings", "set", "HTTPTimeOut=42"}, config.path());
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // The second command finds a readable file, so it writes nothing on standard error and leaves
    // the kept copy untouched.
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(runCli({"settings", "show", "HTTPTimeOut"}, config.path()).out, "42\n");
    EXPECT_EQ(test::readBytes(kept), garbage);
}

// Without --appdir the current directory is the application directory.
TEST(CliStart, BundledDataStartsCleanAndShutsDown) {
    TempDir app;
    TempDir config;
    test::copyBundledData(app.path());
    // The third argument makes the application directory the working directory, with no --appdir
    // given.
    const auto r = runCli({"start"}, config.path(), app.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Search Engines Available"), std::string::npos);
    // The bundled data shows no message but the first-use note.
    EXPECT_EQ(r.err, "First use: the sign-up form opens in the desktop program.\n");
    // After this start, FirstTime is stored as 0.
    EXPECT_EQ(runCli({"settings", "show", "FirstTime"}, config.path()).out, "0\n");
    EXPECT_TRUE(test::exists(app.file("sites/last.vlx")));
}

TEST(CliStart, MissingDataIsReportedWithNonZeroExit) {
    TempDir app;
    TempDir config;
    const auto r = runCli({"start"}, config.path(), app.path());
    // The start fails with exit code 1 but still writes the settings file, as the checks below
    // show.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Category Data Missing - Please Re-Install Veltrop"), std::string::npos);
    // Only the settings were written: the output says so and claims no current site.
    EXPECT_EQ(r.out.find("the current site were saved"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("The current site and the custom message were left as they were"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(test::exists(config.file("Norvane/Veltrop.ini")));
    EXPECT_FALSE(test::exists(app.file("sites/last.vlx")));
}

} // namespace
} // namespace veltrop

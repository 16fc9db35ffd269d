// veltrop-cli request, end to end on a temporary application directory.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

using test::runCli;

// Each test gets its own application directory, filled with the bundled data, and a separate
// configuration directory that is passed to runCli.
class RequestCommand : public ::testing::Test {
protected:
    void SetUp() override { test::copyBundledData(app.path()); }

    // Prepends --appdir so that every call works on the same copy; args is taken by value, so the
    // caller's vector is left unchanged.
    test::CliResult cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--appdir", app.path()});
        return runCli(args, config.path());
    }

    test::TempDir app;
    test::TempDir config;
};

TEST_F(RequestCommand, PrintsTheRequestOfTheCurrentSiteWithoutSavingTheDefaults) {
    // Only some fields are set, and the request fills the rest with defaults such as None Entered,
    // NA and 00000, which can be seen in the body below.
    ASSERT_EQ(cli({"site", "set", "FORWARD=http://", "URL=www.site.example/a b",
                   "TITLE=Tom & Jerry", "CATEGORY=Travel => Agents", "desc=Cartoons"})
                  .exitCode,
              0);
    const auto before = cli({"site", "show"});
    ASSERT_EQ(before.exitCode, 0) << before.err;
    EXPECT_NE(before.out.find("TITLE=Tom & Jerry\n"), std::string::npos) << before.out;

    // Prints the request instead of sending it: action, method, content type, home, category and
    // the URL-encoded body.
    const auto yahoo = cli({"request", "Yahoo"});
    ASSERT_EQ(yahoo.exitCode, 0) << yahoo.err;
    EXPECT_EQ(yahoo.out,
              "action: http://submit.yahoo.example/bin/add\n"
              "method: POST\n"
              "content-type: application/x-www-form-urlencoded\n"
              "home: http://www.yahoo.example/\n"
              "category: Travel/Agents\n"
              "body: URL=http%3A%2F%2Fwww.site.example%2Fa+b&Title=Tom+%26+Jerry&"
              "Contact=None+Entered&Email=None%40Entered&Organization=None+Entered&"
              "Street=None+Entered&City=None+Entered&State=NA&PostalCode=00000&Country=NA&"
              "Phone=000-000-0000&Fax=000-000-0000&Description=Cartoons+&"
              "Keywords=http%3A%2F%2Fwww.site.example%2Fa+b%2C+%2C+%2C+%2C+%2C+%2C+%2C+%2C+%2C+"
              "%2C+%2C+%2C+%2C+%2C+%2C+%2C+%2C+&Category=Travel/Agents&suggest=1&lang=us&"
              "agree=I+Agree&step=2&\n");

    // The defaults went into the request only: the stored record is as it was.
    EXPECT_EQ(cli({"site", "show"}).out, before.out);
}

TEST_F(RequestCommand, BuiltInEngineUsesItsTemplateOnTheConfiguredEndpoint) {
    ASSERT_EQ(
        cli({"site", "set", "FORWARD=http://", "URL=a.example", "email=me@a.example"}).exitCode, 0);
    // Points a built-in engine at a local endpoint; the request then shows its GET template with
    // the URL and email filled in and percent-encoded.
    ASSERT_EQ(cli({"settings", "set", "Submit.HotBot=http://127.0.0.1:8123"}).exitCode, 0);
    const auto hotbot = cli({"request", "HotBot"});
    ASSERT_EQ(hotbot.exitCode, 0) << hotbot.err;
    EXPECT_NE(hotbot.out.find("action: http://127.0.0.1:8123/addurl2.html?newurl=http%3A%2F%2Fa."
                              "example&email=me%40a.example\nmethod: GET\n"),
              std::string::npos)
        << hotbot.out;
}

TEST_F(RequestCommand, MissingDefinitionIsReportedAsTheRunReportsIt) {
    ASSERT_EQ(cli({"site", "set", "FORWARD=http://", "URL=a.example"}).exitCode, 0);
    // Names are matched exactly: a difference in case or a relative path is reported as missing,
    // with exit code 1 and nothing on standard output.
    for (const char* name : {"No Such Engine", "yahoo", "../data/Yahoo"}) {
        const auto missing = cli({"request", name});
        EXPECT_EQ(missing.exitCode, 1) << name;
        EXPECT_EQ(missing.err, std::string("Data file for ") + name + " missing.\n");
        EXPECT_EQ(missing.out, "");
    }
}

TEST_F(RequestCommand, EmptyFullUrlAndUnsendableMethodFail) {
    // No site has been set yet, so the full URL is empty and the request fails before it prints
    // anything.
    const auto empty = cli({"request", "Yahoo"});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_NE(empty.err.find("full URL is empty"), std::string::npos) << empty.err;
    EXPECT_EQ(empty.out, "");

    ASSERT_EQ(cli({"site", "set", "FORWARD=http://", "URL=a.example"}).exitCode, 0);
    // A definition with a lower-case method: the request is still printed, then the run fails with
    // a message that names the file and the method.
    test::writeBytes(app.file("data/Lower.vlx"),
                     test::crlf({"[SITE]", "ACTION=http://127.0.0.1/", "METHOD=post"}));
    const auto lower = cli({"request", "Lower"});
    EXPECT_EQ(lower.exitCode, 1);
    EXPECT_NE(lower.out.find("method: post\n"), std::string::npos) << lower.out;
    EXPECT_EQ(lower.err,
              "Unsupported METHOD \"post\" in data/Lower.vlx: only POST and GET can be sent\n");

    // The extrafields value must parse as an integer, and the text two fails with exactly that
    // message.
    test::writeBytes(app.file("data/Bad.vlx"),
                     test::crlf({"[SITE]", "METHOD=POST", "[ExtraFields]", "extrafields=two"}));
    const auto bad = cli({"request", "Bad"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "'two' is not a valid integer value\n");
}

} // namespace
} // namespace veltrop

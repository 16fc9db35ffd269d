// veltrop-cli profile, batch and engines commands, end to end.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

using test::crlf;
using test::readBytes;
using test::TempDir;
using test::writeBytes;

// Each test gets its own application and configuration directories; run prepends --appdir so that
// profiles and lists are stored under app.
class StoresCliTest : public ::testing::Test {
protected:
    test::CliResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--appdir", app.path()});
        return test::runCli(args, config.path());
    }
    // Reads a file stored in the application's sites folder.
    std::string sitesFile(const std::string& f) const { return readBytes(app.file("sites/" + f)); }

    TempDir app;
    TempDir config;
};

TEST_F(StoresCliTest, ProfileSaveListLoadAndDelete) {
    // Saving a profile needs a web site in the current record.
    EXPECT_EQ(run({"profile", "save", "Acme"}).err,
              "You must at least have a web site entered to save.\n");
    ASSERT_EQ(run({"site", "set", "FORWARD=http://", "URL=acme.com", "TITLE=Acme"}).exitCode, 0);
    ASSERT_EQ(run({"profile", "save", "Acme"}).exitCode, 0);
    ASSERT_EQ(run({"site", "set", "URL=other.com", "TITLE=Other"}).exitCode, 0);
    ASSERT_EQ(run({"profile", "save", "Other"}).exitCode, 0);
    EXPECT_EQ(run({"profile", "list"}).out, "Acme\nOther\n");
    // Saving profiles also keeps a CRLF file that holds each saved profile's full URL on its own
    // line.
    EXPECT_EQ(sitesFile("vlxurls.vlx"), crlf({"http://acme.com", "http://other.com"}));

    // The name is matched regardless of case: acme loads Acme.
    const auto loaded = run({"profile", "load", "acme"});
    EXPECT_EQ(loaded.exitCode, 0);
    // A profile that has not been submitted reports Unknown.
    EXPECT_EQ(loaded.out, "Last Submission: Unknown\n");
    const std::string shown = run({"site", "show"}).out;
    EXPECT_NE(shown.find("URL=acme.com\nTITLE=Acme\n"), std::string::npos);

    const auto unknown = run({"profile", "load", "Nobody"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "There is no site profile by that name\n");

    ASSERT_EQ(run({"profile", "delete", "Acme"}).exitCode, 0);
    EXPECT_EQ(run({"profile", "list"}).out, "Other\n");
    // Deleting the same profile again fails with exit code 1.
    EXPECT_EQ(run({"profile", "delete", "Acme"}).exitCode, 1);
}

TEST_F(StoresCliTest, ProfileLoadBeforeAnySave) {
    const auto r = run({"profile", "load", "x"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "You cannot load a site profile until you save one.\n");
}

TEST_F(StoresCliTest, BatchSaveLoadListAndDelete) {
    EXPECT_EQ(run({"batch", "load", "x"}).err,
              "You cannot load a batch list until you save one.\n");
    EXPECT_EQ(run({"batch", "save", "x"}).err, "Before saving a batch list, you must add items.\n");

    // Duplicates are dropped and the list is sorted: b.com, A.com, b.com becomes A.com, b.com.
    ASSERT_EQ(run({"batch", "save", "two", "--site", "http://b.com", "--site", "http://A.com",
                   "--site", "http://b.com"})
                  .exitCode,
              0);
    EXPECT_EQ(sitesFile("two.vlb"), crlf({"http://A.com", "http://b.com"}));
    ASSERT_EQ(run({"site", "set", "FORWARD=https://", "URL=cur.com"}).exitCode, 0);
    // With no --site, the current site's full URL is saved with its FORWARD prefix.
    ASSERT_EQ(run({"batch", "save", "current"}).exitCode, 0);
    EXPECT_EQ(sitesFile("current.vlb"), crlf({"https://cur.com"}));
    // The lists come out as two, then current, which is not sorted by name.
    EXPECT_EQ(run({"batch", "list"}).out, "two\ncurrent\n");
    EXPECT_EQ(run({"batch", "load", "two"}).out, "http://A.com\nhttp://b.com\n");

    // A name holding a path step is refused.
    const auto refused = run({"batch", "save", "../two", "--site", "http://a"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("cannot be used"), std::string::npos);

    ASSERT_EQ(run({"batch", "delete", "two"}).exitCode, 0);
    EXPECT_FALSE(test::exists(app.file("sites/two.vlb")));
    EXPECT_EQ(run({"batch", "list"}).out, "current\n");
    EXPECT_EQ(run({"batch", "delete", "two"}).err, "There is no batch list by that name\n");
}

TEST_F(StoresCliTest, EnginesListSaveLoadListsAndDelete) {
    // With no catalogue files, listing engines fails.
    EXPECT_EQ(run({"engines", "list"}).exitCode, 1);
    writeBytes(app.file("data/sites.vlx"), crlf({"Yahoo", "excite", "Alta Vista"}));
    writeBytes(app.file("data/custeng.vlx"), crlf({"Mine"}));
    // The catalogue and the custom list are merged and sorted regardless of case, so the
    // lower-case excite sits between the names starting with A and M.
    EXPECT_EQ(run({"engines", "list"}).out, "Alta Vista\nexcite\nMine\nYahoo\n");

    EXPECT_EQ(run({"engines", "save", "none"}).exitCode, 1);
    ASSERT_EQ(run({"engines", "save", "fav", "--engine", "Yahoo", "--engine", "excite", "--engine",
                   "Yahoo"})
                  .exitCode,
              0);
    // As with batch lists, duplicates are dropped and the names sorted regardless of case.
    EXPECT_EQ(sitesFile("fav.vlx"), crlf({"excite", "Yahoo"}));
    EXPECT_EQ(run({"engines", "load", "fav"}).out, "excite\nYahoo\n");
    // lists shows the saved engine lists, while list shows the engines themselves.
    EXPECT_EQ(run({"engines", "lists"}).out, "fav\n");

    // Last would map to sites/last.vlx, a file the program keeps for its own use, so the name is
    // refused.
    const auto collide = run({"engines", "save", "Last", "--engine", "Yahoo"});
    EXPECT_EQ(collide.exitCode, 1);
    EXPECT_EQ(collide.err, "The name \"Last\" cannot be used: it would replace the program's own "
                           "file sites/last.vlx.\n");

    const auto missing = run({"engines", "load", "nope"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "There is no engine list by that name\n");

    ASSERT_EQ(run({"engines", "delete", "fav"}).exitCode, 0);
    EXPECT_FALSE(test::exists(app.file("sites/fav.vlx")));
    // After the delete no engine list remains, so the output is empty.
    EXPECT_EQ(run({"engines", "lists"}).out, "");
}

} // namespace
} // namespace veltrop

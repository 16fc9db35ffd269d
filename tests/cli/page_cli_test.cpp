/*
 * Drives the page command end to end in a fresh temporary directory and compares each written page
 * byte for byte with an expected file kept in the source tree. SetUp stores a MakerHomePage
 * setting before every test. Site fields come either from the stored site record, written with
 * site set, or from command-line options. The tests also check that forwarding follows the
 * PBForward setting unless a flag overrides it, and that a run without a home page address fails
 * and creates no output file.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

using test::runCli;
using test::TempDir;

// Reads from the source tree rather than the temporary directory, so the comparison does not
// depend on where the test runs.
std::string expected(const std::string& name) {
    return test::readBytes(test::sourceDir() + "/tests/pagebuilder/expected/" + name);
}

class PageCli : public ::testing::Test {
protected:
    TempDir dir;
    // Every call uses the same temporary directory, so settings and site records stored by one
    // call are seen by the next.
    test::CliResult run(const std::vector<std::string>& args) const {
        return test::runCliIn(dir, args);
    }
    void SetUp() override {
        // ASSERT inside SetUp stops the test if the setting cannot be stored, so later failures
        // never come from a missing setting.
        ASSERT_EQ(run({"settings", "set", "MakerHomePage=http://maker.test/"}).exitCode, 0);
    }
};

TEST_F(PageCli, TakesTheSiteRecordAndWritesThePage) {
    std::vector<std::string> set = {"site", "set", "TITLE=Acme Widgets",
                                    "desc=Widgets for every need"};
    // Sixteen keywords go to KEY1 through KEY16; KEY17 is stored as well, and the byte comparison
    // with the expected file decides whether its text may show.
    const char* keys[] = {"widgets",   "gadgets", "blue widgets", "tools",     "parts",  "spares",
                          "repairs",   "service", "acme",         "catalogue", "orders", "shipping",
                          "wholesale", "retail",  "hardware",     "supplies"};
    // i runs from 0 to 15, so the names are KEY1 to KEY16; for example i = 2 gives KEY3=blue
    // widgets.
    for (int i = 0; i < 16; ++i)
        set.push_back("KEY" + std::to_string(i + 1) + "=" + keys[i]);
    set.push_back("KEY17=not on the page");
    ASSERT_EQ(run(set).exitCode, 0);

    auto r = run({"page", "--out", dir.file("a.htm"), "--url", "http://www.acme.test/home.htm",
                  "--image", "logo.gif", "--forward"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::readBytes(dir.file("a.htm")), expected("forward_image.htm"));
    // The confirmation goes to standard error and names the output path exactly as it was given.
    EXPECT_NE(r.err.find("An HTML file named: " + dir.file("a.htm") + " has been created."),
              std::string::npos);

    // Every field can be given on the command line instead.
    r = run({"page", "--out", dir.file("b.htm"), "--title", "Acme", "--desc", "Small shop", "--key",
             "widgets", "--key", "gadgets", "--key", "blue widgets", "--url", ""});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Here --url is present but empty, unlike the refusing test below, which leaves it out, and
    // this run still succeeds.
    EXPECT_EQ(test::readBytes(dir.file("b.htm")), expected("empty_home_page.htm"));
}

// Without --forward or --no-forward the page follows the PBForward setting.
TEST_F(PageCli, ForwardingFollowsTheSettingUnlessAFlagIsGiven) {
    ASSERT_EQ(run({"site", "set", "TITLE=Acme"}).exitCode, 0);
    // Each case stores PBForward, then runs page with or without a flag; forwards says whether the
    // script tag must appear.
    struct Case {
        const char* setting;
        const char* flag; // nullptr: none
        bool forwards;
    } cases[] = {{"0", nullptr, false},
                 {"1", nullptr, true},
                 {"1", "--no-forward", false},
                 {"0", "--forward", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("PBForward=") + c.setting + " " + (c.flag ? c.flag : "no flag"));
        // Settings persist across iterations in the shared directory, so each case must store its
        // own PBForward value.
        ASSERT_EQ(run({"settings", "set", std::string("PBForward=") + c.setting}).exitCode, 0);
        std::vector<std::string> args = {"page", "--out", dir.file("f.htm"), "--url",
                                         "http://www.acme.test/"};
        if (c.flag)
            args.push_back(c.flag);
        const auto r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string page = test::readBytes(dir.file("f.htm"));
        // The only sign of forwarding checked is the JavaScript script tag in the page.
        EXPECT_EQ(page.find("<script language=\"JavaScript\">") != std::string::npos, c.forwards);
    }
}

TEST_F(PageCli, RefusesWithoutAHomePage) {
    ASSERT_EQ(run({"site", "set", "TITLE=Acme"}).exitCode, 0);
    // No --url is given, and the site record holds only a title.
    const auto r = run({"page", "--out", dir.file("a.htm")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("You Must Enter your home page, or a page this file will link to."),
              std::string::npos);
    // The refusal comes before the output file is created.
    EXPECT_FALSE(test::exists(dir.file("a.htm")));
}

} // namespace
} // namespace veltrop

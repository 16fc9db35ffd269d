// The three ranking reports, compared with the expected files, and the save-file choice
// around the text and HTML reports.
#include "core/base/settings.h"
#include "core/base/text.h"
#include "core/rank/rank_reports.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace veltrop {
namespace {

using test::FakePlatform;
using test::FixedClock;
using test::readBytes;
using test::TempDir;

// Reads an expected report from the source tree's rank expected folder.
std::string expectedFile(const std::string& name) {
    return readBytes(test::sourceDir() + "/tests/rank/expected/" + name);
}

class RankReports : public ::testing::Test {
protected:
    RankReports() {
        page.site = "www.mysite.example";
        page.phrase = "web site promotion"; // typed, never ranked
    }
    RankingPageState page;
    Settings settings;
    FixedClock clock;
    FakePlatform platform;
    TempDir dir;
};

// "TEXT Report" and "HTML Report" with no engine ticked: the save-file choice, the file,
// the success message.
TEST_F(RankReports, NoEngineTickedFiles) {
    using Click = bool (*)(const RankingPageState&, const Settings&, const Clock&, Platform&);
    // Each case holds a save function, the save dialog it must open (filter, default extension,
    // title, proposed name), the file it must write, and its success message.
    struct Case {
        Click click;
        SaveFileChoice choice;
        const char* expected;
        const char* message;
    };
    const Case cases[] = {
        {saveRankingTextReport,
         {"Text files|*.TXT", "TXT", "Save Veltrop Report as TEXT", "placewise.txt"},
         "none.txt",
         "Your Text report has been saved"},
        {saveRankingHtmlReport,
         {"HTML files|*.HTM;*.HTML", "HTM", "Save Placewise Report as HTML", "placewise.htm"},
         "none.htm",
         "Your HTML report has been saved"},
    };
    for (const auto& c : cases) {
        // A fresh platform for each case, so the first click's dialogs and messages cannot be
        // counted in the second; it answers the dialog with the proposed name.
        FakePlatform casePlatform;
        casePlatform.saveAnswers.push_back(dir.file(c.choice.proposedName));
        EXPECT_TRUE(c.click(page, settings, clock, casePlatform));
        ASSERT_EQ(casePlatform.saveChoices.size(), 1u);
        const SaveFileChoice& choice = casePlatform.saveChoices[0];
        EXPECT_EQ(choice.filter, c.choice.filter);
        EXPECT_EQ(choice.defaultExtension, c.choice.defaultExtension);
        EXPECT_EQ(choice.title, c.choice.title);
        EXPECT_EQ(choice.proposedName, c.choice.proposedName);
        EXPECT_EQ(readBytes(dir.file(c.choice.proposedName)), expectedFile(c.expected));
        EXPECT_EQ(casePlatform.messages, std::vector<std::string>{c.message});
    }
}

TEST_F(RankReports, NoEngineTickedEmailBody) {
    // With no engine ticked, the mail body lines equal the lines of none.eml.
    EXPECT_EQ(rankEmailBodyLines(page, settings, {}, clock), splitLines(expectedFile("none.eml")));
}

TEST_F(RankReports, ExistingFileIsReplaced) {
    // The old file is longer than the report; an exact match afterwards shows it was replaced
    // whole, not written over in part.
    test::writeBytes(dir.file("old.txt"), std::string(5000, 'x'));
    platform.saveAnswers.push_back(dir.file("old.txt"));
    EXPECT_TRUE(saveRankingTextReport(page, settings, clock, platform));
    EXPECT_EQ(readBytes(dir.file("old.txt")), expectedFile("none.txt"));
}

TEST_F(RankReports, CancelledChoiceWritesAndShowsNothing) {
    // The platform has no queued save answer, which acts as a cancel: both saves return false,
    // each still opened its dialog, and no message is shown.
    EXPECT_FALSE(saveRankingTextReport(page, settings, clock, platform));
    EXPECT_FALSE(saveRankingHtmlReport(page, settings, clock, platform));
    EXPECT_EQ(platform.saveChoices.size(), 2u);
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(RankReports, FileErrorIsShownInsteadOfSuccess) {
    const std::string missing = dir.file("no-such-folder/placewise.txt");
    // Both answers point into a folder that does not exist. Each save fails with a message naming
    // that folder, not the success message, and no file is created.
    platform.saveAnswers.push_back(missing);
    platform.saveAnswers.push_back(dir.file("no-such-folder/placewise.htm"));
    EXPECT_FALSE(saveRankingTextReport(page, settings, clock, platform));
    EXPECT_FALSE(saveRankingHtmlReport(page, settings, clock, platform));
    ASSERT_EQ(platform.messages.size(), 2u);
    for (const auto& message : platform.messages) {
        EXPECT_NE(message.find("no-such-folder"), std::string::npos) << message;
        EXPECT_EQ(message.find("has been saved"), std::string::npos) << message;
    }
    EXPECT_FALSE(test::exists(missing));
}

// The Yahoo note of the HTML report follows Yahoo's tick alone; the footnote of the text
// report is always there.
TEST_F(RankReports, YahooNoteOnlyWhenYahooIsTicked) {
    const std::string note = "*Yahoo uses Alta Vista for some searches.";
    const auto hasNote = [&] {
        for (const auto& line : rankHtmlReportLines(page, settings, clock))
            if (line.find(note) != std::string::npos)
                return true;
        return false;
    };
    // The note is missing while other engines are ticked, appears once Yahoo is ticked, and stays
    // once the others are unticked again.
    page.row(RankEngine::InfoSeek).ticked = true;
    page.row(RankEngine::AltaVista).ticked = true;
    EXPECT_FALSE(hasNote());
    page.row(RankEngine::Yahoo).ticked = true;
    EXPECT_TRUE(hasNote());
    page.row(RankEngine::InfoSeek).ticked = false;
    page.row(RankEngine::AltaVista).ticked = false;
    EXPECT_TRUE(hasNote());
}

// An engine ticked after a run without being checked again reports the counter it shows.
TEST_F(RankReports, RowsFollowTheCountersAsTheyStand) {
    // HotBot is ticked before Lycos, yet Lycos comes first, so rows follow the fixed engine order.
    // A counter of 0 reads "Not Found".
    page.row(RankEngine::HotBot).ticked = true;
    page.row(RankEngine::HotBot).counter = 1234;
    page.row(RankEngine::Lycos).ticked = true;
    page.row(RankEngine::Lycos).counter = 0;
    page.row(RankEngine::Yahoo).counter = 9; // not ticked: no row
    const auto lines = rankTextReportLines(page, settings, clock);
    const std::vector<std::string> rows(lines.begin() + 14, lines.begin() + 16);
    EXPECT_EQ(rows, (std::vector<std::string>{"Lycos                 Not Found",
                                              "HotBot                1234"}));
    EXPECT_EQ(lines[16], "");
}

} // namespace
} // namespace veltrop

// Saving the reports: the "Text" and "HTML" buttons and the automatic reports of a run.
#include "core/base/crlf_lines.h"
#include "core/base/files.h"
#include "core/base/settings.h"
#include "core/reports/smtp_mail.h"
#include "core/reports/submission_report.h"
#include "core/reports/submission_reports.h"
#include "tests/reports/report_cases.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace veltrop::test {
namespace {

// One report button: its press function (report, platform, number of sites to submit, auto-report
// flag cleared by a press), the save choice it must offer, its confirmation and the suffix of its
// expected file.
struct Button {
    const char* name;
    bool (*press)(const SubmissionReport&, Platform&, std::size_t, bool&);
    SaveFileChoice choice;
    const char* saved;
    const char* expectedSuffix;
};

const Button kButtons[] = {
    {"Text",
     &saveTextReport,
     {"Text files|*.TXT", "TXT", "Save Veltrop Report as TEXT", "report.txt"},
     "Your Text report has been saved",
     ".txt"},
    {"HTML",
     &saveHtmlReport,
     {"HTML files|*.HTM;*.HTML", "HTM", "Save Veltrop Report as HTML", "report.htm"},
     "Your HTML report has been saved",
     ".htm"},
};

// Shown after the confirmation when more than one site was to be submitted.
const std::string kMultipleSites =
    "If you submitted multiple websites the report will only show the last submitted site.  "
    "To have multiple submission reports, use the auto-report feature on the options tab.";

// autoReport starts true, so each test can see a press clear it.
class ReportButton : public ::testing::TestWithParam<Button> {
protected:
    TempDir dir;
    FakePlatform platform;
    ReportCase c = reportCases()[0];
    bool autoReport = true;
};

TEST_P(ReportButton, AsksForAFileWritesItAndConfirms) {
    const Button& b = GetParam();
    // The fake platform answers the next save choice with this path.
    platform.saveAnswers.push_back(dir.file("chosen"));
    EXPECT_TRUE(b.press(c.report(), platform, 1, autoReport));
    // A press clears the auto-report flag.
    EXPECT_FALSE(autoReport);
    ASSERT_EQ(platform.saveChoices.size(), 1u);
    EXPECT_EQ(platform.saveChoices[0].filter, b.choice.filter);
    EXPECT_EQ(platform.saveChoices[0].defaultExtension, b.choice.defaultExtension);
    EXPECT_EQ(platform.saveChoices[0].title, b.choice.title);
    EXPECT_EQ(platform.saveChoices[0].proposedName, b.choice.proposedName);
    EXPECT_EQ(platform.messages, std::vector<std::string>{b.saved});
    // The chosen file holds exactly the expected report, byte for byte.
    EXPECT_EQ(readBytes(dir.file("chosen")), expectedFile(c.name + b.expectedSuffix));
}

// With two sites the note follows the confirmation; with one it does not.
TEST_P(ReportButton, SeveralSitesToSubmitAddTheNoteAfterTheConfirmation) {
    const Button& b = GetParam();
    platform.saveAnswers.push_back(dir.file("chosen"));
    b.press(c.report(), platform, 2, autoReport);
    EXPECT_EQ(platform.messages, (std::vector<std::string>{b.saved, kMultipleSites}));
}

// An empty answer means the choice was cancelled: false is returned, no message is shown and no
// file is made.
TEST_P(ReportButton, CancelledChoiceWritesAndShowsNothing) {
    const Button& b = GetParam();
    platform.saveAnswers.push_back(std::nullopt);
    EXPECT_FALSE(b.press(c.report(), platform, 3, autoReport));
    EXPECT_FALSE(autoReport);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// 100000 bytes, more than the report: the file must end up as the report alone, with no old tail
// left.
TEST_P(ReportButton, ReplacesALongerExistingFileWhole) {
    const Button& b = GetParam();
    writeBytes(dir.file("old"), std::string(100000, 'x'));
    platform.saveAnswers.push_back(dir.file("old"));
    b.press(c.report(), platform, 1, autoReport);
    EXPECT_EQ(readBytes(dir.file("old")), expectedFile(c.name + b.expectedSuffix));
}

// The folder does not exist, so writing fails with ENOENT; the IoError text is the only message,
// with no confirmation, and false is returned.
TEST_P(ReportButton, AFileThatCannotBeWrittenShowsTheIoErrorOnly) {
    const Button& b = GetParam();
    const std::string path = dir.file("no such folder/report");
    platform.saveAnswers.push_back(path);
    EXPECT_FALSE(b.press(c.report(), platform, 3, autoReport));
    EXPECT_EQ(platform.messages, std::vector<std::string>{IoError(path, ENOENT).what()});
}

INSTANTIATE_TEST_SUITE_P(Buttons, ReportButton, ::testing::ValuesIn(kButtons),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A mail sender that must not be used by the file reports.
class NoMail : public MailSender {
public:
    // Fails the test if any automatic file report tries to send mail.
    void send(const MailMessage&, MailObserver&) override { ADD_FAILURE() << "mail sent"; }
};

class AutomaticReports : public ::testing::Test {
protected:
    // The report name, URL and date come from the settings and the clock; the reports folder must
    // exist beforehand, as AMissingReportsFolderFailsAndIsNotCreated shows.
    AutomaticReports() {
        settings.orvikName = "Auto Name";
        settings.orvikUrl = "http://auto.example/";
        clock.date = "03/04/27";
        makeDirs(dir.file("app/reports"));
    }
    std::string reportPath(const std::string& name) { return dir.file("app/reports/" + name); }
    // Builds the report an automatic save must write, from the settings' name and URL and the
    // clock's date.
    std::string expectedText(const SiteRunResults& r, const SiteRecord& s) {
        TextSink out;
        writeTextReport({r, s, settings.orvikName, settings.orvikUrl, clock.date}, out);
        return out.text;
    }
    std::string expectedHtml(const SiteRunResults& r, const SiteRecord& s) {
        TextSink out;
        writeHtmlReport({r, s, settings.orvikName, settings.orvikUrl, clock.date}, out);
        return out.text;
    }

    TempDir dir;
    Settings settings;
    std::vector<std::string> customMessage;
    FixedClock clock;
    FakePlatform platform;
    NoMail mail;
    // The settings and the custom message are read through the lambdas, so changes to these
    // fixture fields reach the reports.
    SubmissionReports reports{AppDir(dir.file("app")),
                              [this] { return std::make_shared<const Settings>(settings); },
                              [this] { return customMessage; }, clock, mail};
};

TEST_F(AutomaticReports, TwoSitesOfOneRunShareTheStartAndDifferInTheEnd) {
    ReportCase first = reportCases()[0];
    first.site.title = "Alpha";
    first.results.startTime = "9:00:00 PM";
    first.results.endTime = "9:05:00 PM";
    ReportCase second = reportCases()[1];
    second.site.title = "Beta";
    second.results.startTime = "9:00:00 PM";
    second.results.endTime = "9:09:30 PM";
    for (const ReportCase* c : {&first, &second}) {
        reports.saveHtml(c->results, c->site);
        reports.saveText(c->results, c->site);
    }
    EXPECT_EQ(readBytes(reportPath("Alpha.htm")), expectedHtml(first.results, first.site));
    EXPECT_EQ(readBytes(reportPath("Alpha.txt")), expectedText(first.results, first.site));
    EXPECT_EQ(readBytes(reportPath("Beta.htm")), expectedHtml(second.results, second.site));
    const auto alpha = crlfLines(readBytes(reportPath("Alpha.txt")));
    const auto beta = crlfLines(readBytes(reportPath("Beta.txt")));
    // The fifth and sixth lines hold the start and end times.
    EXPECT_EQ(alpha[4], "Submission Started   : 9:00:00 PM");
    EXPECT_EQ(beta[4], alpha[4]);
    EXPECT_EQ(alpha[5], "Submission Completed : 9:05:00 PM");
    EXPECT_EQ(beta[5], "Submission Completed : 9:09:30 PM");
    // Automatic saves show nothing to the user.
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(AutomaticReports, ASecondSiteWithTheSameTitleReplacesTheFile) {
    // The longer report goes first, so a file only partly overwritten would be caught.
    ReportCase first = reportCases()[0]; // the longer report
    ReportCase second = reportCases()[2];
    first.site.title = second.site.title = "Same";
    reports.saveText(first.results, first.site);
    reports.saveHtml(first.results, first.site);
    reports.saveText(second.results, second.site);
    reports.saveHtml(second.results, second.site);
    EXPECT_EQ(readBytes(reportPath("Same.txt")), expectedText(second.results, second.site));
    EXPECT_EQ(readBytes(reportPath("Same.htm")), expectedHtml(second.results, second.site));
}

TEST_F(AutomaticReports, ATitleAFileNameCannotHoldGivesAFileInsideTheReportsFolder) {
    // One character in two bytes, so a cut can fall between them.
    const std::string eAcute = "\xC3\xA9"; // two bytes
    // 242 + 2 + 4 = 248 bytes, more than a name may hold.
    const std::string longTitle = std::string(242, 'x') + eAcute + "tail";
    const struct {
        std::string title;
        std::string file; // without the extension
    } cases[] = {
        {"24/7 Plumbing", "24_7 Plumbing"},
        {"Pots/Mugs: 50% off?", "Pots_Mugs: 50% off?"},
        {"../escape", ".._escape"},
        {"..\\escape", ".._escape"},
        {"sub\\x", "sub_x"},
        {"/abs", "_abs"},
        {"/", "_"},
        {std::string("nul\0byte", 8), "nul_byte"},
        {"", "Untitled"},
        {".", "Untitled"},
        {"..", "Untitled"},
        {"C:report", "C:report"},
        // 247 bytes with ".txt", so that the temporary's name is not too long for the
        // file system: the cut falls inside the two bytes of the e-acute.
        {longTitle, std::string(242, 'x')},
        {std::string(243, 'y') + "z", std::string(243, 'y')},
    };
    // One case, reused with each title.
    ReportCase c = reportCases()[0];
    for (const auto& k : cases) {
        SCOPED_TRACE(k.title);
        c.site.title = k.title;
        reports.saveText(c.results, c.site);
        reports.saveHtml(c.results, c.site);
        EXPECT_EQ(readBytes(reportPath(k.file + ".txt")), expectedText(c.results, c.site));
        EXPECT_EQ(readBytes(reportPath(k.file + ".htm")), expectedHtml(c.results, c.site));
        // Removed so that each case's file is checked alone and the folder is empty at the end.
        std::filesystem::remove(reportPath(k.file + ".txt"));
        std::filesystem::remove(reportPath(k.file + ".htm"));
    }
    // Nothing beside them, nothing outside the folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("app/reports")));
    // Only "app" in the temporary folder, and only "reports" in "app".
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("app")), {}), 1);
    // The cut title keeps 242 bytes, plus 4 for ".htm": 246.
    EXPECT_EQ(automaticReportFileName(longTitle, ".htm").size(), 246u);
}

// Dots, a colon and a two-byte character are kept as they are in the file name.
TEST_F(AutomaticReports, OrdinaryTitlesKeepTheirCharacters) {
    ReportCase c = reportCases()[0];
    for (const std::string title :
         {"Widgets: Best in Town", "...", ".hidden", "a..b", "Caf\xC3\xA9"}) {
        c.site.title = title;
        reports.saveText(c.results, c.site);
        EXPECT_TRUE(exists(reportPath(title + ".txt"))) << title;
    }
}

// Without the reports folder both saves fail and the folder is not made.
TEST_F(AutomaticReports, AMissingReportsFolderFailsAndIsNotCreated) {
    std::filesystem::remove(dir.file("app/reports"));
    ReportCase c = reportCases()[0];
    c.site.title = "Plain Title";
    try {
        reports.saveText(c.results, c.site);
        FAIL() << "no failure";
    } catch (const IoError& e) {
        EXPECT_EQ(e.errnum(), ENOENT);
        // The failure names the file it could not write.
        EXPECT_NE(std::string(e.what()).find("reports/Plain Title.txt"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(reports.saveHtml(c.results, c.site), IoError);
    EXPECT_FALSE(exists(dir.file("app/reports")));
}

// A folder where the report should go makes the save fail, and the folder is left as it was.
TEST_F(AutomaticReports, AFileThatCannotBeOpenedFails) {
    ReportCase c = reportCases()[0];
    c.site.title = "Taken";
    makeDirs(reportPath("Taken.txt")); // a folder where the report should go
    EXPECT_THROW(reports.saveText(c.results, c.site), IoError);
    EXPECT_TRUE(std::filesystem::is_directory(reportPath("Taken.txt")));
}

} // namespace
} // namespace veltrop::test

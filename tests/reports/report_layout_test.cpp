// The text and HTML reports against expected files, line by line.
#include "core/base/crlf_lines.h"
#include "core/reports/submission_report.h"
#include "tests/reports/report_cases.h"

#include <gtest/gtest.h>

namespace veltrop::test {
namespace {

// Compares line by line so each difference is reported with its line number, counted from one; the
// shorter side shows "<missing>" for lines it lacks.
void expectSameLines(const std::string& expected, const std::string& actual) {
    const auto want = crlfLines(expected);
    const auto got = crlfLines(actual);
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "<missing>";
        const std::string g = i < got.size() ? got[i] : "<missing>";
        EXPECT_EQ(w, g) << "line " << i + 1;
    }
    EXPECT_EQ(expected, actual); // line ends included
}

// Runs each test below once for every report case.
class ReportLayout : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportLayout, TextFileMatchesExpectedLines) {
    TempDir dir;
    const ReportCase& c = GetParam();
    writeTextReportFile(dir.file("report.txt"), c.report());
    expectSameLines(expectedFile(c.name + ".txt"), readBytes(dir.file("report.txt")));
}

TEST_P(ReportLayout, HtmlFileMatchesExpectedLines) {
    TempDir dir;
    const ReportCase& c = GetParam();
    writeHtmlReportFile(dir.file("report.htm"), c.report());
    expectSameLines(expectedFile(c.name + ".htm"), readBytes(dir.file("report.htm")));
}

// The summary block is the text report without its first three lines.
TEST_P(ReportLayout, SummaryBlockIsTheTextReportFromItsFourthLine) {
    const ReportCase& c = GetParam();
    TextSink whole;
    writeTextReport(c.report(), whole);
    LinesSink summary;
    writeSummaryBlock(c.report(), summary);
    const auto lines = crlfLines(whole.text);
    // Needed before lines.begin() + 3 is used.
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), summary.lines);
}

// Each instance is named after its case, which also names its expected files.
INSTANTIATE_TEST_SUITE_P(Cases, ReportLayout, ::testing::ValuesIn(reportCases()),
                         [](const auto& testCase) { return testCase.param.name; });

TEST(ReportLayout, ValuesGoInByteForByte) {
    // Lines of a site text that holds a line break or markup are not altered.
    ReportCase c = reportCases()[0];
    c.site.title = "A\tB <i>&amp;</i>";
    c.results.successList = {"<script>x</script>"};
    TextSink text;
    writeTextReport(c.report(), text);
    // The tab and the markup in the title are written as given, not replaced or escaped.
    EXPECT_NE(text.text.find("\r\nTitle                : A\tB <i>&amp;</i>\r\n"),
              std::string::npos);
    TextSink html;
    writeHtmlReport(c.report(), html);
    // In the HTML report too, the success list entry goes in unescaped.
    EXPECT_NE(html.text.find("\r\n<script>x</script></font></td> </tr>\r\n"), std::string::npos);
}

} // namespace
} // namespace veltrop::test

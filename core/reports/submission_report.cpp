/*
 * Builds the submission report for one site's run as plain text and as HTML, writing it line by
 * line into a LineSink. writeTextReport puts a title frame around writeSummaryBlock, so any change
 * to the summary block changes the text report and the e-mail report alike. The file writers pass
 * a CrlfFile as that sink. The Submit page's buttons reach those writers through
 * saveReportThroughChoice, which handles the file choice and the messages. automaticReportFileName
 * and automaticReportPath turn a site's title into a file in the reports folder.
 */
#include "core/reports/submission_report.h"

#include "core/base/app_dir.h"
#include "core/base/crlf_lines.h"
#include "core/base/files.h"
#include "core/base/platform.h"
#include "core/base/text.h"

#include <charconv>

namespace veltrop {

namespace {

// A count as decimal digits, kept on the stack.
class Count {
public:
    // to_chars writes the digits with no terminator, and the length comes from the end pointer it
    // returns. The 24 bytes hold all 20 digits of the largest 64-bit size_t, so the conversion
    // cannot run out of room.
    explicit Count(std::size_t n) {
        const auto r = std::to_chars(buf_, buf_ + sizeof buf_, n);
        len_ = static_cast<std::size_t>(r.ptr - buf_);
    }
    // The view points into this object, so a temporary Count stays valid only until the end of the
    // full expression that created it. Each out.line call here finishes within that expression.
    operator std::string_view() const { return {buf_, len_}; }

private:
    char buf_[24];
    std::size_t len_ = 0;
};

// HTML pieces that recur.
constexpr std::string_view kRowEnd = "</font></td> </tr>";
constexpr std::string_view kListRowStart =
    "<tr> <td bgcolor=\"#400080\" colspan=\"2\"><font face=\"Arial\" color=\"#FFFFFF\">";
constexpr std::string_view kSectionHeadStart =
    "<tr> <td colspan=\"2\" bgcolor=\"#000000\"><font face=\"Arial\" color=\"#FFFF00\">";
constexpr std::string_view kTimesLabelStart =
    "<tr> <td bgcolor=\"#400080\"><em><font face=\"Arial\" color=\"#FFFFFF\">";
constexpr std::string_view kTimesValueStart =
    ":</font></em></td> <td bgcolor=\"#400080\"><font face=\"Arial\" color=\"#FFFF80\">";
constexpr std::string_view kSiteLabelStart =
    "<tr> <td bgcolor=\"#400080\"><font face=\"Arial\" color=\"#FFFFFF\">";
constexpr std::string_view kSiteValueStart =
    ":</font></td> <td bgcolor=\"#400080\"><font color=\"#FFFF80\" face=\"Arial\">";

// The file is closed explicitly, and only after write has emitted every line of the report.
template <class Write> void writeReportFile(const std::string& path, Write write) {
    CrlfFile file(path);
    write(file);
    file.close();
}

// Shared by the Text and HTML buttons, which differ only in the choice, the confirmation text and
// the writer passed in as save. It returns false when saveToChosenFile reports that no file was
// written; in that case neither the confirmation nor the note is shown.
bool saveReportThroughChoice(Platform& platform, const SaveFileChoice& choice,
                             std::string_view saved, std::size_t sitesToSubmit,
                             bool& autoReportFlag,
                             void (*save)(const std::string&, const SubmissionReport&),
                             const SubmissionReport& report) {
    // The flag is cleared before the user chooses a file, so it is also cleared when the choice is
    // cancelled or the write fails.
    autoReportFlag = false;
    if (!saveToChosenFile(platform, choice, [&](const std::string& path) { save(path, report); }))
        return false;
    platform.showMessage(std::string(saved));
    // The note needs at least two entries: a list of 0 or 1 shows only the confirmation.
    if (sitesToSubmit > 1)
        platform.showMessage(std::string(kMultipleSitesNote));
    return true;
}

} // namespace

// A blank goes before every key but the first, so empty keys still take their place. For example,
// the keys "seo", "" and "web" give "seo  web", and no keys give an empty string.
std::string joinedKeywords(const SiteRecord& site) {
    std::string joined;
    for (std::size_t i = 0; i < site.keys.size(); ++i) {
        if (i > 0)
            joined += ' ';
        joined += site.keys[i];
    }
    return joined;
}

// The label column is padded so that every colon lines up. Each success or failure entry gets a
// line of its own, between the dash-line headers and the closing notes.
void writeSummaryBlock(const SubmissionReport& report, LineSink& out) {
    const SiteRunResults& r = report.results;
    const SiteRecord& site = report.site;
    const std::size_t s = r.successList.size();
    const std::size_t f = r.failedList.size();
    out.line({"Date                 : ", report.date});
    out.line({"Submission Started   : ", r.startTime});
    out.line({"Submission Completed : ", r.endTime});
    // Successes plus failures; for example, 3 successes and 2 failures print 5.
    out.line({"Engine Total         : ", Count(s + f)});
    out.line({"Success Count        : ", Count(s)});
    out.line({"Faliure Count        : ", Count(f)});
    out.line(kEqualsLine);
    out.line({"Web Page             : ", site.fullUrl});
    out.line({"Title                : ", site.title});
    out.line({"Category             : ", site.category});
    out.line({"Description          : ", r.joinedDescription});
    out.line({"Keywords             : ", joinedKeywords(site)});
    out.line(kEqualsLine);
    out.line("");
    out.line("");
    out.line(kDashLine);
    out.line({Count(s), " Successful Submissions..."});
    out.line(kDashLine);
    out.line("");
    for (const auto& entry : r.successList)
        out.line(entry);
    out.line("");
    out.line(kDashLine);
    out.line("*Many directories and engines take weeks to add your submission.");
    out.line("*Many directories have limited capacity and may be full.");
    out.line(kEqualsLine);
    out.line("");
    out.line("");
    out.line(kDashLine);
    out.line({Count(f), " Unsuccessful Submissions..."});
    out.line(kDashLine);
    out.line("");
    for (const auto& entry : r.failedList)
        out.line(entry);
    out.line("");
    out.line(kDashLine);
    out.line("Submission failures can be the result of many variables,");
    out.line("including a down site, heavy traffic, poor connections,");
    out.line("sites being moved, etc.");
    out.line(kEqualsLine);
}

void writeTextReport(const SubmissionReport& report, LineSink& out) {
    out.line(kEqualsLine);
    out.line({report.reportName, " Submission Report"});
    out.line(kEqualsLine);
    writeSummaryBlock(report, out);
}

// This follows the order of the text report, but the Description row comes before Category here,
// whereas the text report puts Category first.
void writeHtmlReport(const SubmissionReport& report, LineSink& out) {
    const SiteRunResults& r = report.results;
    const SiteRecord& site = report.site;
    const std::size_t s = r.successList.size();
    const std::size_t f = r.failedList.size();
    out.line({"<html> <head> <title>", report.reportName,
              " Submission Report</title></head> <body bgcolor=\"#FFFDF2\"> <div "
              "align=\"center\"> <hr>"});
    out.line("<p align=\"center\"><big><em><strong><big><big><big><font color=\"#0000FF\" "
             "face=\"Arial\">- </font><font color=\"#FF0000\" face=\"Arial\">");
    out.line({report.reportName, "</font><font color=\"#0000FF\" face=\"Arial\"> "
                                 "-</big></big></big></strong></em></big><br>"});
    out.line("</font><font color=\"#400080\" face=\"Arial\"><strong>s&nbsp; u&nbsp; b&nbsp; "
             "m&nbsp; i&nbsp;");
    out.line("s&nbsp; s&nbsp; i &nbsp; o&nbsp; n&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; r&nbsp;e&nbsp; "
             "p&nbsp; o&nbsp; r&nbsp; t</strong></font></p> <hr> <div align=\"center\"><center>");
    out.line("<table border=\"4\" width=\"450\" bordercolor=\"#000080\" "
             "bordercolorlight=\"#0000FF\" bordercolordark=\"#000080\" cellspacing=\"0\">");
    out.line({kSectionHeadStart,
              "c u r r e n t&nbsp;&nbsp;&nbsp; s u b m i s s i o n . . .</font></td> </tr>"});
    out.line({kTimesLabelStart, "Date", kTimesValueStart, report.date, kRowEnd});
    out.line({kTimesLabelStart, "Submission Started", kTimesValueStart, r.startTime, kRowEnd});
    out.line({kTimesLabelStart, "Submission Completed", kTimesValueStart, r.endTime, kRowEnd});
    out.line({kTimesLabelStart, "Engine Total", kTimesValueStart, Count(s + f), kRowEnd});
    out.line({kTimesLabelStart, "Success Count", kTimesValueStart, Count(s), kRowEnd});
    out.line({kTimesLabelStart, "Faliure Count", kTimesValueStart, Count(f), kRowEnd});
    out.line({kSectionHeadStart, "s i t e&nbsp;&nbsp;&nbsp; d a t a . . .</font></td> </tr>"});
    out.line({kSiteLabelStart, "Web Page", kSiteValueStart, site.fullUrl, kRowEnd});
    // The title row has no "</td>" after its label.
    out.line({kSiteLabelStart,
              "Title:</font><td bgcolor=\"#400080\"><font color=\"#FFFF80\" face=\"Arial\">",
              site.title, kRowEnd});
    out.line({kSiteLabelStart, "Description", kSiteValueStart, r.joinedDescription, kRowEnd});
    out.line({kSiteLabelStart, "Category", kSiteValueStart, site.category, kRowEnd});
    out.line({kSiteLabelStart, "Keywords", kSiteValueStart, joinedKeywords(site), kRowEnd});
    // The head of the success section spans two lines: the row start here and the count with its
    // closing tags on the next line. The head of the failure section is written in one line.
    out.line(kSectionHeadStart);
    out.line({Count(s), "     s u c c e s s f u l&nbsp;&nbsp;&nbsp; s u b m i s s i o n s . . . "
                        "</font></td> </tr>"});
    for (const auto& entry : r.successList) {
        // Each success entry takes two lines, and each failure entry below takes one. The two
        // produce the same row markup.
        out.line(kListRowStart);
        out.line({entry, kRowEnd});
    }
    out.line("<tr> <td bgcolor=\"#400080\" colspan=\"2\"><small><small><font face=\"Arial\" "
             "color=\"#FF0000\">*Many directories and engines take weeks to add your "
             "submission.<br>");
    out.line("*Many directories have limited capacity and may be "
             "full.</font></small></small></td> </tr>");
    out.line("<tr> <td colspan=\"2\" bgcolor=\"#400080\">&nbsp;</td> </tr>");
    out.line({kSectionHeadStart, Count(f),
              "     f a i l e d&nbsp;&nbsp;&nbsp; s u b m i s s i o n s . . .</font></td> </tr>"});
    for (const auto& entry : r.failedList)
        out.line({kListRowStart, entry, kRowEnd});
    out.line("<tr> <td colspan=\"2\" bgcolor=\"#400080\"><font face=\"Arial\" "
             "color=\"#FF0000\"><small><small>Submission failures can be the result of many "
             "variables, ");
    out.line("including a down site, heavy traffic, poor connections, sites being moved, "
             "etc.</small></small></font></td> </tr>");
    out.line({"</table> </center></div></div> <hr> <p align=\"center\"><small><font "
              "face=\"Arial\"><small>Report Generated by </small><em><font "
              "color=\"#FF0000\"><strong>",
              report.reportName, "</strong></font></em> - <a"});
    // The line end written before this line is what separates "<a" from "href", so both lines must
    // stay as they are.
    out.line({"href=\"", report.reportUrl, "\"><font color=\"#0000FF\">", report.reportUrl,
              "</font></a></p> <hr> </body> </html>"});
}

void writeTextReportFile(const std::string& path, const SubmissionReport& report) {
    writeReportFile(path, [&](LineSink& out) { writeTextReport(report, out); });
}

void writeHtmlReportFile(const std::string& path, const SubmissionReport& report) {
    writeReportFile(path, [&](LineSink& out) { writeHtmlReport(report, out); });
}

// The cut leaves room for the extension. If the extension alone exceeds kMaxAtomicFileNameBytes,
// the limit becomes 0, the title is cut to nothing, and the name falls back to kUntitledReport.
std::string automaticReportFileName(std::string_view title, std::string_view extension) {
    // The report is written through an AtomicFile, whose temporary needs a longer name.
    std::string name(cutUtf8(title, kMaxAtomicFileNameBytes > extension.size()
                                        ? kMaxAtomicFileNameBytes - extension.size()
                                        : 0));
    // This runs after the cut. The replaced characters are single ASCII bytes that never occur
    // inside a UTF-8 sequence, so swapping them keeps both the length and the UTF-8 boundaries:
    // "a/b" becomes "a_b".
    for (char& c : name)
        if (c == '/' || c == '\\' || c == '\0')
            c = '_';
    // The check comes after the replacement, so only a title that ends up empty, "." or ".." is
    // replaced; for example, "." becomes "Untitled.txt".
    if (name.empty() || name == "." || name == "..")
        name = kUntitledReport;
    name += extension;
    return name;
}

std::string automaticReportPath(const AppDir& dir, std::string_view title,
                                std::string_view extension) {
    // The reports folder name and the file name are joined with "/" before dir.path resolves them.
    return dir.path(std::string(layout::kReportsDir) + "/" +
                    automaticReportFileName(title, extension));
}

// The choice holds a filter, an extension, a dialog title and a default name. The HTML button
// below builds the same choice with its own values.
bool saveTextReport(const SubmissionReport& report, Platform& platform, std::size_t sitesToSubmit,
                    bool& autoReportFlag) {
    const SaveFileChoice choice{"Text files|*.TXT", "TXT", "Save Veltrop Report as TEXT",
                                "report.txt"};
    return saveReportThroughChoice(platform, choice, kTextReportSaved, sitesToSubmit,
                                   autoReportFlag, &writeTextReportFile, report);
}

bool saveHtmlReport(const SubmissionReport& report, Platform& platform, std::size_t sitesToSubmit,
                    bool& autoReportFlag) {
    const SaveFileChoice choice{"HTML files|*.HTM;*.HTML", "HTM", "Save Veltrop Report as HTML",
                                "report.htm"};
    return saveReportThroughChoice(platform, choice, kHtmlReportSaved, sitesToSubmit,
                                   autoReportFlag, &writeHtmlReportFile, report);
}

} // namespace veltrop

/*
 * Builds the three ranking reports as vectors of lines from the Ranking page, the settings' name
 * and URL and a clock, then writes or saves them. The text report and the e-mail body both call
 * appendFactsAndResults, so their fact block, engine table and footnote match except for the
 * phrase label. The HTML report is assembled on its own from fixed markup with the same values
 * spliced in. Writing goes through writeCrlfLines, and saving through saveReport, which shows the
 * success message only after the chosen file was written.
 */
#include "core/rank/rank_reports.h"

#include "core/base/crlf_lines.h"
#include "core/base/files.h"
#include "core/base/platform.h"
#include "core/base/settings.h"
#include "core/reports/email_report.h"
#include "core/reports/submission_report.h"

namespace veltrop {

namespace {

// The rule lines as std::string, pushed many times into each report.
const std::string kEquals(kEqualsLine);
const std::string kDashes(kDashLine);

// Appended after the results of every text report and e-mail body, whether Yahoo is ticked or not;
// the HTML report prints its own note, and only when Yahoo is ticked.
const char* const kFootnote[] = {
    "* Yahoo defaults to Alta Vista for some searches.  For this",
    "reason, if your entry is not found in Yahoo, the true Yahoo",
    "search results may be found in the Alta Vista search results.",
};

// What the text report and the e-mail body share below their title: date and time, the
// site, phrase and depth, the results heading, one row per ticked engine, the footnote.
// Only the label of the phrase differs.
void appendFactsAndResults(std::vector<std::string>& out, const RankingPageState& page,
                           const Clock& clock, const char* phraseLabel) {
    // Every label up to the colon is padded to one width (23 characters with ": "), so the values
    // line up in a fixed-width font; a phraseLabel passed in must keep that width.
    out.push_back("Date                 : " + clock.shortDate());
    out.push_back("Time                 : " + clock.longTime());
    out.push_back(kEquals);
    out.push_back("Website Searched For : " + page.site);
    // The phrase appears as the page holds it, which after a run has "+" for blanks.
    out.push_back(phraseLabel + page.phrase);
    // The depth is the page's text, spliced in as typed; the run itself turns it into a number
    // elsewhere.
    out.push_back("Searched in top      : " + page.depth + " Results");
    out.push_back(kEquals);
    out.push_back("Results:");
    out.push_back(kDashes);
    out.push_back("Engine                Position");
    out.push_back(kDashes);
    // Rows follow rankEngines() order and skip unticked engines. A counter above 0 is the position
    // found; any other counter prints "Not Found", and Yahoo's carries a star pointing at the
    // footnote. Example: Yahoo ticked with counter 0 gives its reportLabel followed by "Not
    // Found*".
    for (const auto& info : rankEngines()) {
        const RankEngineRow& row = page.row(info.engine);
        if (!row.ticked)
            continue;
        std::string line(info.reportLabel);
        if (row.counter > 0)
            line += std::to_string(row.counter);
        else
            line += info.engine == RankEngine::Yahoo ? "Not Found*" : "Not Found";
        out.push_back(std::move(line));
    }
    // A blank line and a dash rule separate the table from the footnote.
    out.emplace_back();
    out.push_back(kDashes);
    for (const char* line : kFootnote)
        out.emplace_back(line);
    out.push_back(kEquals);
}

// Generic over the writer so each report passes its own lambda. When saveToChosenFile returns
// false, nothing more is shown here and false is returned; the success text is shown only after a
// write that returned true.
template <class Write>
bool saveReport(Platform& platform, const SaveFileChoice& choice, std::string_view saved,
                Write write) {
    if (!saveToChosenFile(platform, choice, write))
        return false;
    platform.showMessage(std::string(saved));
    return true;
}

} // namespace

// The title is framed by equals rules above and below, then the shared block follows.
std::vector<std::string> rankTextReportLines(const RankingPageState& page, const Settings& settings,
                                             const Clock& clock) {
    std::vector<std::string> out;
    out.push_back(kEquals);
    out.push_back(settings.orvikName + " Site Ranking Report");
    out.push_back(kEquals);
    appendFactsAndResults(out, page, clock, "Using Keywords:      : ");
    return out;
}

// Unlike the text report, the title has no rule above it; the custom message comes first and the
// closing with the name and URL last.
std::vector<std::string> rankEmailBodyLines(const RankingPageState& page, const Settings& settings,
                                            const std::vector<std::string>& customMessage,
                                            const Clock& clock) {
    std::vector<std::string> out;
    appendMailOpening(out, customMessage);
    out.push_back(settings.orvikName + " Website Ranking Report");
    out.push_back(kEquals);
    appendFactsAndResults(out, page, clock, "Using Keywords       : ");
    appendMailClosing(out, settings.orvikName, settings.orvikUrl);
    return out;
}

// The markup is fixed; only the name, URL, date, time, site, phrase, depth and per-engine
// positions vary, and the strings are broken into lines where the report wants line breaks,
// sometimes in the middle of a tag.
std::vector<std::string> rankHtmlReportLines(const RankingPageState& page, const Settings& settings,
                                             const Clock& clock) {
    const std::string& name = settings.orvikName;
    const std::string& url = settings.orvikUrl;
    // Shared by every fact row so they keep one layout: a 138-wide label cell and a value cell
    // spanning the two columns of the depth row.
    const std::string labelCell = "<td bgcolor=\"#400080\" width=\"138\">";
    const std::string wideCell = "<td bgcolor=\"#400080\" colspan=\"2\" width=\"375\">";
    std::vector<std::string> out = {
        "<html> <head> <title>" + name +
            " Ranking Report</title></head> <body bgcolor=\"#000000\"> <div align=\"center\">",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line of the report in two pieces
        "<p align=\"center\"><big><em><strong><big><big><big><font color=\"#0000FF\" "
        "face=\"Arial\">- </font><font color=\"#FF0000\" face=\"Arial\">",
        name + "</font><font color=\"#0000FF\" face=\"Arial\"> "
               "-</big></big></big></strong></em></big><br>",
        "<font face=\"Arial\" color=\"#FFFFFF\"><strong>r&nbsp; a&nbsp; n&nbsp; k&nbsp; i",
        "&nbsp; n&nbsp; g&nbsp;&nbsp;&nbsp;&nbsp; r&nbsp; e&nbsp; p&nbsp; o&nbsp; r&nbsp; "
        "t</strong></font></p>",
        "<table border=\"4\" width=\"521\" bordercolor=\"#000080\" bordercolorlight=\"#0000FF\"",
        "bordercolordark=\"#000080\" cellspacing=\"0\">",
        "<tr>",
        labelCell + "<em><font face=\"Arial\" color=\"#FFFFFF\">Date:</font></em></td>",
        wideCell + "<font color=\"#FFFF80\" face=\"Arial\">" + clock.shortDate() + "</font></td>",
        "</tr>",
        "<tr>",
        labelCell + "<font face=\"Arial\" color=\"#FFFFFF\">Time:</font></td>",
        wideCell + "<font face=\"Arial\" color=\"#FFFF80\">" + clock.longTime(),
        "</font></td>",
        "</tr>",
        "<tr>",
        labelCell + "<font face=\"Arial\" color=\"#FFFFFF\">Website searched for:</font></td>",
        wideCell + "<font face=\"Arial\" color=\"#FFFF80\">" + page.site + "</font></td>",
        "</tr>",
        "<tr>",
        labelCell + "<font face=\"Arial\" color=\"#FFFFFF\">using keywords:</font></td>",
        wideCell + "<font color=\"#FFFF80\" face=\"Arial\">" + page.phrase,
        "</font></td>",
        "</tr>",
        "<tr>",
        labelCell + "<font face=\"Arial\" color=\"#FFFFFF\">Looked in top</font></td>",
        "<td bgcolor=\"#400080\" width=\"143\"><font color=\"#FFFF80\" face=\"Arial\">" +
            page.depth + "</font></td>",
        "<td bgcolor=\"#400080\" width=\"228\"><font face=\"Arial\" "
        "color=\"#FFFFFF\">results</font></td>",
        "</tr>",
        "</table>",
        "</center></div>",
        "<p align=\"center\"><font face=\"Arial\" color=\"#FFFFFF\"><strong>r&nbsp; e&nbsp; "
        "s&nbsp; u",
        "&nbsp; l&nbsp; t&nbsp; s&nbsp; :</strong></font></p>",
        "<div align=\"center\"><center>",
        "<table border=\"4\" width=\"522\" bordercolor=\"#000080\" bordercolorlight=\"#0000FF\"",
        "bordercolordark=\"#000080\" cellspacing=\"0\">",
        "<tr>",
        "<td bgcolor=\"#000000\" width=\"212\"><font face=\"Arial\" "
        "color=\"#FFFF00\"><strong>Engine</strong></font></td>",
        "<td bgcolor=\"#000000\" width=\"235\"><font face=\"Arial\" "
        "color=\"#FFFF00\"><strong>Position</strong></font></td>",
        "</tr>",
    };
    // Same order and ticked filter as the text report, but "Not Found" has no star here; the Yahoo
    // note is added below only when Yahoo is ticked.
    for (const auto& info : rankEngines()) {
        const RankEngineRow& row = page.row(info.engine);
        if (!row.ticked)
            continue;
        out.push_back("<tr>");
        out.push_back("<td bgcolor=\"#400080\" width=\"212\"><font face=\"Arial\" "
                      "color=\"#FFFFFF\">" +
                      std::string(info.htmlLabel) + "</font></td>");
        out.push_back("<td bgcolor=\"#400080\" width=\"235\"><font face=\"Arial\" "
                      "color=\"#FFFF80\">" +
                      (row.counter > 0 ? std::to_string(row.counter) : "Not Found") +
                      "</font></td>");
        out.push_back("</tr>");
    }
    out.push_back("</table>");
    out.push_back("</center></div></div></div>");
    // Read from the page rather than from the rows listed, so the note depends only on Yahoo's
    // tick.
    if (page.row(RankEngine::Yahoo).ticked) {
        out.push_back("<p align=\"center\"><font color=\"#FFFFFF\"><small><font "
                      "face=\"Arial\"><small>*Yahoo uses Alta Vista for some searches.");
        out.push_back("If your site was not found in Yahoo, the actual Yahoo result might be "
                      "the same as Alta Vista.");
        out.push_back("</small></font>");
    }
    out.push_back("<p align=\"center\"><font color=\"#FFFFFF\"><small><font "
                  "face=\"Arial\"><small>Report Generated");
    out.push_back("by </small></font><em><font color=\"#FF0000\"><strong>" + name +
                  "</strong></font></em> -<font");
    out.push_back("color=\"#FFFF00\"> <a href=\"" + url + "\">" + url + "</font></a></p>");
    out.push_back("</font></small>");
    out.push_back("<p align=\"center\"><font face=\"Arial\" "
                  "color=\"#FFFF00\"><small>&nbsp;</small></font></p>");
    out.push_back("</body>");
    out.push_back("</html>");
    return out;
}

void writeRankingTextReport(const std::string& path, const RankingPageState& page,
                            const Settings& settings, const Clock& clock) {
    // All lines are built, and the clock read, before the file is written.
    writeCrlfLines(path, rankTextReportLines(page, settings, clock));
}

void writeRankingHtmlReport(const std::string& path, const RankingPageState& page,
                            const Settings& settings, const Clock& clock) {
    writeCrlfLines(path, rankHtmlReportLines(page, settings, clock));
}

bool saveRankingTextReport(const RankingPageState& page, const Settings& settings,
                           const Clock& clock, Platform& platform) {
    // The choice holds the file filter, default extension, dialog title and default file name. The
    // lambda captures by reference, which holds because saveReport calls it before returning.
    return saveReport(
        platform, {"Text files|*.TXT", "TXT", "Save Veltrop Report as TEXT", "placewise.txt"},
        kTextReportSaved,
        [&](const std::string& path) { writeRankingTextReport(path, page, settings, clock); });
}

bool saveRankingHtmlReport(const RankingPageState& page, const Settings& settings,
                           const Clock& clock, Platform& platform) {
    return saveReport(
        platform,
        {"HTML files|*.HTM;*.HTML", "HTM", "Save Placewise Report as HTML", "placewise.htm"},
        kHtmlReportSaved,
        [&](const std::string& path) { writeRankingHtmlReport(path, page, settings, clock); });
}

} // namespace veltrop

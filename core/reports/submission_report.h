// The submission report of the last site a run handled, as a text file, as an HTML
// page, and as the summary block that the e-mail report carries.
#pragma once

#include "core/site/site_record.h"
#include "core/submit/auto_reports.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class AppDir;
class LineSink;
class Platform;

// What a submission report shows. The referenced results and site must outlive it.
struct SubmissionReport {
    const SiteRunResults& results;
    const SiteRecord& site;
    std::string_view reportName; // "Name on Reports:"
    std::string_view reportUrl;  // "URL on Reports:"
    std::string_view date;       // today, short date format
};

// 65 "=" and 65 "-".
inline constexpr std::string_view kEqualsLine =
    "=================================================================";
inline constexpr std::string_view kDashLine =
    "-----------------------------------------------------------------";

inline constexpr std::string_view kTextReportSaved = "Your Text report has been saved";
inline constexpr std::string_view kHtmlReportSaved = "Your HTML report has been saved";
inline constexpr std::string_view kMultipleSitesNote =
    "If you submitted multiple websites the report will only show the last submitted site.  "
    "To have multiple submission reports, use the auto-report feature on the options tab.";

// The eighteen keywords, each pair separated by one blank, empty ones included.
std::string joinedKeywords(const SiteRecord& site);

// The text report, line by line.
void writeTextReport(const SubmissionReport& report, LineSink& out);
// The text report from its "Date" line to the end: the middle of the e-mail report.
void writeSummaryBlock(const SubmissionReport& report, LineSink& out);
// The HTML report, line by line; values go in as they stand, unescaped.
void writeHtmlReport(const SubmissionReport& report, LineSink& out);

// Write the report to path, replacing an existing file in one step. Throw IoError; after a
// failure the previous file stays as it was.
void writeTextReportFile(const std::string& path, const SubmissionReport& report);
void writeHtmlReportFile(const std::string& path, const SubmissionReport& report);

// The name of an automatic report's file: the site's title + extension (".txt" or
// ".htm"), made into one file name of the "reports" folder whatever the title holds.
// "/", "\\" and NUL become "_"; an empty title, "." and ".." become kUntitledReport; the title is
// cut to fit 255 bytes with the extension, never inside a UTF-8 sequence. Other characters stay as
// they are.
inline constexpr std::string_view kUntitledReport = "Untitled";
std::string automaticReportFileName(std::string_view title, std::string_view extension);
// The application directory + "reports/" + that name. The "reports" folder itself is not
// created: a missing one fails when the file is opened.
std::string automaticReportPath(const AppDir& dir, std::string_view title,
                                std::string_view extension);

// The "Text" and "HTML" buttons of the Submit page: clear the auto-report flag, ask for
// a file with the save-file choice, write the report and confirm it, then add the
// multiple-sites note when the Sites to Submit list holds more than one entry. A
// cancelled choice does nothing; a file that cannot be written shows the I/O error's
// text instead of the confirmation and the note. Returns true when the report was saved.
bool saveTextReport(const SubmissionReport& report, Platform& platform, std::size_t sitesToSubmit,
                    bool& autoReportFlag);
bool saveHtmlReport(const SubmissionReport& report, Platform& platform, std::size_t sitesToSubmit,
                    bool& autoReportFlag);

} // namespace veltrop

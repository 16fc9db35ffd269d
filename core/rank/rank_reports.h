// The ranking reports: a text file, an HTML page and the body of the ranking e-mail,
// made from the Ranking page as it stands.
#pragma once

#include "core/rank/ranking_page_state.h"

#include <string>
#include <vector>

namespace veltrop {

class Clock;
class Platform;
struct Settings;

// The lines of each report; the date and time are read from the clock once.
std::vector<std::string> rankTextReportLines(const RankingPageState& page, const Settings& settings,
                                             const Clock& clock);
std::vector<std::string> rankHtmlReportLines(const RankingPageState& page, const Settings& settings,
                                             const Clock& clock);
// The body of the ranking e-mail report, the custom message on top.
std::vector<std::string> rankEmailBodyLines(const RankingPageState& page, const Settings& settings,
                                            const std::vector<std::string>& customMessage,
                                            const Clock& clock);

// Write the text and the HTML report to path, each line ended by CR LF, replacing an
// existing file. Throw IoError when the file cannot be written.
void writeRankingTextReport(const std::string& path, const RankingPageState& page,
                            const Settings& settings, const Clock& clock);
void writeRankingHtmlReport(const std::string& path, const RankingPageState& page,
                            const Settings& settings, const Clock& clock);

// "TEXT Report" and "HTML Report": the save-file choice, the report, then the success
// message. A cancelled choice writes and shows nothing; a file error is shown instead of
// the success message. Return true when the report was saved.
bool saveRankingTextReport(const RankingPageState& page, const Settings& settings,
                           const Clock& clock, Platform& platform);
bool saveRankingHtmlReport(const RankingPageState& page, const Settings& settings,
                           const Clock& clock, Platform& platform);

} // namespace veltrop

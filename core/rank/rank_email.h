// The ranking report as the body of the e-mail report dialog, and the "EMAIL Report"
// button of the Ranking page.
#pragma once

#include "core/rank/ranking_page_state.h"
#include "core/reports/email_report.h"

#include <string>
#include <vector>

namespace veltrop {

class Clock;
class MailSender;
class Platform;
struct Settings;

// The ranking body; the page, the settings and the clock are read when the dialog
// composes it, so they must outlive the body.
class RankingMailBody : public ReportBody {
public:
    RankingMailBody(const RankingPageState& page, const Settings& settings,
                    std::vector<std::string> customMessage, const Clock& clock);
    ReportKind kind() const override { return ReportKind::Ranking; }
    void compose(std::vector<std::string>& lines) const override;

private:
    const RankingPageState& page_;
    const Settings& settings_;
    std::vector<std::string> customMessage_;
    const Clock& clock_;
};

// "EMAIL Report": the mail settings checks with their messages. Returns whether the
// e-mail report dialog may open, with a RankingMailBody.
bool checkRankingMailSettings(const Settings& settings, Platform& platform);

// The "EMAIL Report" button without a window, for the command line: the checks, a dialog
// composed with the ranking body, "To:" set to the address, Send. Returns whether the
// mail went out; a failure of the mail component throws MailError.
bool mailRankingReport(const RankingPageState& page, const Settings& settings,
                       std::vector<std::string> customMessage, const Clock& clock,
                       Platform& platform, MailSender& sender, const std::string& to);
// The same with a body of the caller's (a ranking body with more in it).
bool mailRankingBody(const ReportBody& body, const Settings& settings, Platform& platform,
                     MailSender& sender, const std::string& to);

} // namespace veltrop

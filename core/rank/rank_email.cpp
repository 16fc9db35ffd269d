/*
 * Wraps the ranking report as a mail body and sends it without a window: the body's lines come
 * from rankEmailBodyLines at compose time, and sending runs the settings check, then drives an
 * EmailReportDialog through loading, addressing and send.
 */
#include "core/rank/rank_email.h"

#include "core/rank/rank_reports.h"

#include <memory>

namespace veltrop {

RankingMailBody::RankingMailBody(const RankingPageState& page, const Settings& settings,
                                 std::vector<std::string> customMessage, const Clock& clock)
    : page_(page), settings_(settings), customMessage_(std::move(customMessage)), clock_(clock) {}

void RankingMailBody::compose(std::vector<std::string>& lines) const {
    // Built afresh on each compose from the referenced page, settings and clock, then moved onto
    // the end of lines.
    auto body = rankEmailBodyLines(page_, settings_, customMessage_, clock_);
    lines.insert(lines.end(), std::make_move_iterator(body.begin()),
                 std::make_move_iterator(body.end()));
}

bool checkRankingMailSettings(const Settings& settings, Platform& platform) {
    return openEmailReport(ReportKind::Ranking, settings, platform, 0);
}

bool mailRankingReport(const RankingPageState& page, const Settings& settings,
                       std::vector<std::string> customMessage, const Clock& clock,
                       Platform& platform, MailSender& sender, const std::string& to) {
    const RankingMailBody body(page, settings, std::move(customMessage), clock);
    return mailRankingBody(body, settings, platform, sender, to);
}

bool mailRankingBody(const ReportBody& body, const Settings& settings, Platform& platform,
                     MailSender& sender, const std::string& to) {
    // A failed check returns false before any dialog exists.
    if (!checkRankingMailSettings(settings, platform))
        return false;
    PlatformMailObserver user(platform);
    // The dialog gets its own shared copy of the settings, while the body stays a reference.
    EmailReportDialog dialog(std::make_shared<const Settings>(settings), body, user, sender);
    dialog.loadData();
    dialog.to = to;
    return dialog.send();
}

} // namespace veltrop

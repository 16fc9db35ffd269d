// Help contexts: each control that has a help topic carries its number; F1 and Help open
// the help file at the topic of the focused control (or of the nearest parent that has one).
#pragma once

class QWidget;

namespace veltrop::gui {

void setHelpContext(QWidget* widget, int context);
// The context of widget or of its nearest parent that has one; 0 when none has.
int helpContextOf(const QWidget* widget);

// The topics of the pages and windows as wholes, for the controls that have no topic of their
// own; the finer topics are numbered where their controls are made.
namespace helpTopic {
inline constexpr int kSiteDataPage = 8001;
inline constexpr int kEnginesPage = 8002;
inline constexpr int kSubmitPage = 8003;
inline constexpr int kPageBuilderPage = 8004;
inline constexpr int kSearchPage = 8005;
inline constexpr int kRankingPage = 8006;
inline constexpr int kOptionsPage = 8007;
inline constexpr int kIndexNowWindow = 8101;
inline constexpr int kMailServerWindow = 8102;
inline constexpr int kDataUpdateWindow = 8103;
inline constexpr int kSignupWindow = 8104;
inline constexpr int kAboutWindow = 8105;
inline constexpr int kErrorLogWindow = 8106;
inline constexpr int kHttpResponsesWindow = 8107;
inline constexpr int kPauseWindow = 8108;
inline constexpr int kRankingInfoWindow = 8109;
inline constexpr int kRankTrackerWindow = 8110;
inline constexpr int kScheduleWindow = 8111;
inline constexpr int kMailReportWindow = 3012;
} // namespace helpTopic

} // namespace veltrop::gui

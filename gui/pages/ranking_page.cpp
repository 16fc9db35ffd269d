#include "gui/pages/ranking_page.h"

namespace veltrop::gui {

RankingPage::RankingPage(PageContext& context, QWidget* parent) : TabPage(context, parent) {
    setObjectName(QStringLiteral("rankingPage"));
}

} // namespace veltrop::gui

// The "Ranking" page: the position of a site in eight engines' result lists.
#pragma once

#include "gui/pages/tab_page.h"

namespace veltrop::gui {

class RankingPage : public TabPage {
    Q_OBJECT
public:
    explicit RankingPage(PageContext& context, QWidget* parent = nullptr);

    QString caption() const override { return tr("Ranking"); }
};

} // namespace veltrop::gui

// The "Search" page: looks a site up at one engine in the web browser.
#pragma once

#include "gui/pages/tab_page.h"

namespace veltrop::gui {

class SearchPage : public TabPage {
    Q_OBJECT
public:
    explicit SearchPage(PageContext& context, QWidget* parent = nullptr);

    QString caption() const override { return tr("Search"); }
};

} // namespace veltrop::gui

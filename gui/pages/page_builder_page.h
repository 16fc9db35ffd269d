// The "Page Builder" page: a META-tag page from a title, keywords and a description.
#pragma once

#include "gui/pages/tab_page.h"

namespace veltrop::gui {

class PageBuilderPage : public TabPage {
    Q_OBJECT
public:
    explicit PageBuilderPage(PageContext& context, QWidget* parent = nullptr);

    QString caption() const override { return tr("Page Builder"); }
};

} // namespace veltrop::gui

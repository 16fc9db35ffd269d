// The "Site Data" page: the site record, Clear All Fields, Save Current Site and Load Saved Site.
#pragma once

#include "gui/pages/tab_page.h"

namespace veltrop::gui {

class SiteDataPage : public TabPage {
    Q_OBJECT
public:
    explicit SiteDataPage(PageContext& context, QWidget* parent = nullptr);

    QString caption() const override { return tr("Site Data"); }
};

} // namespace veltrop::gui

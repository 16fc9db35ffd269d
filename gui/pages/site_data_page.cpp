#include "gui/pages/site_data_page.h"

namespace veltrop::gui {

SiteDataPage::SiteDataPage(PageContext& context, QWidget* parent) : TabPage(context, parent) {
    setObjectName(QStringLiteral("siteDataPage"));
}

} // namespace veltrop::gui

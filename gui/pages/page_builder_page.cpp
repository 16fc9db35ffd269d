/*
 * Creates the Page Builder page and gives it its object name.
 */
#include "gui/pages/page_builder_page.h"

namespace veltrop::gui {

PageBuilderPage::PageBuilderPage(PageContext& context, QWidget* parent) : TabPage(context, parent) {
    setObjectName(QStringLiteral("pageBuilderPage"));
}

} // namespace veltrop::gui

#include "gui/pages/search_page.h"

namespace veltrop::gui {

SearchPage::SearchPage(PageContext& context, QWidget* parent) : TabPage(context, parent) {
    setObjectName(QStringLiteral("searchPage"));
}

} // namespace veltrop::gui

#include "gui/pages/submit_page.h"

namespace veltrop::gui {

SubmitPage::SubmitPage(PageContext& context, QWidget* parent) : TabPage(context, parent) {
    setObjectName(QStringLiteral("submitPage"));
}

} // namespace veltrop::gui

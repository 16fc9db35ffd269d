#include "gui/pages/engines_page.h"

namespace veltrop::gui {

EnginesPage::EnginesPage(PageContext& context, QWidget* parent) : TabPage(context, parent) {
    setObjectName(QStringLiteral("enginesPage"));
}

} // namespace veltrop::gui

#include "gui/pages/options_page.h"

namespace veltrop::gui {

OptionsPage::OptionsPage(PageContext& context, QWidget* parent) : TabPage(context, parent) {
    setObjectName(QStringLiteral("optionsPage"));
}

} // namespace veltrop::gui

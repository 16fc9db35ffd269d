/*
 * Builds the page base, keeping a reference to the shared page context.
 */
#include "gui/pages/tab_page.h"

namespace veltrop::gui {

// Only a reference is stored, so the context must outlive the page.
TabPage::TabPage(PageContext& context, QWidget* parent) : QWidget(parent), context_(context) {}

} // namespace veltrop::gui

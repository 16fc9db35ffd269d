// Where windows open.
#pragma once

class QWidget;

namespace veltrop::gui {

// Moves a top-level widget to the centre of its screen.
void centreOnScreen(QWidget& widget);

} // namespace veltrop::gui

// A push button of a window's own row of buttons: named for the tests and the help, and
// never the default button that Return presses.
#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace veltrop::gui {

QPushButton* namedButton(QWidget* parent, const QString& text, const char* objectName);

} // namespace veltrop::gui

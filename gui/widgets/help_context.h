// Help contexts: each control that has a help topic carries its number; F1 and Help open
// the help file at the topic of the focused control (or of the nearest parent that has one).
#pragma once

class QWidget;

namespace veltrop::gui {

void setHelpContext(QWidget* widget, int context);
// The context of widget or of its nearest parent that has one; 0 when none has.
int helpContextOf(const QWidget* widget);

} // namespace veltrop::gui

/*
 * Centres a widget's frame on the usable area of its own screen, or of the primary screen; nothing
 * moves when there is no screen.
 */
#include "gui/widgets/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace veltrop::gui {

void centreOnScreen(QWidget& widget) {
    const QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect available = screen->availableGeometry();
    const QSize size = widget.frameGeometry().size();
    // Example: an available area of 1920x1040 at the origin has centre (959, 519), so an 800x600
    // frame is moved to (559, 219).
    widget.move(available.center() - QPoint(size.width() / 2, size.height() / 2));
}

} // namespace veltrop::gui

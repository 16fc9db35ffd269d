/*
 * Painted entirely in paintEvent: a circle filled with a radial gradient that is lighter toward
 * its upper left, in the chosen colour when lit and dark grey when out.
 */
#include "gui/widgets/led.h"

#include <QPainter>

namespace veltrop::gui {

Led::Led(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Led::setLit(bool lit) {
    if (lit_ == lit)
        return;
    lit_ = lit;
    update();
}

void Led::setColour(const QColor& colour) {
    colour_ = colour;
    update();
}

void Led::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Two pixels less than the shorter side leaves room for the 1-pixel outline: a 14 by 14 widget
    // draws a 12-pixel circle at (1, 1).
    const int side = qMin(width(), height()) - 2;
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const QColor fill = lit_ ? colour_ : QColor(0x40, 0x40, 0x40);
    QRadialGradient shine(circle.center() - QPointF(side / 5.0, side / 5.0), side * 0.7);
    shine.setColorAt(0, fill.lighter(lit_ ? 160 : 130));
    shine.setColorAt(1, fill);
    painter.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    painter.setBrush(shine);
    painter.drawEllipse(circle);
}

} // namespace veltrop::gui

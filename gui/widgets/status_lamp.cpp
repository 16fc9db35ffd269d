/*
 * Paints a round lamp as a radial-gradient disc. When it is lit with a positive period, a timer
 * flips phaseOn_ every half period and repaints. paintEvent shows the full colour only while
 * showsColour() holds. setLit and setBlinkPeriod both go through restartBlink, which starts each
 * blink in its on phase.
 */
#include "gui/widgets/status_lamp.h"

#include <QPainter>

namespace veltrop::gui {

StatusLamp::StatusLamp(QWidget* parent) : QWidget(parent) {
    // The widget is fixed at the 16x16 size hint.
    setFixedSize(sizeHint());
    connect(&blink_, &QTimer::timeout, this, [this] {
        phaseOn_ = !phaseOn_;
        update();
    });
}

void StatusLamp::setColour(const QColor& colour) {
    colour_ = colour;
    update();
}

void StatusLamp::setLit(bool lit) {
    // Repeating the same state returns early, so a running blink keeps its phase.
    if (lit_ == lit)
        return;
    lit_ = lit;
    restartBlink();
}

void StatusLamp::setBlinkPeriod(int milliseconds) {
    period_ = milliseconds;
    restartBlink();
}

void StatusLamp::restartBlink() {
    phaseOn_ = true;
    if (lit_ && period_ > 0)
        blink_.start(period_ / 2);
    else
        blink_.stop();
    update();
}

void StatusLamp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The dark face is the colour at a quarter of its brightness.
    const QColor face = showsColour() ? colour_ : colour_.darker(400);
    // The highlight centre sits toward the top-left corner, giving the disc a lit-from-above look.
    QRadialGradient light(width() * 0.35, height() * 0.35, width() * 0.6);
    light.setColorAt(0, face.lighter(160));
    light.setColorAt(1, face);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    painter.setBrush(light);
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}

} // namespace veltrop::gui

/*
 * A green-on-black three-digit LCD counter: values are clamped to 0 to 999 and drawn by showValue,
 * which shows an empty display at 0 when blanking at zero is on.
 */
#include "gui/widgets/led_counter.h"

#include <algorithm>

namespace veltrop::gui {

LedCounter::LedCounter(QWidget* parent) : QLCDNumber(3, parent) {
    setSegmentStyle(QLCDNumber::Flat);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, QColor(0x00, 0xFF, 0x00));
    setPalette(colours);
    setFixedSize(44, 22);
    // Matches what showValue would draw here, since blanking starts off.
    display(0);
}

void LedCounter::setValue(int value) {
    value_ = std::clamp(value, 0, 999);
    showValue();
}

void LedCounter::setBlankAtZero(bool blank) {
    blankAtZero_ = blank;
    showValue();
}

void LedCounter::showValue() {
    if (value_ == 0 && blankAtZero_)
        display(QString());
    else
        display(value_);
}

} // namespace veltrop::gui

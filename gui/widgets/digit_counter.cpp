/*
 * A red-on-black three-digit LCD counter: setValue clamps the value and showValue draws it, or
 * draws an empty display when the value is 0 and blanking at zero is on.
 */
#include "gui/widgets/digit_counter.h"

#include <QPalette>

#include <algorithm>

namespace veltrop::gui {

DigitCounter::DigitCounter(QWidget* parent) : QLCDNumber(3, parent) {
    setSegmentStyle(QLCDNumber::Flat);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, QColor(0xFF, 0x30, 0x30));
    colours.setColor(QPalette::Light, QColor(0xFF, 0x30, 0x30));
    colours.setColor(QPalette::Dark, QColor(0x60, 0x00, 0x00));
    setPalette(colours);
    setFixedSize(42, 22);
    showValue();
}

void DigitCounter::setValue(int value) {
    // Clamped so the value always fits three digits: 1250 shows 999, and -4 shows 0.
    value_ = std::clamp(value, 0, 999);
    showValue();
}

void DigitCounter::setBlankAtZero(bool blank) {
    blankAtZero_ = blank;
    showValue();
}

void DigitCounter::showValue() {
    if (value_ == 0 && blankAtZero_)
        display(QString());
    else
        display(value_);
}

} // namespace veltrop::gui

/*
 * While blinking, a timer flips shown_ every half period, and paintEvent draws the label only when
 * shown_ is set, so the text vanishes without its content or layout changing.
 */
#include "gui/widgets/blinking_label.h"

namespace veltrop::gui {

namespace {
constexpr int kHalfPeriodMs = 500;
} // namespace

BlinkingLabel::BlinkingLabel(QWidget* parent) : QLabel(parent) {
    connect(&blink_, &QTimer::timeout, this, [this] {
        shown_ = !shown_;
        update();
    });
}

void BlinkingLabel::setBlinking(bool blinking) {
    if (blinking == blink_.isActive())
        return;
    shown_ = true;
    if (blinking)
        blink_.start(kHalfPeriodMs);
    else
        blink_.stop();
    update();
}

void BlinkingLabel::paintEvent(QPaintEvent* event) {
    if (shown_)
        QLabel::paintEvent(event);
}

} // namespace veltrop::gui

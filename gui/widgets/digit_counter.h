// A three-digit LED counter: 0 to 999, without leading zeros; a value outside that range
// shows its nearest end. A counter made blankAtZero shows nothing at 0.
#pragma once

#include <QLCDNumber>

namespace veltrop::gui {

class DigitCounter : public QLCDNumber {
    Q_OBJECT
public:
    explicit DigitCounter(QWidget* parent = nullptr);

    int value() const { return value_; }
    void setValue(int value);
    void setBlankAtZero(bool blank);

private:
    void showValue();

    int value_ = 0;
    bool blankAtZero_ = false;
};

} // namespace veltrop::gui

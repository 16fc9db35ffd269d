// A three-digit LED counter: 0 to 999, without leading zeros. One made blankAtZero shows
// nothing at 0.
#pragma once

#include <QLCDNumber>

namespace veltrop::gui {

class LedCounter : public QLCDNumber {
    Q_OBJECT
public:
    explicit LedCounter(QWidget* parent = nullptr);

    // Values outside 0 to 999 show as the nearest end of that range.
    void setValue(int value);
    int value() const { return value_; }
    void setBlankAtZero(bool blank);

private:
    void showValue();

    int value_ = 0;
    bool blankAtZero_ = false;
};

} // namespace veltrop::gui

// A three-digit LED counter: 0 to 999, without leading zeros.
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

private:
    int value_ = 0;
};

} // namespace veltrop::gui

// The Submit page's status lamp: a round light of a settable colour that blinks with a
// settable period while it is lit, and shows dark when it is off.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace veltrop::gui {

class StatusLamp : public QWidget {
    Q_OBJECT
public:
    explicit StatusLamp(QWidget* parent = nullptr);

    void setColour(const QColor& colour);
    QColor colour() const { return colour_; }
    void setLit(bool lit);
    bool isLit() const { return lit_; }
    // The blink period in milliseconds (on for half of it, off for the other half).
    void setBlinkPeriod(int milliseconds);
    int blinkPeriod() const { return period_; }
    // Whether the light shows its colour at this moment (false in the dark half of a blink).
    bool showsColour() const { return lit_ && phaseOn_; }

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restartBlink();

    QColor colour_{Qt::green};
    bool lit_ = false;
    bool phaseOn_ = true;
    int period_ = 1000;
    QTimer blink_;
};

} // namespace veltrop::gui

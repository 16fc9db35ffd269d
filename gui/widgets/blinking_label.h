// A text that can blink: while blinking, the text shows and hides every half second.
#pragma once

#include <QLabel>
#include <QTimer>

namespace veltrop::gui {

class BlinkingLabel : public QLabel {
    Q_OBJECT
public:
    explicit BlinkingLabel(QWidget* parent = nullptr);

    void setBlinking(bool blinking);
    bool isBlinking() const { return blink_.isActive(); }
    // Whether the text shows at this moment (false in the hidden half of a blink).
    bool textShown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer blink_;
    bool shown_ = true;
};

} // namespace veltrop::gui

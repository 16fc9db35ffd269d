// A round indicator light: lit in its colour, dark grey when out.
#pragma once

#include <QColor>
#include <QWidget>

namespace veltrop::gui {

class Led : public QWidget {
    Q_OBJECT
public:
    explicit Led(QWidget* parent = nullptr);

    bool isLit() const { return lit_; }
    void setLit(bool lit);
    QColor colour() const { return colour_; }
    void setColour(const QColor& colour);

    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool lit_ = false;
    QColor colour_ = QColor(0xFF, 0x20, 0x20);
};

} // namespace veltrop::gui

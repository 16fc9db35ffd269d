// The product logo, drawn: on the splash and in the About dialog.
#pragma once

#include <QWidget>

namespace veltrop::gui {

class Logo : public QWidget {
    Q_OBJECT
public:
    explicit Logo(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace veltrop::gui

/*
 * Draws the logo in paint code: a diagonal blue gradient, with the product name in large bold
 * white and a small line beneath it.
 */
#include "gui/widgets/logo.h"

#include <QPainter>

namespace veltrop::gui {

Logo::Logo(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("logo"));
}

void Logo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, width(), height());
    background.setColorAt(0, QColor(0x10, 0x3a, 0x6e));
    background.setColorAt(1, QColor(0x2f, 0x7d, 0xc8));
    painter.fillRect(rect(), background);
    painter.setPen(Qt::white);
    QFont title = font();
    title.setPointSize(24);
    title.setBold(true);
    painter.setFont(title);
    // The two text rectangles are trimmed at opposite ends, which moves the title up and the
    // subtitle down from the centre.
    painter.drawText(rect().adjusted(0, 0, 0, -22), Qt::AlignCenter, QStringLiteral("Veltrop"));
    QFont small = font();
    small.setPointSize(8);
    painter.setFont(small);
    painter.drawText(rect().adjusted(0, 48, 0, 0), Qt::AlignCenter,
                     QStringLiteral("Web site submission"));
}

} // namespace veltrop::gui

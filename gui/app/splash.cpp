#include "gui/app/splash.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace veltrop::gui {

Splash::Splash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    sinceCreation_.start();
    setObjectName(QStringLiteral("splash"));
    setFixedSize(270, 90);
    centreOnScreen(*this);
}

void Splash::waitForMinimumTime() {
    const qint64 left = kSplashMilliseconds - sinceCreation_.elapsed();
    if (left <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(left), &loop, &QEventLoop::quit);
    loop.exec();
}

void Splash::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient background(0, 0, width(), height());
    background.setColorAt(0, QColor(0x10, 0x3a, 0x6e));
    background.setColorAt(1, QColor(0x2f, 0x7d, 0xc8));
    painter.fillRect(rect(), background);
    painter.setPen(Qt::white);
    QFont title = font();
    title.setPointSize(24);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(rect().adjusted(0, 0, 0, -20), Qt::AlignCenter, QStringLiteral("Veltrop"));
    QFont small = font();
    small.setPointSize(8);
    painter.setFont(small);
    painter.drawText(rect().adjusted(0, 50, 0, 0), Qt::AlignCenter,
                     QStringLiteral("Web site submission"));
}

void centreOnScreen(QWidget& widget) {
    const QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect available = screen->availableGeometry();
    const QSize size = widget.frameGeometry().size();
    widget.move(available.center() - QPoint(size.width() / 2, size.height() / 2));
}

} // namespace veltrop::gui

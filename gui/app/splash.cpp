/*
 * Builds the frameless splash window around the logo and starts its clock at construction.
 * waitForMinimumTime() then runs a local event loop for whatever remains of kSplashMilliseconds,
 * and a single-shot timer quits it.
 */
#include "gui/app/splash.h"

#include "gui/widgets/logo.h"
#include "gui/widgets/window_placement.h"

#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>

namespace veltrop::gui {

Splash::Splash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    sinceCreation_.start();
    setObjectName(QStringLiteral("splash"));
    setFixedSize(270, 90);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Logo(this));
    centreOnScreen(*this);
}

void Splash::waitForMinimumTime() {
    // For example, 500 ms after creation this leaves 1300.
    const qint64 left = kSplashMilliseconds - sinceCreation_.elapsed();
    if (left <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(left), &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace veltrop::gui

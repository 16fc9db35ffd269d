// The splash window: borderless, 270 by 90, centred, showing the product logo. It stays at
// least kSplashTime from its creation, and no longer than the main window's creation when
// that takes longer.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

namespace veltrop::gui {

inline constexpr int kSplashMilliseconds = 1800;

class Splash : public QWidget {
    Q_OBJECT
public:
    Splash();
    // Handles window events until kSplashMilliseconds have passed since the splash was
    // created; returns at once when they already have.
    void waitForMinimumTime();

private:
    QElapsedTimer sinceCreation_;
};

} // namespace veltrop::gui

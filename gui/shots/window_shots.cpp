/*
 * Registers three screenshot scenes, each building one window on its own: the splash, the About
 * dialog, and the signup dialog, which gets a settings snapshot and the main window's platform.
 */
#include "gui/app/main_window.h"
#include "gui/app/splash.h"
#include "gui/dialogs/about_dialog.h"
#include "gui/dialogs/signup_dialog.h"
#include "gui/plumbing/settings_snapshot.h"
#include "gui/shots/shots.h"

namespace veltrop::gui {

void addWindowShots(ShotList& shots) {
    shots.add("window-splash", [](MainWindow&) { return std::make_unique<Splash>(); });
    shots.add("dialog-TAbout", [](MainWindow&) { return std::make_unique<AboutDialog>(); });
    shots.add("dialog-maillistform", [](MainWindow& window) {
        return std::make_unique<SignupDialog>(snapshotOf(window.state().settings),
                                              window.platform());
    });
}

} // namespace veltrop::gui

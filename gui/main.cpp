// veltrop: the desktop program. Options: --appdir DIR (the application directory, by
// default the current directory) and --settings FILE (the settings file, by default
// $XDG_CONFIG_HOME/Norvane/Veltrop.ini).
//
// One window per application directory: a second window on a directory that already has
// one says so and ends with exit code 1, before it shows anything.
#include "core/app/window_lock.h"
#include "gui/app/application.h"
#include "gui/app/main_window.h"
#include "gui/app/program_look.h"
#include "gui/app/splash.h"
#include "gui/plumbing/modal_runner.h"
#include "gui/plumbing/qt_platform.h"
#include "gui/widgets/window_placement.h"

#include <QCommandLineParser>
#include <QDir>

#include <exception>

namespace {

int runWindow(veltrop::gui::Application& app, veltrop::gui::QtPlatform& platform) {
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption appDirOption(QStringLiteral("appdir"),
                                          QStringLiteral("The application directory."),
                                          QStringLiteral("DIR"));
    const QCommandLineOption settingsOption(
        QStringLiteral("settings"), QStringLiteral("The settings file."), QStringLiteral("FILE"));
    parser.addOption(appDirOption);
    parser.addOption(settingsOption);
    parser.process(app);

    const veltrop::AppDir appDir =
        parser.isSet(appDirOption)
            ? veltrop::AppDir(QDir(parser.value(appDirOption)).absolutePath().toStdString())
            : veltrop::AppDir::current();
    const std::string settingsPath = parser.isSet(settingsOption)
                                         ? parser.value(settingsOption).toStdString()
                                         : veltrop::SettingsStore::defaultPath();

    // Held until the program ends; the kernel lets go of it if the program is killed.
    const auto lock = veltrop::WindowLock::acquire(appDir);
    if (!lock) {
        platform.showMessage(veltrop::windowAlreadyOpenMessage(appDir));
        return 1;
    }

    veltrop::gui::Splash splash;
    splash.show();
    QApplication::processEvents();

    veltrop::gui::ExecModalRunner modals;
    veltrop::gui::MainWindow window(appDir, veltrop::SettingsStore(settingsPath), platform, modals);
    platform.setDialogParent(&window);

    splash.waitForMinimumTime();
    splash.close();
    window.show();
    veltrop::gui::centreOnScreen(window);
    const int exitCode = QApplication::exec();
    platform.setDialogParent(nullptr);
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    veltrop::gui::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrop"));
    veltrop::gui::applyProgramLook();

    veltrop::gui::QtPlatform platform;
    app.setMessagePlatform(&platform);
    try {
        return runWindow(app, platform);
    } catch (const std::exception& e) {
        // Before the event loop (the window's creation): no window to go on with.
        platform.showMessage(e.what());
        return 1;
    }
}

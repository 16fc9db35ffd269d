// veltrop: the desktop program. Options: --appdir DIR (the application directory, by
// default the current directory) and --settings FILE (the settings file, by default
// $XDG_CONFIG_HOME/Norvane/Veltrop.ini).
#include "gui/app/main_window.h"
#include "gui/app/modal_runner.h"
#include "gui/app/program_look.h"
#include "gui/app/qt_platform.h"
#include "gui/app/splash.h"
#include "gui/widgets/window_placement.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrop"));
    veltrop::gui::applyProgramLook();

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

    veltrop::gui::Splash splash;
    splash.show();
    QApplication::processEvents();

    const veltrop::AppDir appDir =
        parser.isSet(appDirOption)
            ? veltrop::AppDir(QDir(parser.value(appDirOption)).absolutePath().toStdString())
            : veltrop::AppDir::current();
    const std::string settingsPath = parser.isSet(settingsOption)
                                         ? parser.value(settingsOption).toStdString()
                                         : veltrop::SettingsStore::defaultPath();

    veltrop::gui::QtPlatform platform;
    veltrop::gui::ExecModalRunner modals;
    veltrop::gui::MainWindow window(appDir, veltrop::SettingsStore(settingsPath), platform, modals);
    platform.setDialogParent(&window);

    splash.waitForMinimumTime();
    splash.close();
    window.show();
    veltrop::gui::centreOnScreen(window);
    return QApplication::exec();
}

// The desktop program as a whole: one window per application folder, the command line
// beside a window, and files that cannot be read, at start-up and while the window runs.
// The window tests start the real program (offscreen); the others open the main window in
// this process, under the program's own QApplication.
//
// The superuser reads files whatever their permissions say, so a run as root goes on as
// the user "nobody" (the tests that need an unreadable file are skipped, with the reason,
// when that is not possible).
#include "core/app/window_lock.h"
#include "core/base/files.h"
#include "gui/app/application.h"
#include "tests/gui/gui_fixture.h"

#include <QLineEdit>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cerrno>
#include <fstream>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using veltrop::gui::test::GuiFixture;

namespace {

constexpr int kStartLimitMs = 30000;

// Why files cannot be made unreadable in this run; empty when they can.
QString g_noUnreadableFiles;

// Gives up the superuser's rights for the rest of the run. Empty when the run may make
// files unreadable; otherwise why not.
QString dropSuperuserRights() {
    if (::geteuid() != 0)
        return {};
    const passwd* user = ::getpwnam("nobody");
    if (user == nullptr)
        return QStringLiteral("running as root and there is no user 'nobody' to run as: the "
                              "superuser reads files regardless of their permissions");
    const gid_t gid = user->pw_gid;
    const uid_t uid = user->pw_uid;
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
        return QStringLiteral("running as root and the user 'nobody' could not be taken on: "
                              "the superuser reads files regardless of their permissions");
    // The runtime folder given to the tests belongs to root.
    qunsetenv("XDG_RUNTIME_DIR");
    return {};
}

veltrop::gui::Application& application() {
    return *static_cast<veltrop::gui::Application*>(QCoreApplication::instance());
}

// The messages of the program go to the fixture's platform while the object lives.
struct MessagesTo {
    explicit MessagesTo(veltrop::Platform& platform) {
        application().setMessagePlatform(&platform);
    }
    ~MessagesTo() { application().setMessagePlatform(nullptr); }
};

// The process holding the window lock of folder, from the kernel's list of locks; 0 when
// none holds it.
qint64 lockHolder(const veltrop::test::TempDir& folder) {
    struct stat lockFile {};
    if (::stat(folder.file("veltrop.lock").c_str(), &lockFile) != 0)
        return 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter has "->" after the number.
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, device;
        qint64 pid = 0;
        fields >> number >> kind >> mode >> access >> pid >> device;
        if (kind != "FLOCK" || access != "WRITE")
            continue;
        const std::string inode = device.substr(device.rfind(':') + 1);
        if (std::to_string(lockFile.st_ino) == inode)
            return pid;
    }
    return 0;
}

// An application folder with the bundled data and a settings file of its own in which the
// first use is over (no sign-up form).
struct AppFolder {
    AppFolder() {
        veltrop::test::copyBundledData(dir.path());
        veltrop::Settings settings;
        settings.firstTime = false;
        veltrop::SettingsStore(dir.file("settings.ini")).write(settings);
    }
    QString path() const { return QString::fromStdString(dir.path()); }
    veltrop::test::TempDir dir;
};

// The real program on an application folder, offscreen; killed at the end if it still runs.
class Window {
public:
    explicit Window(const veltrop::test::TempDir& folder) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(VELTROP_GUI_PATH),
                       {QStringLiteral("--appdir"), QString::fromStdString(folder.path()),
                        QStringLiteral("--settings"),
                        QString::fromStdString(folder.file("settings.ini"))});
        process_.waitForStarted();
    }
    ~Window() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    QProcess& process() { return process_; }
    bool running() const { return process_.state() == QProcess::Running; }
    qint64 pid() const { return process_.processId(); }
    // What it wrote to standard error so far.
    QString errors() {
        errors_ += QString::fromUtf8(process_.readAllStandardError());
        return errors_;
    }

private:
    QProcess process_;
    QString errors_;
};

// Waits until the window holds the lock of folder.
bool holdsLock(Window& window, const veltrop::test::TempDir& folder) {
    return QTest::qWaitFor([&] { return lockHolder(folder) == window.pid() || !window.running(); },
                           kStartLimitMs) &&
           lockHolder(folder) == window.pid();
}

void makeUnreadable(const std::string& path) {
    QVERIFY2(::chmod(path.c_str(), 0) == 0, path.c_str());
}

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT
private slots:
    void oneWindowPerApplicationFolder() {
        AppFolder folder, otherFolder;
        Window first(folder.dir);
        QVERIFY2(holdsLock(first, folder.dir), qPrintable(first.errors()));

        Window second(folder.dir);
        QVERIFY(second.process().waitForFinished(kStartLimitMs));
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QVERIFY(second.process().exitCode() != 0);
        const QString named =
            QStringLiteral("Veltrop is already open on the folder %1.").arg(folder.path());
        QVERIFY2(second.errors().contains(named), qPrintable(second.errors()));

        // The first window goes on, still the folder's only window; another folder has a
        // window of its own.
        QVERIFY(first.running());
        QCOMPARE(lockHolder(folder.dir), first.pid());
        Window other(otherFolder.dir);
        QVERIFY2(holdsLock(other, otherFolder.dir), qPrintable(other.errors()));
        QVERIFY(first.running());
    }

    void aKilledWindowLeavesNothingThatBlocks() {
        AppFolder folder;
        Window killed(folder.dir);
        QVERIFY2(holdsLock(killed, folder.dir), qPrintable(killed.errors()));
        killed.process().kill();
        QVERIFY(killed.process().waitForFinished(kStartLimitMs));

        Window next(folder.dir);
        QVERIFY2(holdsLock(next, folder.dir), qPrintable(next.errors()));
        QVERIFY(!next.errors().contains(QStringLiteral("already open")));
    }

    void theCommandLineWorksBesideAWindow() {
        AppFolder folder;
        Window window(folder.dir);
        QVERIFY2(holdsLock(window, folder.dir), qPrintable(window.errors()));

        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"site", "set", "URL=beside.example", "TITLE=Beside"},
              {"profile", "save", "Beside"}}) {
            const auto result = veltrop::test::runCliIn(folder.dir, command);
            QVERIFY2(result.exitCode == 0, result.err.c_str());
        }
        const auto listed = veltrop::test::runCliIn(folder.dir, {"profile", "list"});
        QCOMPARE(listed.out, std::string("Beside\n"));
        QVERIFY(window.running());
        QCOMPARE(lockHolder(folder.dir), window.pid());
    }

    void anUnreadableDataFileAtStartUp_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("engine index") << QStringLiteral("data/sites.vlx");
        QTest::newRow("categories") << QStringLiteral("data/categories.vlx");
    }

    // The window gives the message the command line gives, goes on, and leaves the user's
    // record on disk as it was.
    void anUnreadableDataFileAtStartUp() {
        if (!g_noUnreadableFiles.isEmpty())
            QSKIP(qPrintable(g_noUnreadableFiles));
        QFETCH(QString, file);

        GuiFixture f;
        const std::string lastSite = "[LastSaved]\r\nFORWARD=http://\r\nURL=kept.example\r\n";
        veltrop::test::writeBytes(f.file("sites/last.vlx"), lastSite);
        makeUnreadable(f.file(file.toStdString()));
        const auto cli = veltrop::test::runCliIn(f.appFolder, {"start"});
        QCOMPARE(cli.exitCode, 1);
        const std::string message = cli.err.substr(0, cli.err.find('\n'));
        QVERIFY2(message.find(file.toStdString()) != std::string::npos, cli.err.c_str());

        // The real program: the message, and the window still there.
        Window window(f.appFolder);
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return window.errors().contains(QString::fromStdString(message)) ||
                                !window.running();
                     },
                     kStartLimitMs),
                 qPrintable(window.errors()));
        QVERIFY2(window.running(), qPrintable(window.errors()));
        QVERIFY(holdsLock(window, f.appFolder));
        window.process().kill();
        window.process().waitForFinished();

        // The same in this process, through to shutdown.
        f.openWindow();
        QCOMPARE(f.platform.messages, std::vector<std::string>{message});
        QVERIFY(f.window().isVisible());
        f.closeWindow();
        QCOMPARE(veltrop::test::readBytes(f.file("sites/last.vlx")), lastSite);
    }

    // A file that cannot be read while the window runs: the message, and the window goes on
    // with the user's record, which shutdown still writes.
    void anErrorInAnActionIsShownAndTheWindowGoesOn() {
        if (!g_noUnreadableFiles.isEmpty())
            QSKIP(qPrintable(g_noUnreadableFiles));
        GuiFixture f;
        const MessagesTo messages(f.platform);
        f.openWindow();
        auto* title = f.get<QLineEdit>("title");
        title->clear();
        QTest::keyClicks(title, "Still Here");

        // Switching pages reads the list of saved full URLs.
        const std::string urlList = f.file("sites/vlxurls.vlx");
        veltrop::test::writeBytes(urlList, "http://a.example\r\n");
        makeUnreadable(urlList);
        QTabBar* tabs = f.window().pageControl()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());

        QCOMPARE(f.platform.messages,
                 std::vector<std::string>{veltrop::IoError(urlList, EACCES).what()});
        QVERIFY(f.window().isVisible());
        QCOMPARE(f.window().state().site.title, std::string("Still Here"));
        f.closeWindow();
        QVERIFY(veltrop::test::readBytes(f.file("sites/last.vlx")).find("TITLE=Still Here") !=
                std::string::npos);
    }
};

int main(int argc, char** argv) {
    g_noUnreadableFiles = dropSuperuserRights();
    veltrop::gui::Application app(argc, argv);
    ProgramTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "program_test.moc"

// The window shares the settings file and the files of its application folder with other
// programs: veltrop-cli runs from cron, a window on another folder. Closing the window
// writes only what its user changed, so what the others wrote while it was open stays.
#include "tests/gui/gui_fixture.h"

#include "core/base/ini_file.h"

#include <QCheckBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>

using veltrop::gui::test::GuiFixture;

namespace {

// Clicks a check box on its box, as a user does.
void tick(GuiFixture& f, const char* name) {
    auto* box = f.get<QCheckBox>(name);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

std::string storedSetting(const std::string& settingsPath, const char* name) {
    return veltrop::IniFile(settingsPath, veltrop::IniLines::Whole).readString("init", name);
}

// The files beside the settings file that hold a settings file set aside.
QStringList setAside(const std::string& settingsPath) {
    const QFileInfo info(QString::fromStdString(settingsPath));
    return info.dir().entryList({info.fileName() + ".unreadable-*"}, QDir::Files);
}

// How many of the messages shown tell of a settings file set aside.
long setAsideMessages(const std::vector<std::string>& messages) {
    return std::count_if(messages.begin(), messages.end(), [](const std::string& m) {
        return m.find("could not be read as settings") != std::string::npos;
    });
}

} // namespace

class SharedFilesTest : public QObject {
    Q_OBJECT
private slots:
    void settingsSetByTheCommandLineSurviveTheWindowsClose() {
        GuiFixture f;
        veltrop::test::writeBytes(
            f.settingsPath, veltrop::test::crlf({"[init]", "FirstTime=0", "HTTPTimeOut=10", ""}));
        f.openWindow();
        const auto cli = veltrop::test::runCliIn(
            f.appFolder, {"settings", "set", "HTTPTimeOut=42", "AutoText=1"});
        QCOMPARE(cli.exitCode, 0);
        tick(f, "htmlcheck"); // the window's own change
        f.closeWindow();

        QCOMPARE(storedSetting(f.settingsPath, "HTTPTimeOut"), std::string("42"));
        QCOMPARE(storedSetting(f.settingsPath, "AutoText"), std::string("1"));
        QCOMPARE(storedSetting(f.settingsPath, "AutoHTML"), std::string("1"));
        QCOMPARE(storedSetting(f.settingsPath, "FirstTime"), std::string("0"));
        QVERIFY(f.platform.messages.empty());
    }

    // Two windows on two folders with one settings file: each keeps the other's change,
    // whichever closes last.
    void twoWindowsOnOneSettingsFileKeepBothChanges() {
        GuiFixture first;
        GuiFixture second;
        second.settingsPath = first.settingsPath;
        first.openWindow();
        second.openWindow();
        tick(first, "htmlcheck");
        tick(second, "textcheck");
        first.closeWindow();
        second.closeWindow();

        QCOMPARE(storedSetting(first.settingsPath, "AutoHTML"), std::string("1"));
        QCOMPARE(storedSetting(first.settingsPath, "AutoText"), std::string("1"));
    }

    // The custom message is one value: written at close only when the window's user
    // changed it, so a message another program wrote meanwhile stays otherwise.
    void customMessageWrittenByAnotherProgramSurvivesTheWindowsClose() {
        GuiFixture f;
        const std::string message = f.file("sites/custmsg.vlx");
        veltrop::test::writeBytes(message, veltrop::test::crlf({"Hello"}));
        f.openWindow();
        veltrop::test::writeBytes(message, veltrop::test::crlf({"Hello from cron", "Bye"}));
        f.closeWindow();
        QCOMPARE(veltrop::test::readBytes(message),
                 veltrop::test::crlf({"Hello from cron", "Bye"}));

        // A message the user typed is the window's to write.
        f.openWindow();
        veltrop::test::writeBytes(message, veltrop::test::crlf({"Written meanwhile"}));
        auto* memo = f.get<QPlainTextEdit>("customMessageMemo");
        memo->selectAll();
        QTest::keyClick(memo, Qt::Key_Delete);
        QTest::keyClicks(memo, "Dear reader");
        f.closeWindow();
        QCOMPARE(veltrop::test::readBytes(message), veltrop::test::crlf({"Dear reader"}));
    }

    // A settings file of bytes that are no settings is kept beside itself, the user is told
    // once, and the defaults take its place.
    void unreadableSettingsFileIsKeptAndReportedOnce() {
        GuiFixture f;
        const std::string garbage("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xd8\xff\xe0", 20);
        veltrop::test::writeBytes(f.settingsPath, garbage);
        f.openWindow();
        QCOMPARE(setAsideMessages(f.platform.messages), 1L);
        const QStringList kept = setAside(f.settingsPath);
        QCOMPARE(kept.size(), 1);
        const std::string keptPath =
            QDir(QString::fromStdString(f.appFolder.path())).filePath(kept[0]).toStdString();
        QCOMPARE(veltrop::test::readBytes(keptPath), garbage);
        QVERIFY(f.platform.messages[0].find(keptPath) != std::string::npos);
        f.closeWindow();

        QCOMPARE(storedSetting(f.settingsPath, "HTTPTimeOut"), std::string("60"));
        QCOMPARE(storedSetting(f.settingsPath, "OrvikName"), std::string("Veltrop"));
        QCOMPARE(storedSetting(f.settingsPath, "FirstTime"), std::string("0"));

        f.openWindow();
        f.closeWindow();
        QCOMPARE(setAsideMessages(f.platform.messages), 1L);
        QCOMPARE(setAside(f.settingsPath).size(), 1);
        QCOMPARE(veltrop::test::readBytes(keptPath), garbage);
    }
};

QTEST_MAIN(SharedFilesTest)
#include "shared_files_test.moc"

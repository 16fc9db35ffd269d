// The "Options" page: its settings across a restart, the proxy fields, the port check while
// typing, the WAV file choice and the error log buttons.
#include "tests/gui/gui_fixture.h"

#include "gui/dialogs/error_log_viewer.h"
#include "gui/pages/options_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using veltrop::gui::test::GuiFixture;

// Each slot builds its own GuiFixture and opens the window afresh, so no test depends on settings
// or files left by another; closing and reopening inside one fixture stands for a restart of the
// program.
class OptionsTest : public QObject {
    Q_OBJECT
private:
    // Replaces the whole text as a user would: select all, delete, then type one key at a time.
    // Each keystroke reaches the field's edit handlers, so a field checked while typing also sees
    // the empty text between the delete and the first new key.
    void retype(GuiFixture& f, const char* name, const QString& text) {
        auto* field = f.get<QLineEdit>(name);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    // Clicks a check box on its box, as a user does.
    void tick(GuiFixture& f, const char* name) {
        auto* box = f.get<QCheckBox>(name);
        // The point 6 pixels in from the left and halfway down lies on the box itself rather than
        // on the label, so the click toggles the check box as a user's click does.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }

private slots:
    // Changes one of each kind of Options control (line edits, a combo box, check boxes and the
    // message memo), closes the window and opens a new one on the same folder, which must show
    // them all again.
    void settingsSurviveClosingAndReopening() {
        GuiFixture f;
        f.openWindow();
        retype(f, "reportNameField", "Harbour Reports");
        // The proxy fields stay disabled until this box is ticked, so the tick has to come before
        // typing into them.
        tick(f, "proxyCheck");
        retype(f, "proxyServerField", "proxy.example");
        retype(f, "proxyPortField", "3128");
        retype(f, "mailSubjectField", "Weekly");
        auto* timeOut = f.get<QComboBox>("timeoutcb");
        // findText picks the entry that reads 120, so the test does not depend on where 120 sits
        // in the list.
        timeOut->setCurrentIndex(timeOut->findText("120"));
        for (const char* name : {"htmlcheck", "failwavchk"})
            tick(f, name);
        QTest::keyClicks(f.get<QPlainTextEdit>("customMessageMemo"), "Hello");
        f.closeWindow();

        f.openWindow();
        QCOMPARE(f.get<QLineEdit>("reportNameField")->text(), QString("Harbour Reports"));
        QVERIFY(f.get<QCheckBox>("proxyCheck")->isChecked());
        QCOMPARE(f.get<QLineEdit>("proxyServerField")->text(), QString("proxy.example"));
        QCOMPARE(f.get<QLineEdit>("proxyPortField")->text(), QString("3128"));
        QCOMPARE(f.get<QLineEdit>("mailSubjectField")->text(), QString("Weekly"));
        QCOMPARE(f.get<QComboBox>("timeoutcb")->currentText(), QString("120"));
        QVERIFY(f.get<QCheckBox>("htmlcheck")->isChecked());
        QVERIFY(!f.get<QCheckBox>("textcheck")->isChecked());
        QVERIFY(f.get<QCheckBox>("failwavchk")->isChecked());
        // Only the boxes ticked above come back ticked; textcheck and subwavchk stay off.
        QVERIFY(!f.get<QCheckBox>("subwavchk")->isChecked());
        QCOMPARE(f.get<QPlainTextEdit>("customMessageMemo")->toPlainText(), QString("Hello"));
        // The custom message is kept in its own file under sites, not in the settings, and is
        // written with a CRLF line end, so typing Hello leaves the seven bytes Hello\r\n.
        QCOMPARE(veltrop::test::readBytes(f.file("sites/custmsg.vlx")), std::string("Hello\r\n"));
        // Emptying the port on the way to 3128 was reported once; nothing else was.
        QCOMPARE(f.platform.messages, std::vector<std::string>{"'' is not a valid integer value"});
    }

    // Two ticks cover both directions: ticked enables the server and the port, unticked disables
    // them again.
    void theProxyCheckBoxEnablesTheProxyFields() {
        GuiFixture f;
        f.openWindow();
        auto* server = f.get<QLineEdit>("proxyServerField");
        auto* port = f.get<QLineEdit>("proxyPortField");
        QVERIFY(!server->isEnabled() && !port->isEnabled());
        tick(f, "proxyCheck");
        QVERIFY(server->isEnabled() && port->isEnabled());
        tick(f, "proxyCheck");
        QVERIFY(!server->isEnabled() && !port->isEnabled());
    }

    // Typing 81 gives a good number, which becomes submitProxyPort; one more key makes 81x, which
    // is reported at once, while the submission keeps the last good port 81 and the stored setting
    // keeps the raw text 81x.
    void aPortThatIsNotANumberIsReportedWhileTyping() {
        GuiFixture f;
        f.openWindow();
        tick(f, "proxyCheck");
        retype(f, "proxyPortField", "81");
        QCOMPARE(f.window().state().submitProxyPort, 81);
        // Drops the report for the empty field that retype passed through on its way to 81, so
        // only the report for 81x is compared.
        f.platform.messages.clear();
        QTest::keyClicks(f.get<QLineEdit>("proxyPortField"), "x");
        QCOMPARE(f.platform.messages,
                 std::vector<std::string>{"'81x' is not a valid integer value"});
        QCOMPARE(f.window().state().submitProxyPort, 81);
        QCOMPARE(f.window().state().settings.proxyPort, std::string("81x"));
    }

    void browseButtonsPutTheChosenWavIntoTheirRow() {
        GuiFixture f;
        f.openWindow();
        // openAnswers queues the path the fake open dialog hands back next; with the queue empty,
        // the second click below meets a cancelled dialog.
        f.platform.openAnswers.push_back(std::string("/sounds/ding.wav"));
        QTest::mouseClick(f.get<QToolButton>("sitewavBrowse"), Qt::LeftButton);
        QCOMPARE(f.get<QLineEdit>("sitewav")->text(), QString("/sounds/ding.wav"));
        QCOMPARE(f.window().state().settings.siteRunWav, std::string("/sounds/ding.wav"));
        // Exactly one open dialog was asked for, with its title, a filter of the form
        // description|pattern and WAV as the default extension.
        QCOMPARE(f.platform.openChoices.size(), std::size_t(1));
        QCOMPARE(f.platform.openChoices[0].title, std::string("Select a WAV Sound"));
        QCOMPARE(f.platform.openChoices[0].filter, std::string("WAV files|*.WAV"));
        QCOMPARE(f.platform.openChoices[0].defaultExtension, std::string("WAV"));
        // Cancelled: the row keeps its file.
        QTest::mouseClick(f.get<QToolButton>("sitewavBrowse"), Qt::LeftButton);
        QCOMPARE(f.get<QLineEdit>("sitewav")->text(), QString("/sounds/ding.wav"));
        // The other sound row, subwav, stays empty: each browse button fills only its own row.
        QCOMPARE(f.get<QLineEdit>("subwav")->text(), QString());
    }

    // The trusted certificate file is chosen or typed, and kept as the CAFile setting.
    void theTrustedCertificateFileIsKeptAcrossARestart() {
        GuiFixture f;
        f.openWindow();
        // The row fits on the page, under the buttons.
        auto* page = f.find<veltrop::gui::OptionsPage>("optionsPage");
        const QRect row = f.get<QLineEdit>("caFileField")->geometry();
        // The page height goes into the failure message, so a layout that pushes the field off the
        // page shows how tall the page was.
        QVERIFY2(row.bottom() < page->height(), qPrintable(QString::number(page->height())));
        // The field's top must lie below the bottom of the error log button BitBtn4, which places
        // the row under the buttons.
        QVERIFY(row.top() > f.get<QPushButton>("BitBtn4")->geometry().bottom());
        f.platform.openAnswers.push_back(std::string("/certs/office-ca.pem"));
        QTest::mouseClick(f.get<QToolButton>("caFileFieldBrowse"), Qt::LeftButton);
        QCOMPARE(f.get<QLineEdit>("caFileField")->text(), QString("/certs/office-ca.pem"));
        QCOMPARE(f.window().state().settings.caFile, std::string("/certs/office-ca.pem"));
        QCOMPARE(f.platform.openChoices.size(), std::size_t(1));
        QCOMPARE(f.platform.openChoices[0].title, std::string("Select Certificates to Trust"));
        f.closeWindow();
        // Closing writes the settings file, which must then hold the CAFile key with the chosen
        // path.
        QVERIFY(veltrop::test::readBytes(f.settingsPath).find("CAFile=/certs/office-ca.pem") !=
                std::string::npos);

        f.openWindow();
        QCOMPARE(f.get<QLineEdit>("caFileField")->text(), QString("/certs/office-ca.pem"));
        // Typing a path, without the browse button, also updates the setting, and that value too
        // survives the next restart.
        retype(f, "caFileField", "/certs/other.pem");
        QCOMPARE(f.window().state().settings.caFile, std::string("/certs/other.pem"));
        f.closeWindow();
        f.openWindow();
        QCOMPARE(f.get<QLineEdit>("caFileField")->text(), QString("/certs/other.pem"));
    }

    void errorLogButtons() {
        GuiFixture f;
        // The error log lies in the current directory.
        const QString before = QDir::currentPath();
        // Moves into the fixture's application folder, where error.log is created below; the path
        // saved above is restored at the end so the current directory is back as it was.
        QDir::setCurrent(QString::fromStdString(f.appFolder.path()));
        f.openWindow();
        auto* page = f.find<veltrop::gui::OptionsPage>("optionsPage");
        QCOMPARE(f.get<QPushButton>("BitBtn4")->toolTip(), QString("View Veltrop Error Log"));
        QCOMPARE(f.get<QPushButton>("BitBtn8")->toolTip(),
                 QString("Delete Veltrop ErrorLog File."));
        // With no error.log yet, the view button only reports that, and no viewer is made, so
        // lastErrorLogViewer stays null.
        QTest::mouseClick(f.get<QPushButton>("BitBtn4"), Qt::LeftButton);
        QCOMPARE(f.platform.messages.back(), std::string("There is no error log to view"));
        QVERIFY(page->lastErrorLogViewer() == nullptr);

        // Clearing still reports Error Log Cleared when there is no log file.
        QTest::mouseClick(f.get<QPushButton>("BitBtn8"), Qt::LeftButton);
        QCOMPARE(f.platform.messages.back(), std::string("Error Log Cleared"));
        // A two-line log with CRLF ends: the viewer lists one entry per line without the line
        // ends, so item 1 reads line two.
        veltrop::test::writeBytes(f.file("error.log"), "Veltrop Error Log...\r\nline two\r\n");
        QTest::mouseClick(f.get<QPushButton>("BitBtn4"), Qt::LeftButton);
        veltrop::gui::ErrorLogViewer* viewer = page->lastErrorLogViewer();
        QVERIFY(viewer != nullptr);
        // The viewer is not modal, so the page's delete button can still be clicked while it is
        // open.
        QVERIFY(viewer->isVisible() && !viewer->isModal());
        QCOMPARE(viewer->windowTitle(), QString("Veltrop Error Log"));
        QCOMPARE(viewer->lineList()->count(), 2);
        QCOMPARE(viewer->lineList()->item(1)->text(), QString("line two"));

        // Clearing with the viewer open empties its list and cuts the file back to its first line,
        // the header, instead of removing the file.
        QTest::mouseClick(f.get<QPushButton>("BitBtn8"), Qt::LeftButton);
        QCOMPARE(viewer->lineList()->count(), 0);
        QCOMPARE(veltrop::test::readBytes(f.file("error.log")),
                 std::string("Veltrop Error Log...\r\n"));
        viewer->close();
        f.closeWindow();
        // Puts back the directory saved at the start, after the window is closed.
        QDir::setCurrent(before);
    }
};

// QTEST_MAIN gives the test a main function with a QApplication, which the widgets need.
QTEST_MAIN(OptionsTest)
#include "options_test.moc"

// "Update Data Files": an update from a local archive server with the window's status,
// percentage and bar moving, the engine index read again once the window has closed, and
// the window closed in the middle of a download.
#include "core/base/settings.h"
#include "gui/dialogs/update_dialog.h"
#include "gui/plumbing/update_bridge.h"
#include "gui/widgets/led_counter.h"
#include "tests/gui/gui_fixture.h"
#include "tests/peers/engine_simulator.h"
#include "tests/update/zip_builder.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using veltrop::gui::LedCounter;
using veltrop::gui::UpdateBridge;
using veltrop::gui::UpdateDialog;
using veltrop::gui::test::entriesOf;
using veltrop::gui::test::GuiFixture;
using veltrop::test::EngineSimulator;

// Each private slot is one Qt Test case run by QTEST_MAIN. It drives the main window through
// GuiFixture, with a local EngineSimulator serving the update URL.
class DataUpdateTest : public QObject {
    Q_OBJECT

private:
    // The simulator serves the archive at this path. Its file name matches the vleng.zip that must
    // not be left in the app folder afterwards.
    static constexpr const char* kArchivePath = "/veltrop/engines/vleng.zip";

    // ListBox1 is the Available Engines list, read back as its entry texts.
    static QStringList availableEngines(GuiFixture& fixture) {
        return entriesOf(fixture.find<QListWidget>("ListBox1"));
    }

private slots:
    void updateFromTheLocalServerThenTheIndexIsReadAgain() {
        EngineSimulator server;
        // The archive holds a new engines/sites.vlx and a 400000-byte Yahoo.vlx, large enough that
        // the download reports progress several times.
        const std::string archive =
            veltrop::test::zipBytes({{"engines/sites.vlx", "Lycos\r\nYahoo\r\n"},
                                     {"Yahoo.vlx", veltrop::test::noise(400000)}});
        // A raw 200 answer with an explicit Content-Length header and the archive as its body.
        server.setRawAnswer(
            kArchivePath,
            EngineSimulator::rawResponse(
                "200 OK", {{"Content-Length", std::to_string(archive.size())}}, archive));
        GuiFixture fixture;
        auto& window = fixture.openWindow();
        window.state().settings.endpoints.updateUrl = server.url(kArchivePath);
        // The default index has more than two engines, so the two-entry list at the end shows that
        // the index was read again.
        QVERIFY(availableEngines(fixture).size() > 2);

        QStringList statuses;
        QList<int> barValues;
        int percent = -1;
        bool idleAtStart = false;
        // The callback runs once the update dialog opens. Its findings go into the locals above so
        // they can be checked after the click returns.
        fixture.answerNextDialog([&](QDialog& dialog) {
            auto& update = static_cast<UpdateDialog&>(dialog);
            auto* status = dialog.findChild<QLabel*>("statusText");
            auto* counter = dialog.findChild<LedCounter*>("percentCounter");
            auto* bar = dialog.findChild<QProgressBar*>("progressBar");
            // Idle means the bare "Status:" label, a zero counter by both value and intValue, and
            // the expected window title.
            idleAtStart = status->text() == "Status:" && counter->value() == 0 &&
                          counter->intValue() == 0 && dialog.windowTitle() == "Update Data Files";
            connect(bar, &QProgressBar::valueChanged, &dialog,
                    [&](int value) { barValues << value; });
            connect(dialog.findChild<UpdateBridge*>(), &UpdateBridge::statusShown, &dialog,
                    [&](const QString& text) { statuses << text; });
            GuiFixture::click(dialog, "startUpdateButton");
            // QTRY_VERIFY_WITH_TIMEOUT keeps processing events while it polls, so the download and
            // unzip can run, for up to 20 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(!update.updateInProgress(), 20000);
            percent = counter->value();
        });
        QTest::mouseClick(fixture.find<QPushButton>("updateDataButton"), Qt::LeftButton);

        QVERIFY(idleAtStart);
        // Exactly one modal dialog was opened, identified by its object name.
        QCOMPARE(fixture.modals.opened, QStringList{QStringLiteral("updateDataForm")});
        QCOMPARE(percent, 100);
        QVERIFY(statuses.contains(QStringLiteral("Unzipping Data Files...")));
        QVERIFY(std::any_of(statuses.begin(), statuses.end(),
                            [](const QString& s) { return s.startsWith("Received "); }));
        // More than three bar changes show the progress moved in steps rather than jumping
        // straight to its end.
        QVERIFY(barValues.size() > 3);
        QCOMPARE(fixture.platform.messages, std::vector<std::string>{"Data File Update Complete"});
        // The file from the archive's engines/ folder arrives in data/ byte for byte.
        QCOMPARE(veltrop::test::readBytes(fixture.file("data/sites.vlx")),
                 std::string("Lycos\r\nYahoo\r\n"));
        QVERIFY(!veltrop::test::exists(fixture.file("vleng.zip")));
        // The index is read again once the window has closed.
        QCOMPARE(availableEngines(fixture), (QStringList{"Lycos", "Yahoo"}));
        QCOMPARE(fixture.find<QLabel>("availableHeading")->text(),
                 QStringLiteral("2 Search Engines Available"));
    }

    // Closing the window during a download ends it at once and cleanly: nothing shown,
    // data/ as it was, the archive gone; the index is read again all the same.
    void closingTheWindowMidDownload() {
        EngineSimulator server;
        GuiFixture fixture;
        auto& window = fixture.openWindow();
        // No answer is set for /stall. The test relies on the request staying unanswered, so the
        // download is still running when the dialog closes.
        window.state().settings.endpoints.updateUrl = server.url("/stall");
        // The index bytes are kept so the test can show afterwards that data/ was not changed.
        const std::string index = veltrop::test::readBytes(fixture.file("data/sites.vlx"));
        qint64 closedAfter = -1;
        int result = -1;
        fixture.answerNextDialog([&](QDialog& dialog) {
            auto& update = static_cast<UpdateDialog&>(dialog);
            GuiFixture::click(dialog, "startUpdateButton");
            QVERIFY(server.waitForRequests(1, std::chrono::seconds(10)));
            QVERIFY(update.updateInProgress());
            QElapsedTimer timer;
            timer.start();
            // reject is timed to show that closing does not wait for the stalled download to
            // finish.
            dialog.reject();
            closedAfter = timer.elapsed();
            QVERIFY(!update.updateInProgress());
            result = dialog.result();
        });
        // This time the dialog is opened through the menu action rather than the button.
        window.findChild<QAction*>("updateDataAction")->trigger();
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(closedAfter >= 0 && closedAfter < 5000);
        QVERIFY(fixture.platform.messages.empty());
        QCOMPARE(veltrop::test::readBytes(fixture.file("data/sites.vlx")), index);
        QVERIFY(!veltrop::test::exists(fixture.file("vleng.zip")));
        // Only the heading's ending is checked, because the count depends on the fixture's default
        // index.
        QVERIFY(
            fixture.find<QLabel>("availableHeading")->text().endsWith(" Search Engines Available"));
    }
};

QTEST_MAIN(DataUpdateTest)
#include "data_update_test.moc"

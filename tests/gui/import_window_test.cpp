// "Import and AutoRun": Submit Selected imports the chosen batch files, chooses the
// engines, starts a run on the Submit page against the local engine simulator, and the run
// closes the window; Save Selected and Delete Selected with their messages.
#include "gui/app/main_window.h"
#include "gui/dialogs/import_window.h"
#include "gui/pages/submit_page.h"
#include "tests/gui/gui_fixture.h"
#include "tests/peers/engine_simulator.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using veltrop::gui::ImportWindow;
using veltrop::gui::SubmitPage;
using veltrop::gui::test::GuiFixture;
using veltrop::test::crlf;
using veltrop::test::EngineSimulator;

class ImportWindowTest : public QObject {
    Q_OBJECT

private:
    // Only engines whose forms lie on the simulator are available, so a run sends nothing
    // elsewhere; two batch files, the second without a profile name or an address.
    static void prepareFolder(GuiFixture& fixture, const EngineSimulator& sim) {
        veltrop::test::writeBytes(fixture.file("data/sites.vlx"), crlf({"LocalOne", "LocalTwo"}));
        for (const std::string name : {"LocalOne", "LocalTwo"})
            veltrop::test::writeBytes(
                fixture.file("data/" + name + ".vlx"),
                crlf({"[SITE]", "ACTION=" + sim.url("/" + name), "METHOD=POST",
                      "URL=http://home.example/", "[Fields]", "URL=url", "TITLE=title"}));
        veltrop::test::writeBytes(fixture.file("batch/a-site.txt"),
                                  crlf({"[Veltrop Profile]", "PROFILE=Site A", "FORWARD=http://",
                                        "URL=a.example/", "TITLE=Site A"}));
        veltrop::test::writeBytes(fixture.file("batch/no-profile.txt"),
                                  crlf({"[Veltrop Profile]", "TITLE=Other"}));
    }
    static ImportWindow* openImport(GuiFixture& fixture) {
        fixture.window().findChild<QAction*>("importAction")->trigger();
        return qobject_cast<ImportWindow*>(fixture.window().lastImportWindow());
    }

private slots:
    void submitSelectedStartsARunThatClosesTheWindow() {
        EngineSimulator sim;
        GuiFixture fixture;
        prepareFolder(fixture, sim);
        auto& main = fixture.openWindow();
        main.state().settings.httpTimeOut = "10";
        ImportWindow* window = openImport(fixture);
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        QCOMPARE(window->windowTitle(), QStringLiteral("Import and AutoRun"));
        QVERIFY(window->findChild<QRadioButton*>("majorEnginesRadio")->isChecked());
        auto* list = window->findChild<QListWidget*>("batchFileList");
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral("a-site.txt"));
        list->item(0)->setSelected(true);
        QTest::mouseClick(window->findChild<QRadioButton*>("allEnginesRadio"), Qt::LeftButton);
        QTest::mouseClick(window->findChild<QPushButton*>("submitSelectedButton"), Qt::LeftButton);

        auto* submit = static_cast<SubmitPage*>(main.page(veltrop::Page::Submit));
        QCOMPARE(main.pageControl()->currentIndex(), int(veltrop::Page::Submit));
        // The run closes the window as it starts.
        QTRY_VERIFY_WITH_TIMEOUT(main.lastImportWindow() == nullptr, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!submit->running(), 15000);
        QCOMPARE(sim.requestCount(), std::size_t{2});
        QCOMPARE(main.state().engines.toSubmit, (std::vector<std::string>{"LocalOne", "LocalTwo"}));
        QCOMPARE(main.state().sitesToSubmit.entries, std::vector<std::string>{"http://a.example/"});
        QVERIFY(veltrop::test::readBytes(fixture.file("sites/vlxplist.vlx")).find("Site A") !=
                std::string::npos);
    }

    // With nothing to submit the run refuses and the window stays; Save Selected and
    // Delete Selected say what they did.
    void nothingToSubmitKeepsTheWindowThenSaveAndDelete() {
        EngineSimulator sim;
        GuiFixture fixture;
        prepareFolder(fixture, sim);
        auto& main = fixture.openWindow();
        ImportWindow* window = openImport(fixture);
        auto* list = window->findChild<QListWidget*>("batchFileList");
        list->item(1)->setSelected(true); // no profile, no address: adds no site
        QTest::mouseClick(window->findChild<QPushButton*>("submitSelectedButton"), Qt::LeftButton);
        auto* submit = static_cast<SubmitPage*>(main.page(veltrop::Page::Submit));
        QTRY_VERIFY_WITH_TIMEOUT(!submit->running(), 15000);
        QVERIFY(main.lastImportWindow() != nullptr);
        QCOMPARE(sim.requestCount(), std::size_t{0});
        QCOMPARE(main.state().site.title, std::string("Other"));

        fixture.platform.messages.clear();
        list->clearSelection();
        list->item(0)->setSelected(true);
        QTest::mouseClick(window->findChild<QPushButton*>("saveSelectedButton"), Qt::LeftButton);
        QCOMPARE(fixture.platform.messages,
                 std::vector<std::string>{
                     "Batch Diretcory profiles have been saved as Veltrop Profiles."});
        QCOMPARE(main.state().site.title, std::string("Site A"));

        QTest::mouseClick(window->findChild<QPushButton*>("deleteSelectedButton"), Qt::LeftButton);
        QCOMPARE(fixture.platform.messages.back(), std::string("Files Deleted"));
        QCOMPARE(list->count(), 1);
        QVERIFY(!veltrop::test::exists(fixture.file("batch/a-site.txt")));
        QTest::mouseClick(window->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        QTRY_VERIFY(main.lastImportWindow() == nullptr);
    }
};

QTEST_MAIN(ImportWindowTest)
#include "import_window_test.moc"

// The main window: its pages, its size, and the creation and shutdown steps as the user
// meets them.
#include "tests/gui/gui_fixture.h"

#include <QTabWidget>
#include <QTest>

#include <filesystem>

using veltrop::gui::kClientHeight;
using veltrop::gui::kClientWidth;
using veltrop::gui::test::GuiFixture;

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void opensOnSiteDataWithSevenPagesInOrder() {
        GuiFixture fixture;
        auto& window = fixture.openWindow();
        QTabWidget* pages = window.pageControl();
        QStringList captions;
        for (int i = 0; i < pages->count(); ++i)
            captions << pages->tabText(i);
        QCOMPARE(captions, (QStringList{"Site Data", "Engines", "Submit", "Page Builder", "Search",
                                        "Ranking", "Options"}));
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(pages->size(), QSize(kClientWidth, kClientHeight));
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(fixture.platform.messages.empty());
        QVERIFY(fixture.modals.opened.isEmpty());
    }

    void startUpReportsAMissingDataFile_data() {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("message");
        QTest::newRow("categories") << "data/categories.vlx"
                                    << "Category Data Missing - Please Re-Install Veltrop";
        QTest::newRow("engine index")
            << "data/sites.vlx"
            << "Search Engine Index Missing - Please Re-Install or update datafiles.";
    }
    void startUpReportsAMissingDataFile() {
        QFETCH(QString, missing);
        QFETCH(QString, message);
        GuiFixture fixture;
        std::filesystem::remove(fixture.file(missing.toStdString()));
        fixture.openWindow();
        QCOMPARE(fixture.platform.messages, std::vector<std::string>{message.toStdString()});
    }

    void outdatedDataVersionIsReportedOnce() {
        GuiFixture fixture;
        veltrop::test::writeBytes(fixture.file("data/vlversion.vlx"),
                                  "[VERSION]\r\nversion=2.40\r\n\r\n");
        fixture.openWindow();
        QCOMPARE(fixture.platform.messages.size(), std::size_t(1));
        QVERIFY(fixture.platform.messages[0].find(" to get version 2.40.  This message will "
                                                  "display only once.") != std::string::npos);
        fixture.closeWindow();
        fixture.openWindow();
        QCOMPARE(fixture.platform.messages.size(), std::size_t(1));
    }

    void signUpFormOpensOnFirstUseOnly() {
        GuiFixture fixture(/*firstUse=*/true);
        fixture.answerNextDialog([](QDialog& form) { GuiFixture::click(form, "okButton"); });
        fixture.openWindow();
        QCOMPARE(fixture.modals.opened, QStringList{"maillistform"});
        fixture.closeWindow();
        fixture.openWindow();
        QCOMPARE(fixture.modals.opened, QStringList{"maillistform"});
        QVERIFY(fixture.modals.unanswered.isEmpty());
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"

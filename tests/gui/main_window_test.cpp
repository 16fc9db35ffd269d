// The main window: its pages, its size, and the creation and shutdown steps as the user
// meets them.
#include "tests/gui/gui_fixture.h"

#include "gui/widgets/help_context.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <filesystem>

using veltrop::gui::kClientHeight;
using veltrop::gui::kClientWidth;
using veltrop::gui::test::GuiFixture;

// Each slot builds its own GuiFixture and opens a window on it, so no test sees another's files;
// the checks read what the fixture recorded in place of the user: messages, opened URLs and modal
// dialogs.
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
        // The captions must match in this exact order, not just as a set.
        QCOMPARE(captions, (QStringList{"Site Data", "Engines", "Submit", "Page Builder", "Search",
                                        "Ranking", "Options"}));
        QCOMPARE(pages->currentIndex(), 0);
        // The page control must be exactly the client size, and equal minimum and maximum sizes
        // with no maximize button mean the window cannot be resized.
        QCOMPARE(pages->size(), QSize(kClientWidth, kClientHeight));
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        // A clean start shows no message and opens no dialog.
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
        // The file is removed before the window opens, so start-up finds it absent.
        std::filesystem::remove(fixture.file(missing.toStdString()));
        fixture.openWindow();
        // Comparing the whole vector means this message is the only one shown.
        QCOMPARE(fixture.platform.messages, std::vector<std::string>{message.toStdString()});
    }

    // A store or data file far past its size limit (sparse: no disk) is refused unread at
    // start-up through the window's message path; the window opens, and closing it leaves
    // the file as it was.
    void startUpReportsAFileTooLargeToRead_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("custom message") << "sites/custmsg.vlx";
        QTest::newRow("engine index") << "data/sites.vlx";
        QTest::newRow("own engines") << "data/custeng.vlx";
        QTest::newRow("current site") << "sites/last.vlx";
    }
    void startUpReportsAFileTooLargeToRead() {
        QFETCH(QString, file);
        GuiFixture fixture;
        const std::string path = fixture.file(file.toStdString());
        // The file is created empty and then extended to 2^30 bytes (1 GiB), over 1000 times the 1
        // MB limit, without writing its contents.
        veltrop::test::writeBytes(path, "");
        std::filesystem::resize_file(path, std::uintmax_t{1} << 30);
        fixture.openWindow();
        QCOMPARE(fixture.platform.messages.size(), std::size_t(1));
        const std::string& message = fixture.platform.messages[0];
        QVERIFY2(message.find(path + ": larger than the 1 MB allowed") != std::string::npos,
                 message.c_str());
        fixture.closeWindow();
        // The size is unchanged after closing, so shutdown neither rewrote nor truncated the
        // refused file.
        QCOMPARE(std::filesystem::file_size(path), std::uintmax_t{1} << 30);
    }

    void outdatedDataVersionIsReportedOnce() {
        GuiFixture fixture;
        // The data files claim version 2.40, and the window reports that once.
        veltrop::test::writeBytes(fixture.file("data/vlversion.vlx"),
                                  "[VERSION]\r\nversion=2.40\r\n\r\n");
        fixture.openWindow();
        QCOMPARE(fixture.platform.messages.size(), std::size_t(1));
        QVERIFY(fixture.platform.messages[0].find(" to get version 2.40.  This message will "
                                                  "display only once.") != std::string::npos);
        fixture.closeWindow();
        // Reopening on the same fixture keeps the recorded messages, so a count still at 1 proves
        // the note was not repeated.
        fixture.openWindow();
        QCOMPARE(fixture.platform.messages.size(), std::size_t(1));
    }

    void signUpFormOpensOnFirstUseOnly() {
        GuiFixture fixture(/*firstUse=*/true);
        // The queued answer rejects the sign-up form when it opens.
        fixture.answerNextDialog([](QDialog& form) { form.reject(); });
        fixture.openWindow();
        QCOMPARE(fixture.modals.opened, QStringList{"maillistform"});
        fixture.closeWindow();
        // The second opening adds no form to the list, so the first-use state did not survive the
        // close.
        fixture.openWindow();
        QCOMPARE(fixture.modals.opened, QStringList{"maillistform"});
        QVERIFY(fixture.modals.unanswered.isEmpty());
    }

    void f1OpensTheHelpAtTheTopicOfTheControl() {
        GuiFixture fixture;
        auto& window = fixture.openWindow();
        auto* address = fixture.find<QLineEdit>("url2");
        address->setFocus();
        QTest::keyClick(address, Qt::Key_F1);
        QCOMPARE(fixture.platform.openedUrls.size(), std::size_t(1));
        const QUrl url(QString::fromStdString(fixture.platform.openedUrls[0]));
        QCOMPARE(url.fragment(), QString("context-1001"));
        // The help is a local file, and it must exist on disk.
        QVERIFY(QFile::exists(url.toLocalFile()));

        window.switchTo(veltrop::Page::Options);
        // The topic follows the focused control on any page: the Options page's combo box leads to
        // a different fragment.
        QTest::keyClick(fixture.find<QComboBox>("timeoutcb"), Qt::Key_F1);
        QCOMPARE(QUrl(QString::fromStdString(fixture.platform.openedUrls.back())).fragment(),
                 QString("context-7009"));
    }

    void everyHelpContextHasItsTopic() {
        GuiFixture fixture;
        auto& window = fixture.openWindow();
        // showHelp(0) opens the help file without a topic, and the last opened URL gives the
        // file's path.
        QFile help(QUrl(QString::fromStdString([&] {
                       window.showHelp(0);
                       return fixture.platform.openedUrls.back();
                   }()))
                       .toLocalFile());
        QVERIFY(help.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(help.readAll());
        int contexts = 0;
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            const int context = veltrop::gui::helpContextOf(widget);
            // Widgets with context 0 carry no topic and are skipped.
            if (context == 0)
                continue;
            ++contexts;
            QVERIFY2(text.contains(QString("id=\"context-%1\"").arg(context)),
                     qPrintable(widget->objectName()));
        }
        // Requiring more than 30 contexts keeps the loop from passing when no widget has one.
        QVERIFY(contexts > 30);
    }

    void homePageItemsOpenTheBrowser() {
        GuiFixture fixture;
        auto& window = fixture.openWindow();
        const auto& endpoints = window.state().settings.endpoints;
        window.findChild<QAction*>("productHomePageAction")->trigger();
        window.findChild<QAction*>("makerHomePageAction")->trigger();
        // The two actions open their endpoints in the order they were triggered.
        QCOMPARE(fixture.platform.openedUrls,
                 (std::vector<std::string>{endpoints.productHomePage, endpoints.makerHomePage}));

        // A browser that cannot be opened is reported.
        fixture.platform.openUrlSucceeds = false;
        window.findChild<QAction*>("productHomePageAction")->trigger();
        // A failed browser open becomes exactly one message.
        QCOMPARE(fixture.platform.messages.size(), std::size_t(1));
    }

    void aboutShowsTheVersionAndItsButtons() {
        GuiFixture fixture;
        auto& window = fixture.openWindow();
        // The answer runs while About is open as a modal dialog.
        fixture.answerNextDialog([&](QDialog& about) {
            QCOMPARE(about.objectName(), QString("TAbout"));
            QCOMPARE(about.windowTitle(), QString("About Veltrop"));
            QCOMPARE(about.findChild<QLabel*>("versionLabel")->text(),
                     QString("Veltrop(tm) Version 2.46"));
            GuiFixture::click(about, "makerWebButton");
            GuiFixture::click(about, "debugButton");
            QVERIFY(window.debugMode());
            // Switching debug on leaves the dialog open and not accepted; Escape then closes it.
            QCOMPARE(about.result(), int(QDialog::Rejected));
            QTest::keyClick(&about, Qt::Key_Escape);
        });
        // The spy is made before the trigger, so it catches the signal sent while the dialog is
        // open.
        QSignalSpy debugSwitched(&window, &veltrop::gui::MainWindow::debugModeSwitchedOn);
        window.findChild<QAction*>("aboutAction")->trigger();
        // Only the maker's web button opened a URL.
        QCOMPARE(fixture.platform.openedUrls,
                 std::vector<std::string>{window.state().settings.endpoints.makerHomePage});
        QCOMPARE(debugSwitched.count(), 1);
        QVERIFY(fixture.modals.unanswered.isEmpty());
    }

    void exitClosesTheWindowAndWritesTheSettings() {
        GuiFixture fixture(/*firstUse=*/true);
        // On first use the sign-up form opens first, so it must be answered before the window is
        // usable.
        fixture.answerNextDialog([](QDialog& form) { form.reject(); });
        auto& window = fixture.openWindow();
        window.findChild<QAction*>("exitAction")->trigger();
        QVERIFY(!window.isVisible());
        // Exit writes FirstTime=0 to the settings file.
        QVERIFY(veltrop::test::readBytes(fixture.settingsPath).find("FirstTime=0") !=
                std::string::npos);
    }
};

// QTEST_MAIN runs every private slot in turn, and the .moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"

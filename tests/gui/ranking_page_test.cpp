// The Ranking page: a run against the local result-page server on the page's worker
// thread, the second press that starts nothing, closing the window mid-run, the reports,
// the information window, the site drop-down and the hidden transcript.
#include "core/base/app_database.h"
#include "core/rank/rank_history.h"
#include "gui/pages/ranking_page.h"
#include "gui/widgets/led_counter.h"
#include "gui/widgets/status_lamp.h"
#include "tests/gui/gui_fixture.h"
#include "tests/rank/result_page_server.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>

using veltrop::RankEngine;
using veltrop::gui::LedCounter;
using veltrop::gui::RankingPage;
using veltrop::gui::StatusLamp;
using veltrop::gui::test::GuiFixture;
using veltrop::test::ResultPageServer;

class RankingPageTest : public QObject {
    Q_OBJECT

private:
    // The window on the Ranking page, every ranking endpoint at the local server.
    RankingPage& openOnRanking(GuiFixture& fixture, const ResultPageServer& server) {
        // The ranking endpoints are redirected to the local server before the page is shown. The
        // static_cast relies on page(Page::Ranking) being a RankingPage.
        auto& window = fixture.openWindow();
        window.state().settings.endpoints.rank = server.endpoints().rank;
        window.switchTo(veltrop::Page::Ranking);
        return *static_cast<RankingPage*>(window.page(veltrop::Page::Ranking));
    }
    void fill(GuiFixture& fixture, const QString& site, const QString& phrase,
              const QString& depth) {
        // selectAll before typing makes the typed site and depth replace the current text. Without
        // it, depth "100" typed after the default "50" would read "50100". The phrase edit starts
        // empty, so it needs no selection.
        auto* siteBox = fixture.find<QComboBox>("sitetorankedit");
        siteBox->setFocus();
        siteBox->lineEdit()->selectAll();
        QTest::keyClicks(siteBox->lineEdit(), site);
        QTest::keyClicks(fixture.find<QLineEdit>("keyphraseedit"), phrase);
        auto* depthBox = fixture.find<QComboBox>("depthedit");
        depthBox->lineEdit()->selectAll();
        QTest::keyClicks(depthBox->lineEdit(), depth);
    }
    static void tick(GuiFixture& fixture, const char* box) {
        // On the box itself: the check box takes clicks on its box and its caption only.
        QTest::mouseClick(fixture.find<QCheckBox>(box), Qt::LeftButton, {}, QPoint(8, 11));
    }

private slots:
    void controlsAsThePageStarts() {
        ResultPageServer server;
        GuiFixture fixture;
        openOnRanking(fixture, server);
        // The depth box starts on "50" and offers 10 choices.
        QCOMPARE(fixture.find<QComboBox>("depthedit")->currentText(), QStringLiteral("50"));
        QCOMPARE(fixture.find<QComboBox>("depthedit")->count(), 10);
        QVERIFY(fixture.find<QComboBox>("sitetorankedit")->currentText().isEmpty());
        // The widget names are built from each engine's prefix: "cb" for the check box, "led" for
        // the lamp and "digit" for the counter. Each caption starts with "Check" before a run.
        const struct {
            const char* prefix;
            const char* caption;
        } engines[] = {{"is", "Check Infoseek"},   {"yh", "Check Yahoo"},
                       {"av", "Check Alta Vista"}, {"aol", "Check AOL Net Find"},
                       {"ly", "Check Lycos"},      {"ex", "Check Excite"},
                       {"hb", "Check Hot Bot"},    {"wc", "Check Web Crawler"}};
        for (const auto& e : engines) {
            const QString prefix = QString::fromLatin1(e.prefix);
            auto* box = fixture.find<QCheckBox>(prefix + "cb");
            QVERIFY2(box != nullptr, e.prefix);
            QCOMPARE(box->text(), QString::fromLatin1(e.caption));
            QVERIFY(!box->isChecked());
            QVERIFY(fixture.find<StatusLamp>(prefix + "led") != nullptr);
            QCOMPARE(fixture.find<LedCounter>(prefix + "digit")->value(), 0);
        }
        // The run, information and three report buttons are visible. The transcript and the
        // request URL field stay hidden until Alt+D.
        for (const char* name :
             {"rankbtn", "TransparentButton5", "ranktextbtn", "rankhtmlbtn", "rankemailbtn"})
            QVERIFY2(fixture.find<QPushButton>(name)->isVisible(), name);
        QVERIFY(!fixture.find<QPlainTextEdit>("rankmemo")->isVisible());
        QVERIFY(!fixture.find<QLineEdit>("Edit1")->isVisible());
    }

    // A run on the worker thread: the counters, captions and LEDs come back through the
    // bridge; the InfoSeek failure's message is shown and the run goes on.
    void rankSiteAgainstTheLocalServer() {
        ResultPageServer server;
        // The expected counters, 29 for InfoSeek and 2 for Lycos, are the sums of the two numbers
        // placed for each engine. WebCrawler gets no placement, so it ends "Not Found" with
        // counter 0.
        server.placeSite(RankEngine::InfoSeek, 25, 4);
        server.placeSite(RankEngine::Lycos, 0, 2);
        // One InfoSeek request is made to fail. The run still ends with InfoSeek at 29, and the
        // failure shows as one message.
        server.failNext(RankEngine::InfoSeek, 1);
        GuiFixture fixture;
        RankingPage& page = openOnRanking(fixture, server);
        fill(fixture, "mysite.example", "web promotion", "100");
        tick(fixture, "iscb");
        tick(fixture, "lycb");
        tick(fixture, "wccb");
        QTest::mouseClick(fixture.find<QPushButton>("rankbtn"), Qt::LeftButton);
        // The click only starts the worker thread, so the run is in progress as soon as it
        // returns. The next line polls for up to 20 s.
        QVERIFY(page.runInProgress());
        QTRY_VERIFY_WITH_TIMEOUT(!page.runInProgress(), 20000);

        QCOMPARE(fixture.find<LedCounter>("isdigit")->value(), 29);
        QCOMPARE(fixture.find<LedCounter>("lydigit")->value(), 2);
        QCOMPARE(fixture.find<LedCounter>("wcdigit")->value(), 0);
        // Ticked engines get "Checked ..." captions after the run, and unticked Yahoo keeps "Check
        // Yahoo".
        QCOMPARE(fixture.find<QCheckBox>("iscb")->text(), QStringLiteral("Checked InfoSeek"));
        QCOMPARE(fixture.find<QCheckBox>("wccb")->text(), QStringLiteral("Checked Web Crawler"));
        QCOMPARE(fixture.find<QCheckBox>("yhcb")->text(), QStringLiteral("Check Yahoo"));
        // Every lamp of a ticked engine is off once the run is over.
        for (const char* led : {"isled", "lyled", "wcled"})
            QVERIFY2(!fixture.find<StatusLamp>(led)->isLit(), led);
        // The run rewrites the phrase in its edit with '+' in place of the space.
        QCOMPARE(fixture.find<QLineEdit>("keyphraseedit")->text(), QStringLiteral("web+promotion"));
        QCOMPARE(fixture.platform.messages.size(), std::size_t{1});
        // The one message is the InfoSeek failure, starting with "Error   : ".
        QVERIFY(fixture.platform.messages[0].rfind("Error   : ", 0) == 0);
        // The page's state, which the reports read, is what the controls show.
        QCOMPARE(page.ranking().row(RankEngine::InfoSeek).counter, 29);
        QCOMPARE(page.ranking().phrase, std::string("web+promotion"));
        QCOMPARE(page.ranking().depth, std::string("100"));
        // WebCrawler, which never finds the site, is asked twice at depth 100.
        QCOMPARE(server.requests(RankEngine::WebCrawler).size(), std::size_t{2});

        // Each ticked engine's check is a row of the ranking history, with the phrase typed.
        {
            // The history keeps the phrase as typed, with a space, while the page state holds
            // "web+promotion". It also keeps the depth as the number 100.
            const auto rows = veltrop::rankHistory(
                veltrop::openAppDatabase(veltrop::AppDir(fixture.appFolder.path())), {});
            QCOMPARE(rows.size(), std::size_t{3});
            std::vector<std::pair<int, veltrop::RankCheck::Outcome>> outcomes;
            for (const auto& row : rows) {
                QCOMPARE(row.site, std::string("mysite.example"));
                QCOMPARE(row.phrase, std::string("web promotion"));
                QCOMPARE(row.depth, 100);
                outcomes.emplace_back(row.position, row.outcome);
            }
            // The outcomes are sorted first, so the test does not depend on the order the history
            // returns. A not-found check is stored with position 0.
            std::sort(outcomes.begin(), outcomes.end());
            using Outcome = veltrop::RankCheck::Outcome;
            const std::vector<std::pair<int, Outcome>> expected = {
                {0, Outcome::NotFound}, {2, Outcome::Found}, {29, Outcome::Found}};
            QVERIFY(outcomes == expected);
        }

        // The text report of that result.
        const std::string report = fixture.file("placewise.txt");
        // The save answer is queued so the text report goes to placewise.txt. Its lines pad the
        // engine name into a column and end in CRLF.
        fixture.platform.saveAnswers.push_back(report);
        QTest::mouseClick(fixture.find<QPushButton>("ranktextbtn"), Qt::LeftButton);
        const std::string text = veltrop::test::readBytes(report);
        QVERIFY(text.find("Infoseek              29\r\n") != std::string::npos);
        QVERIFY(text.find("Lycos                 2\r\n") != std::string::npos);
        QVERIFY(text.find("Webcrawler            Not Found\r\n") != std::string::npos);
        QVERIFY(text.find("Using Keywords:      : web+promotion\r\n") != std::string::npos);
        QCOMPARE(fixture.platform.messages.back(), std::string("Your Text report has been saved"));

        // Alt+D reveals the transcript and the last Lycos request; a double click on the
        // transcript copies it.
        fixture.window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fixture.window()));
        QTest::keyClick(&fixture.window(), Qt::Key_D, Qt::AltModifier);
        auto* memo = fixture.find<QPlainTextEdit>("rankmemo");
        auto* url = fixture.find<QLineEdit>("Edit1");
        QTRY_VERIFY(memo->isVisible()); // the accelerator clicks the button a moment later
        QVERIFY(url->isVisible());
        // The URL field shows the last Lycos request, which went to the local server's Lycos path.
        QVERIFY(url->text().contains(QStringLiteral("/lycos/cgi-bin/pursuit?")));
        QVERIFY(!memo->toPlainText().isEmpty());
        // The clipboard is cleared first, so the comparison shows that the double click copied the
        // transcript.
        QApplication::clipboard()->clear();
        QTest::mouseDClick(memo->viewport(), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), memo->toPlainText());
    }

    // A second press during a run starts nothing; closing the window mid-run ends the run
    // and the shutdown still writes its files.
    void secondPressAndClosingDuringARun() {
        ResultPageServer server;
        // The first InfoSeek request is stalled; the request itself would wait 30 s.
        server.stallNext(RankEngine::InfoSeek, 1);
        GuiFixture fixture;
        RankingPage& page = openOnRanking(fixture, server);
        fill(fixture, "mysite.example", "words", "25");
        tick(fixture, "iscb");
        auto* rank = fixture.find<QPushButton>("rankbtn");
        QTest::mouseClick(rank, Qt::LeftButton);
        // Waits until the stalled request has reached the server, so the run is surely
        // mid-request.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(RankEngine::InfoSeek).size(), std::size_t{1},
                                  10000);
        // The page paints the run as it goes.
        QTRY_VERIFY(fixture.find<StatusLamp>("isled")->isLit());
        QTRY_COMPARE(fixture.find<QCheckBox>("iscb")->text(),
                     QStringLiteral("Checking InfoSeek results 1 to 25"));
        // The second press comes during the run. After 300 ms the run is still going and no second
        // InfoSeek request has arrived.
        QTest::mouseClick(rank, Qt::LeftButton);
        QTest::qWait(300);
        QVERIFY(page.runInProgress());
        QCOMPARE(server.requests(RankEngine::InfoSeek).size(), std::size_t{1});

        // The settings file is deleted before closing, so finding it afterwards shows that
        // shutdown wrote it.
        const auto settings = fixture.file("settings.ini");
        std::remove(settings.c_str());
        QElapsedTimer closing;
        closing.start();
        fixture.closeWindow();
        // Closing takes under 5 s even though the stalled request would hold for 30 s.
        QVERIFY(closing.elapsed() < 5000); // the request itself would wait 30 s
        QVERIFY(veltrop::test::exists(settings));
        QVERIFY(fixture.platform.messages.empty());
    }

    // "EMAIL Report": the mail settings checks, then the e-mail dialog with the ranking
    // report as its body.
    void emailReportOpensTheDialogWithTheRankingBody() {
        ResultPageServer server;
        GuiFixture fixture;
        openOnRanking(fixture, server);
        fill(fixture, "mysite.example", "words", "50");
        tick(fixture, "yhcb");
        auto* mail = fixture.find<QPushButton>("rankemailbtn");
        // With no SMTP server set, the click shows exactly this message and opens no dialog.
        QTest::mouseClick(mail, Qt::LeftButton);
        QCOMPARE(fixture.platform.messages,
                 std::vector<std::string>{"You must specify an SMTP server on the options tab "
                                          "before you can use EMAIL reports"});
        QVERIFY(fixture.modals.opened.isEmpty());

        auto& settings = fixture.window().state().settings;
        // Once a server and an address are set, the e-mail dialog opens. The handler copies its
        // body from the dialog's first QPlainTextEdit before the dialog closes.
        settings.smtpServer = "127.0.0.1";
        settings.emailAddr = "ann@example.test";
        QString body;
        fixture.answerNextDialog(
            [&](QDialog& dialog) { body = dialog.findChild<QPlainTextEdit*>()->toPlainText(); });
        QTest::mouseClick(mail, Qt::LeftButton);
        QCOMPARE(fixture.modals.opened, QStringList{QStringLiteral("Temailreport")});
        QVERIFY(body.contains(QStringLiteral("Website Searched For : mysite.example")));
        // Yahoo was ticked but never run, so the body lists it with "Not Found*".
        QVERIFY(body.contains(QStringLiteral("Yahoo*                Not Found*")));
    }

    void searchInformationWindow() {
        ResultPageServer server;
        GuiFixture fixture;
        openOnRanking(fixture, server);
        QString title;
        QSize size;
        QString text;
        // The handler reads the title, size and text while the modal window is open, because that
        // is the only time they can be read.
        fixture.answerNextDialog([&](QDialog& dialog) {
            title = dialog.windowTitle();
            size = dialog.size();
            text = dialog.findChild<QPlainTextEdit*>("infoText")->toPlainText();
        });
        QTest::mouseClick(fixture.find<QPushButton>("TransparentButton5"), Qt::LeftButton);
        QCOMPARE(fixture.modals.opened, QStringList{QStringLiteral("Trankinf")});
        QCOMPARE(title, QStringLiteral("Ranking Information"));
        QCOMPARE(size, QSize(330, 333));
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 40);
        QCOMPARE(lines.first(),
                 QStringLiteral("There are many different methods of searching for websites on "));
        QCOMPARE(lines[6], QString());
        QCOMPARE(lines.last(), QStringLiteral("Veltrop performs a default search."));
    }

    // Each time the site drop-down opens it takes the saved URL list, when there is one.
    void siteDropDownTakesTheSavedUrls() {
        ResultPageServer server;
        GuiFixture fixture;
        openOnRanking(fixture, server);
        auto* site = fixture.find<QComboBox>("sitetorankedit");
        // With no saved URL list, opening the drop-down keeps the item already there, so the count
        // stays 1.
        site->addItem(QStringLiteral("kept"));
        site->showPopup();
        site->hidePopup();
        QCOMPARE(site->count(), 1);
        // The saved list holds two CRLF-ended lines. On the next opening they replace the items,
        // "kept" included, while the typed edit text "typed" stays.
        veltrop::test::writeBytes(fixture.file("sites/vlxurls.vlx"),
                                  "http://a.example/\r\nb.example\r\n");
        site->setEditText(QStringLiteral("typed"));
        site->showPopup();
        site->hidePopup();
        QCOMPARE(site->count(), 2);
        QCOMPARE(site->itemText(0), QStringLiteral("http://a.example/"));
        QCOMPARE(site->itemText(1), QStringLiteral("b.example"));
        QCOMPARE(site->currentText(), QStringLiteral("typed"));
    }
};

QTEST_MAIN(RankingPageTest)
#include "ranking_page_test.moc"

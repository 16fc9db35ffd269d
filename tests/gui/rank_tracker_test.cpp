// The Rank Tracker window over a history the test writes: the rows with their positions,
// changes and last checks, the chart's series for the selected rows and the chosen span,
// the CSV file, and "Check Now" against a search service on 127.0.0.1, Cancel included.
#include "tests/gui/gui_fixture.h"

#include "core/base/app_database.h"
#include "core/base/settings.h"
#include "core/rank/rank_tracker.h"
#include "gui/dialogs/rank_tracker_window.h"
#include "tests/peers/search_api_peer.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QValueAxis>

using veltrop::gui::test::GuiFixture;
using namespace veltrop;
using namespace veltrop::gui;

namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kNow = 1'800'000'000;

// Builds one check of mysite.example for "web promotion" at depth 50, stamped daysAgo whole days
// before kNow; for example, at(10, ...) gives kNow - 864000. Only a Failed outcome carries the
// error text "timed out", and the position stays 0 unless a Found check passes one.
RankCheck at(std::int64_t daysAgo, const std::string& source, RankCheck::Outcome outcome,
             int position = 0) {
    return {kNow - daysAgo * kDay,
            "mysite.example",
            "web promotion",
            source,
            50,
            outcome,
            position,
            outcome == RankCheck::Outcome::Failed ? "timed out" : ""};
}

// Reads the text of every column of one row, left to right, and dereferences each item, so every
// cell of that row must hold an item.
QStringList rowTexts(const QTableWidget* table, int row) {
    QStringList texts;
    for (int c = 0; c < table->columnCount(); ++c)
        texts << table->item(row, c)->text();
    return texts;
}

// Each series as its points' positions.
QList<QList<int>> seriesPositions(const QChart* chart) {
    QList<QList<int>> all;
    // Every series is cast to QLineSeries without a check, and each y value is cut to an int, so
    // the chart must hold only line series with whole-number positions.
    for (QAbstractSeries* s : chart->series()) {
        QList<int> positions;
        for (const QPointF& p : static_cast<QLineSeries*>(s)->points())
            positions << static_cast<int>(p.y());
        all << positions;
    }
    return all;
}

} // namespace

class RankTrackerTest : public QObject {
    Q_OBJECT
private:
    // A folder whose history the test writes, and the window over it.
    struct Window {
        // The window reads the test's app folder, and its clock is pinned to kNow, so the "last
        // check" times and the span cut-offs in the chart do not depend on when the test runs.
        explicit Window(GuiFixture& f, const Settings& settings = {}) {
            window = std::make_unique<RankTrackerWindow>(AppDir(f.appFolder.path()), settings,
                                                         f.platform, f.modals);
            window->setClock([] { return kNow; });
            window->show();
        }
        // Looks a widget up by object name and stops the whole run with qFatal when none matches,
        // so callers can dereference the result without a null check.
        template <typename W> W* get(const char* name) {
            W* w = window->findChild<W*>(QString::fromLatin1(name));
            if (w == nullptr)
                qFatal("no widget %s", name);
            return w;
        }
        std::unique_ptr<RankTrackerWindow> window;
    };

    // Tracks three rows that differ only in source. Only SearXNG and Brave Search get checks, and
    // "Never Checked" has none. SearXNG's newest check finds 4 one day ago after 7 five days ago,
    // and a failure sits 10 days ago between 9 and 7. Brave Search finds 2 three days ago, then is
    // not found two days ago.
    static void writeHistory(GuiFixture& f) {
        Database db = openAppDatabase(AppDir(f.appFolder.path()));
        trackRow(db, {"mysite.example", "web promotion", "SearXNG", 50});
        trackRow(db, {"mysite.example", "web promotion", "Brave Search", 50});
        trackRow(db, {"mysite.example", "web promotion", "Never Checked", 50});
        using O = RankCheck::Outcome;
        recordRankChecks(db,
                         {at(200, "SearXNG", O::Found, 20), at(60, "SearXNG", O::Found, 12),
                          at(20, "SearXNG", O::Found, 9), at(10, "SearXNG", O::Failed),
                          at(5, "SearXNG", O::Found, 7), at(1, "SearXNG", O::Found, 4),
                          at(3, "Brave Search", O::Found, 2), at(2, "Brave Search", O::NotFound)});
    }

private slots:
    void rowsShowPositionChangeAndLastCheck() {
        GuiFixture f;
        writeHistory(f);
        Window w(f);
        auto* table = w.get<QTableWidget>("trackerTable");
        QCOMPARE(table->rowCount(), 3);
        // The rows come sorted by source name. Brave Search's newest check found nothing after
        // finding position 2, so its position reads "not found" and its change reads "lost".
        QCOMPARE(rowTexts(table, 0),
                 (QStringList{"mysite.example", "web promotion", "Brave Search", "not found",
                              "lost", QString::fromStdString(historyTime(kNow - 2 * kDay))}));
        // A row with no checks leaves its position, change and last-check cells empty.
        QCOMPARE(rowTexts(table, 1),
                 (QStringList{"mysite.example", "web promotion", "Never Checked", "", "", ""}));
        // The change compares the two newest found positions: 7 five days ago and 4 one day ago
        // give "up 3".
        QCOMPARE(rowTexts(table, 2),
                 (QStringList{"mysite.example", "web promotion", "SearXNG", "4", "up 3",
                              QString::fromStdString(historyTime(kNow - kDay))}));
    }

    void chartFollowsSelectionAndRangeWithGapsAtFailures() {
        GuiFixture f;
        writeHistory(f);
        Window w(f);
        auto* table = w.get<QTableWidget>("trackerTable");
        QChart* chart = w.get<QChartView>("trackerChart")->chart();
        // With no row selected the chart holds no series.
        QVERIFY(chart->series().isEmpty());
        table->selectRow(2);
        auto* range = w.get<QComboBox>("rangeBox");
        // Range indexes are 30 days, 90 days, a year and all. Each wider span brings in an older
        // SearXNG check: 12 at 60 days, then 20 at 200 days. "All" matches "a year" because
        // nothing is older than 200 days.
        const struct {
            int range;
            QList<QList<int>> series;
        } cases[] = {
            {0, {{9}, {7, 4}}},         // 30 days: the failure 10 days ago splits the line
            {1, {{12, 9}, {7, 4}}},     // 90 days
            {2, {{20, 12, 9}, {7, 4}}}, // a year
            {3, {{20, 12, 9}, {7, 4}}}, // all
        };
        for (const auto& c : cases) {
            range->setCurrentIndex(c.range);
            QCOMPARE(seriesPositions(chart), c.series);
        }
        // Position 1 at the top.
        auto* y = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).front());
        QVERIFY(y->isReverse());
        // Both rows: Brave Search's one finding, then SearXNG's runs.
        table->setSelectionMode(QAbstractItemView::MultiSelection);
        table->selectRow(0);
        QCOMPARE(seriesPositions(chart), (QList<QList<int>>{{2}, {20, 12, 9}, {7, 4}}));
    }

    void exportWritesTheTableAsShown() {
        GuiFixture f;
        writeHistory(f);
        Window w(f);
        // The save answer is queued before the click, so the export writes table.csv without a
        // file dialog.
        f.platform.saveAnswers.push_back(f.file("table.csv"));
        QTest::mouseClick(w.get<QPushButton>("exportButton"), Qt::LeftButton);
        // The export starts with a UTF-8 byte order mark, ends each line with CRLF and has a depth
        // column the table does not show. The empty cells of "Never Checked" still leave their
        // commas.
        const std::string expected =
            "\xEF\xBB\xBF"
            "site,phrase,source,depth,position,change,last check (UTC)\r\n"
            "mysite.example,web promotion,Brave Search,50,not found,lost," +
            historyTime(kNow - 2 * kDay) +
            "\r\n"
            "mysite.example,web promotion,Never Checked,50,,,\r\n"
            "mysite.example,web promotion,SearXNG,50,4,up 3," +
            historyTime(kNow - kDay) + "\r\n";
        QCOMPARE(veltrop::test::readBytes(f.file("table.csv")), expected);
        // A successful export shows no message.
        QVERIFY(f.platform.messages.empty());
    }

    void checkNowAddsAChecksForTheSelectedRows() {
        GuiFixture f;
        // The metasearch peer places mysite.example so that a check reads position 2. The SearXNG
        // source is pointed at the peer's address, and its pause is set to "0".
        veltrop::test::SearchApiPeer meta{veltrop::test::SearchApiPeer::Kind::Metasearch, 10};
        meta.place(1, 2, "https://mysite.example/");
        Settings settings;
        settings.rankSourcePauseMs = "0";
        settings.set("RankSource.SearXNG.Instance", meta.base());
        writeHistory(f);
        Window w(f, settings);
        auto* table = w.get<QTableWidget>("trackerTable");
        table->selectRow(2);
        // The spy is connected before the click, so a checkEnded emitted during the run is not
        // missed.
        QSignalSpy ended(w.window.get(), &RankTrackerWindow::checkEnded);
        QTest::mouseClick(w.get<QPushButton>("checkNowButton"), Qt::LeftButton);
        QVERIFY(ended.wait(15000));
        // Columns 3 to 5 are position, change and last check. The new check at the pinned kNow
        // finds 2 after 4, which gives "up 2".
        QCOMPARE(rowTexts(table, 2).mid(3, 3),
                 (QStringList{"2", "up 2", QString::fromStdString(historyTime(kNow))}));
        QVERIFY(f.platform.messages.empty());
        // The site is found on the first page, so only page 1 is asked for.
        QCOMPARE(meta.pagesAsked(), (std::vector<int>{1}));
    }

    void cancelEndsTheCheckWithoutRecordingIt() {
        GuiFixture f;
        veltrop::test::SearchApiPeer meta{veltrop::test::SearchApiPeer::Kind::Metasearch, 10};
        // The peer holds its answer to page 1 for 5 seconds.
        meta.delay(1, 5000); // long enough to press Cancel while the page is asked
        Settings settings;
        settings.rankSourcePauseMs = "0";
        settings.set("RankSource.SearXNG.Instance", meta.base());
        writeHistory(f);
        Window w(f, settings);
        w.get<QTableWidget>("trackerTable")->selectRow(2);
        QSignalSpy ended(w.window.get(), &RankTrackerWindow::checkEnded);
        QTest::mouseClick(w.get<QPushButton>("checkNowButton"), Qt::LeftButton);
        // The click returns while the check is still running, and Cancel is enabled only then.
        QVERIFY(w.window->checkRunning());
        QVERIFY(w.get<QPushButton>("cancelButton")->isEnabled());
        // Waits until the peer has taken the request, so the cancel lands during the page request
        // and not before it starts.
        QTRY_VERIFY_WITH_TIMEOUT(!meta.pagesAsked().empty(), 5000);
        QTest::mouseClick(w.get<QPushButton>("cancelButton"), Qt::LeftButton);
        // The wait is shorter than the peer's 5 s delay, so the end has to come from the cancel
        // and not from the page's answer.
        QVERIFY(ended.wait(4000));
        QVERIFY(!w.window->checkRunning());
        // The check the cancel ended is no failure of the source: the row is as it was.
        QCOMPARE(rowTexts(w.get<QTableWidget>("trackerTable"), 2).at(3), QString("4"));
        QCOMPARE(w.get<QLabel>("checkStatus")->text(), QString("Cancelled"));
    }

    void addTakesASiteAPhraseSourcesAndADepth() {
        GuiFixture f;
        // No history is written, so the table starts empty and the two added rows are its only
        // rows.
        Window w(f);
        // The handler is registered before the click that opens the form and runs on that next
        // modal dialog.
        f.answerNextDialog([](QDialog& d) {
            auto* site = d.findChild<QComboBox*>(QStringLiteral("siteBox"));
            QVERIFY(site->isEditable());
            site->setEditText(QStringLiteral("www.mysite.example"));
            d.findChild<QLineEdit*>(QStringLiteral("phraseEdit"))->setText("web shop");
            auto* sources = d.findChild<QListWidget*>(QStringLiteral("sourceList"));
            QStringList names;
            for (int i = 0; i < sources->count(); ++i) {
                names << sources->item(i)->text();
                sources->item(i)->setCheckState(Qt::Checked);
            }
            // The form offers the two sources by name, and both are checked here.
            QCOMPARE(names, (QStringList{"Brave Search", "SearXNG"}));
            d.findChild<QSpinBox*>(QStringLiteral("depthBox"))->setValue(30);
            // Accepting stores one tracked row per checked source, each with the typed site,
            // phrase and depth 30.
            d.accept();
        });
        QTest::mouseClick(w.get<QPushButton>("addButton"), Qt::LeftButton);
        QCOMPARE(f.modals.opened, QStringList{"AddTrackedRowForm"});
        const Database db = openAppDatabase(AppDir(f.appFolder.path()));
        QVERIFY((trackedRows(db) ==
                 std::vector<TrackedRow>{{"www.mysite.example", "web shop", "Brave Search", 30},
                                         {"www.mysite.example", "web shop", "SearXNG", 30}}));
        QCOMPARE(w.get<QTableWidget>("trackerTable")->rowCount(), 2);
        // Without a phrase nothing is added, and the user is told.
        f.answerNextDialog([](QDialog& d) {
            d.findChild<QComboBox*>(QStringLiteral("siteBox"))->setEditText("other.example");
            d.accept();
        });
        QTest::mouseClick(w.get<QPushButton>("addButton"), Qt::LeftButton);
        QCOMPARE(f.platform.messages.size(), std::size_t{1});
        QCOMPARE(w.get<QTableWidget>("trackerTable")->rowCount(), 2);
    }

    void theFileMenuOpensOneWindow() {
        GuiFixture f;
        MainWindow& main = f.openWindow();
        auto* action = main.findChild<QAction*>(QStringLiteral("rankTrackerAction"));
        QVERIFY(action != nullptr);
        // The second trigger opens no further window, so the window stays unique under the main
        // window.
        action->trigger();
        action->trigger();
        QCOMPARE(main.findChildren<RankTrackerWindow*>().size(), 1);
        auto* tracker = main.findChild<RankTrackerWindow*>();
        // The window is not modal, and it opens at 880x640 while the settings hold no saved size.
        QVERIFY(!tracker->isModal());
        QCOMPARE(tracker->size(), QSize(880, 640));
        // The size it is closed with is the next one's (kept in the settings).
        tracker->resize(700, 520);
        tracker->close();
        // Closing stores the size in the settings as "WIDTHxHEIGHT".
        QCOMPARE(main.state().settings.rankTrackerSize, std::string("700x520"));
        // The closed window disappears only later, so the count is polled.
        QTRY_COMPARE(main.findChildren<RankTrackerWindow*>().size(), 0);
        action->trigger();
        // The next window opens at the size the last one was closed with.
        QCOMPARE(main.findChild<RankTrackerWindow*>()->size(), QSize(700, 520));
    }
};

QTEST_MAIN(RankTrackerTest)
#include "rank_tracker_test.moc"

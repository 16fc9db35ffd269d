/*
 * Registers the Ranking page's shots and the windows reached from it: rank tracker, scheduling,
 * ranking information, data update and import. Page states are staged by feeding sample values to
 * the page's RankObserver, as a run would, rather than by running a check. The tracker and
 * schedule shots share one temporary folder built on first use, holding a database of three
 * tracked rows with a year of daily checks plus a saved job and its log lines. A fixed clock keeps
 * the tracker's view of that history the same on every run.
 */
#include "core/app/app_state.h"
#include "core/base/app_database.h"
#include "core/rank/rank_engines.h"
#include "core/rank/rank_tracker.h"
#include "core/schedule/job.h"
#include "gui/app/main_window.h"
#include "gui/dialogs/import_window.h"
#include "gui/dialogs/rank_tracker_window.h"
#include "gui/dialogs/ranking_info_dialog.h"
#include "gui/dialogs/schedule_dialog.h"
#include "gui/dialogs/update_dialog.h"
#include "gui/pages/ranking_page.h"
#include "gui/plumbing/settings_snapshot.h"
#include "gui/plumbing/update_bridge.h"
#include "gui/shots/shots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

namespace veltrop::gui {

namespace {

// Switches first so the page returned is the one on screen; the cast relies on page(Page::Ranking)
// being a RankingPage.
RankingPage& rankingPage(MainWindow& window) {
    window.switchTo(Page::Ranking);
    return *static_cast<RankingPage*>(window.page(Page::Ranking));
}

// The page as a run over every engine leaves it.
void showResults(MainWindow& window) {
    RankingPage& page = rankingPage(window);
    page.findChild<QComboBox*>("sitetorankedit")->setEditText(QStringLiteral("www.mysite.example"));
    page.findChild<QLineEdit*>("keyphraseedit")->setText(QStringLiteral("web site promotion"));
    page.findChild<QComboBox*>("depthedit")->setEditText(QStringLiteral("100"));
    // Indexed by each engine's enum value, so rankEngines must give values 0 to 7 only.
    const int positions[] = {29, 0, 7, 54, 0, 12, 3, 0};
    RankObserver& display = page.runDisplay();
    display.phraseChanged("web+site+promotion");
    for (const auto& info : rankEngines()) {
        const auto i = static_cast<std::size_t>(info.engine);
        // The i-th checkbox found on the page is ticked for the engine whose value is i.
        page.findChildren<QCheckBox*>()[static_cast<qsizetype>(i)]->setChecked(true);
        // One engine gets kYahooNoMatch in place of its final caption; every other engine shows
        // its final caption.
        display.captionChanged(info.engine, info.engine == RankEngine::Yahoo
                                                ? std::string(kYahooNoMatch)
                                                : std::string(info.finalCaption));
        display.counterChanged(info.engine, positions[i]);
    }
}

// The tracker's shots read a folder of their own: a year of daily checks of three rows.
constexpr std::int64_t kShotNow = 1'797'465'600; // 2026-12-17 00:00 UTC

// A function-local static, so the folder, database and job files are built once, on the first
// call, and kept until the program ends however many shots read them.
const QTemporaryDir& trackerFolder() {
    static const QTemporaryDir folder = [] {
        // Returned into the static on completion, so the folder is not removed when the lambda
        // ends.
        QTemporaryDir dir;
        Database db = openAppDatabase(AppDir(dir.path().toStdString()));
        const std::vector<TrackedRow> rows = {
            {"www.mysite.example", "web site promotion", "SearXNG", 50},
            {"www.mysite.example", "web site promotion", "Brave Search", 50},
            {"www.mysite.example", "search engine submission", "SearXNG", 30},
        };
        std::vector<RankCheck> checks;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // Each row is registered for tracking before its checks are recorded.
            trackRow(db, rows[r]);
            // Days count down from 365 to 1, so each row's checks run oldest first and end one day
            // before kShotNow.
            for (int day = 365; day >= 1; --day) {
                // Timestamped day whole days before kShotNow; it starts as Found with position 0
                // and no failure text, and the position is set just below.
                RankCheck check{kShotNow - std::int64_t{day} * 86400,
                                rows[r].site,
                                rows[r].phrase,
                                rows[r].source,
                                rows[r].depth,
                                RankCheck::Outcome::Found,
                                0,
                                {}};
                // A slow climb with a weekly wobble; a failed check now and then, and a
                // spell out of the results for the third row.
                check.position = 3 + static_cast<int>(r) * 4 + day / 12 + (day % 7) / 2;
                // Worked position: row 1 on day 100 is 3 + 4 + 8 + 1 = 16 (100/12 is 8, 100%7 is
                // 2, halved to 1). Every day that is a multiple of 41 (41, 82, … 328) becomes a
                // failed check with position 0; this test comes first, so it wins over the third
                // row's spell.
                if (day % 41 == 0) {
                    check.outcome = RankCheck::Outcome::Failed;
                    check.position = 0;
                    check.failure = "429 Too Many Requests";
                } else if (r == 2 && day > 200 && day < 230) {
                    check.outcome = RankCheck::Outcome::NotFound;
                    check.position = 0;
                }
                checks.push_back(std::move(check));
            }
        }
        // Written in one call after all three rows are tracked.
        recordRankChecks(db, checks);
        // The job's folder is the temporary folder, so its record and log lines stay inside it.
        ScheduledJob job{"rank-check",
                         JobBackend::Cron,
                         "Mon..Fri 07:00",
                         "/usr/bin/veltrop-cli",
                         dir.path().toStdString(),
                         trackerJobCommand(rows, "me@mysite.example")};
        saveJobRecord(job);
        // kShotNow - 86400 + 25200 is 07:00 the day before, the job's scheduled hour; the end line
        // below is 12 s later.
        appendJobLogLine(job.folder, job.name, jobStartLine(job.name, kShotNow - 86400 + 25200));
        appendJobLogLine(job.folder, job.name, jobEndLine(job.name, kShotNow - 86400 + 25212, 0));
        return dir;
    }();
    return folder;
}

} // namespace

void addRankingShots(ShotList& shots) {
    // Reads the shared folder; the fixed clock makes kShotNow the current time, so the same span
    // of history is shown on every run.
    shots.add("window-RankTrackerForm", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        auto tracker = std::make_unique<RankTrackerWindow>(
            AppDir(trackerFolder().path().toStdString()), window.state().settings,
            window.platform(), window.modals());
        tracker->setClock([] { return kShotNow; });
        auto* table = tracker->findChild<QTableWidget*>(QStringLiteral("trackerTable"));
        // MultiSelection lets the two selectRow calls add up; in single selection the second would
        // replace the first.
        table->setSelectionMode(QAbstractItemView::MultiSelection);
        table->selectRow(1);
        table->selectRow(2);
        tracker->findChild<QComboBox*>(QStringLiteral("rangeBox"))->setCurrentIndex(2);
        return tracker;
    });
    shots.add("window-ScheduleForm", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        const std::string folder = trackerFolder().path().toStdString();
        // Given the shared folder, where the tracker's job record was saved, and a sample command
        // for a new job.
        return std::make_unique<ScheduleDialog>(
            folder, "/usr/bin/veltrop-cli",
            std::vector<std::string>{"submit", "--site", "https://www.mysite.example/", "--engine",
                                     "IndexNow", "--sitemap",
                                     "https://www.mysite.example/sitemap.xml"},
            QStringLiteral("indexnow"), window.platform());
    });
    shots.add("ranking-results", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        showResults(window);
        return nullptr;
    });
    shots.add("ranking-mid-run", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        // Sets one engine's caption and lamp only, so the page looks part-way through a check.
        RankObserver& display = rankingPage(window).runDisplay();
        display.captionChanged(RankEngine::AltaVista, "Checking Alta Vista results 101 to 110");
        display.ledChanged(RankEngine::AltaVista, true);
        return nullptr;
    });
    shots.add("ranking-debug-fields", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        RankingPage& page = rankingPage(window);
        RankObserver& display = page.runDisplay();
        // Turns that engine's lamp off and marks it checked before the debug button is clicked and
        // the request and transcript fields filled.
        display.ledChanged(RankEngine::AltaVista, false);
        display.captionChanged(RankEngine::AltaVista, "Checked Alta Vista");
        page.findChild<QPushButton*>("debugb")->click();
        display.requestUrlChanged("http://altavista.example/cgi-bin/query?pg=q&what=web&kl=XX"
                                  "&q=web+site+promotion");
        display.transcriptChanged("text/html\r\n<html><head><title>Results</title></head>\r\n"
                                  "<body><b>1.</b> <a href=\"http://www.mysite.example/\">My "
                                  "site</a>\r\n");
        return nullptr;
    });
    shots.add("dialog-Trankinf", [](MainWindow&) -> std::unique_ptr<QWidget> {
        return std::make_unique<RankingInfoDialog>();
    });
    shots.add("dialog-updateDataForm-progress", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<UpdateDialog>(
            window.state().dir, snapshotOf(window.state().settings), window.platform());
        // The dialog makes its own UpdateBridge; calling its observer methods here on the GUI
        // thread emits the signals the dialog shows, with no update running.
        UpdateBridge* progress = dialog->findChild<UpdateBridge*>();
        ProgressBar bar;
        // 307200 and 153600 bytes are 300K and 150K at 1024 bytes each: half the bar, matching the
        // 50 percent and the status text below.
        bar.max = 307200;
        bar.position = 153600;
        progress->progressChanged(bar);
        progress->percentChanged(50);
        progress->statusChanged("Received 150K of 300K");
        return dialog;
    });
    shots.add("dialog-importForm", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        const AppDir& dir = window.state().dir;
        // The batch folder is made and three profile files written before the window is built; a
        // file that cannot be opened is skipped.
        QDir().mkpath(QString::fromStdString(dir.path("batch")));
        for (const char* name : {"acme-widgets.txt", "tom-and-jerry.txt", "travel-agents.txt"}) {
            QFile file(QString::fromStdString(dir.path("batch")) + "/" + name);
            if (file.open(QIODevice::WriteOnly))
                file.write("[Veltrop Profile]\r\nPROFILE=Sample\r\n");
        }
        return std::make_unique<ImportWindow>(window.state(), window.platform());
    });
}

} // namespace veltrop::gui

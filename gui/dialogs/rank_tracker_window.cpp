/*
 * Keeps the tracked rows in rows_, which reload() reads from the app database, and shows them in
 * the table; showChart() draws the selected rows' history and reopens the database on each redraw.
 * Check Now gives OperationThread copies of the selected rows, the folder, the settings and the
 * clock's time; the work reports progress through TrackerBridge signals and records its results in
 * the database. The thread's finished signal restores the buttons and calls reload(). Add and
 * Remove change the database and then reload, and Export writes rows_ to a file. The destructor
 * cancels the check and waits for it, because the worker reads cancel_ and bridge_.
 */
#include "gui/dialogs/rank_tracker_window.h"

#include "core/base/app_database.h"
#include "core/base/files.h"
#include "core/base/platform.h"
#include "core/rank/ranking_page_state.h"
#include "gui/dialogs/schedule_dialog.h"
#include "gui/plumbing/modal_runner.h"
#include "gui/plumbing/operation_thread.h"
#include "gui/plumbing/tracker_bridge.h"
#include "gui/widgets/help_context.h"
#include "gui/widgets/push_button.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <ctime>
#include <optional>

namespace veltrop::gui {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Column order of the table; the cells built in showRows() must follow it, and kColumns is the
// column count.
enum Column { kSite, kPhrase, kSource, kPosition, kChange, kLastCheck, kColumns };

// "WIDTHxHEIGHT" as a size; nothing for any other text or a size too small to use.
std::optional<QSize> parseSize(const std::string& text) {
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char('x'));
    if (parts.size() != 2)
        return std::nullopt;
    bool wide = false;
    bool high = false;
    const QSize size(parts[0].toInt(&wide), parts[1].toInt(&high));
    // Both parts must be whole numbers and the size at least 200 by 150: "880x640" gives 880 by
    // 640, while "150x400", "880x640x2" or "abcx640" give nothing, and the constructor then falls
    // back to 880 by 640.
    if (!wide || !high || size.width() < 200 || size.height() < 150)
        return std::nullopt;
    return size;
}

} // namespace

// now_ defaults to the wall clock in whole seconds since the epoch; setClock() replaces it, and
// both checkNow() and showChart() read it.
RankTrackerWindow::RankTrackerWindow(AppDir dir, Settings settings, Platform& platform,
                                     ModalRunner& modals, QWidget* parent)
    : QDialog(parent), dir_(std::move(dir)), settings_(std::move(settings)), platform_(platform),
      modals_(modals), now_([] { return static_cast<std::int64_t>(std::time(nullptr)); }) {
    setObjectName(QStringLiteral("RankTrackerForm"));
    setWindowTitle(tr("Rank Tracker"));
    setModal(false);
    setSizeGripEnabled(true);
    setHelpContext(this, helpTopic::kRankTrackerWindow);

    table_ = new QTableWidget(0, kColumns, this);
    table_->setObjectName(QStringLiteral("trackerTable"));
    table_->setHorizontalHeaderLabels({tr("Site"), tr("Phrase"), tr("Source"), tr("Position"),
                                       tr("Change"), tr("Last check (UTC)")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);

    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    chartView_ = new QChartView(chart, this);
    chartView_->setObjectName(QStringLiteral("trackerChart"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumHeight(260);
    table_->setMinimumHeight(110);

    range_ = new QComboBox(this);
    range_->setObjectName(QStringLiteral("rangeBox"));
    range_->addItems({tr("30 days"), tr("90 days"), tr("A year"), tr("All")});
    // Index 1, "90 days", is the span shown first; the items' order must match TrackerRange's
    // values, because showChart() casts the index to it.
    range_->setCurrentIndex(1);

    auto* add = namedButton(this, tr("&Add..."), "addButton");
    auto* remove = namedButton(this, tr("&Remove"), "removeButton");
    checkButton_ = namedButton(this, tr("Check &Now"), "checkNowButton");
    cancelButton_ = namedButton(this, tr("Cancel"), "cancelButton");
    // Cancel is enabled only while a check runs; checkNow() and the finished handler switch the
    // two buttons.
    cancelButton_->setEnabled(false);
    auto* exportButton = namedButton(this, tr("&Export CSV..."), "exportButton");
    auto* schedule = namedButton(this, tr("&Schedule..."), "scheduleButton");
    auto* close = namedButton(this, tr("Close"), "closeButton");
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("checkProgress"));
    progress_->setTextVisible(false);
    progress_->setValue(0);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("checkStatus"));

    auto* rangeLabel = new QLabel(tr("&Range:"), this);
    rangeLabel->setBuddy(range_);
    auto* top = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{add, remove, checkButton_, cancelButton_,
                                                      exportButton, schedule})
        top->addWidget(w);
    top->addStretch();
    top->addWidget(rangeLabel);
    top->addWidget(range_);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("trackerSplitter"));
    splitter->addWidget(table_);
    splitter->addWidget(chartView_);
    splitter->setChildrenCollapsible(false);
    // The chart gets twice the table's share of extra height, and neither pane can be collapsed.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(progress_);
    bottom->addWidget(status_, 1);
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);
    // Uses the size kept by an earlier window when it parses, else 880 by 640.
    resize(parseSize(settings_.rankTrackerSize).value_or(QSize(880, 640)));

    thread_ = new OperationThread(this);
    bridge_ = new TrackerBridge(platform_, this);
    // index is zero-based: index 0 of count 3 shows "Checking 1 of 3" with the bar at 0 of 3.
    connect(bridge_, &TrackerBridge::rowStartedShown, this, [this](int index, int count) {
        progress_->setMaximum(count);
        progress_->setValue(index);
        status_->setText(tr("Checking %1 of %2").arg(index + 1).arg(count));
    });
    connect(bridge_, &TrackerBridge::rowCheckedShown, this,
            [this](int index, const QString& result) {
                // A finished row moves the bar to index + 1 and shows that row's result text.
                progress_->setValue(index + 1);
                status_->setText(result);
            });
    // Runs on the GUI thread once the work ends: a non-empty failure() is shown as a message,
    // otherwise the status tells whether cancel_ was set; reload() then shows the recorded checks
    // before checkEnded is emitted.
    connect(thread_, &OperationThread::finished, this, [this] {
        checkButton_->setEnabled(true);
        cancelButton_->setEnabled(false);
        if (!thread_->failure().isEmpty())
            platform_.showMessage(thread_->failure().toStdString());
        else
            status_->setText(cancel_.cancelled() ? tr("Cancelled") : tr("Checked"));
        reload();
        emit checkEnded();
    });
    connect(add, &QPushButton::clicked, this, &RankTrackerWindow::askForRow);
    connect(remove, &QPushButton::clicked, this, &RankTrackerWindow::removeSelected);
    connect(checkButton_, &QPushButton::clicked, this, &RankTrackerWindow::checkNow);
    connect(cancelButton_, &QPushButton::clicked, this, &RankTrackerWindow::cancelCheck);
    connect(exportButton, &QPushButton::clicked, this, &RankTrackerWindow::askExportFile);
    connect(schedule, &QPushButton::clicked, this, &RankTrackerWindow::openSchedule);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(range_, &QComboBox::currentIndexChanged, this, &RankTrackerWindow::showChart);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &RankTrackerWindow::showChart);
    // The first fill comes after all connections, so the initial showRows() also draws the chart.
    reload();
}

// The worker's lambda reaches cancel_ and bridge_ through this, so the check is asked to stop and
// is waited for before those members are destroyed.
RankTrackerWindow::~RankTrackerWindow() {
    cancel_.cancel();
    thread_->waitForEnd();
}

void RankTrackerWindow::closeEvent(QCloseEvent* event) {
    // Uses the same "WIDTHxHEIGHT" form that parseSize() reads back in the next window's
    // constructor.
    emit sizeKept(QStringLiteral("%1x%2").arg(width()).arg(height()));
    QDialog::closeEvent(event);
}

bool RankTrackerWindow::checkRunning() const {
    return thread_->running();
}

// On a database failure the message is shown and the table is emptied rather than left with stale
// rows.
void RankTrackerWindow::reload() {
    try {
        const Database db = openAppDatabase(dir_);
        rows_ = trackerRows(db);
    } catch (const std::exception& e) {
        platform_.showMessage(e.what());
        rows_.clear();
    }
    showRows();
}

void RankTrackerWindow::showRows() {
    // The selection is kept by position: it is read before the rows are rebuilt and reapplied only
    // to indexes still below the new row count, so whatever row now sits at a kept index is
    // selected.
    const auto selected = selectedRows();
    table_->setRowCount(static_cast<int>(rows_.size()));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const TrackerRow& row = rows_[i];
        const QStringList cells = {
            qs(row.tracked.site),
            qs(row.tracked.phrase),
            qs(row.tracked.source),
            qs(latestPositionText(row)),
            qs(rankMoveText(row.latest, row.previous)),
            row.latest ? qs(historyTime(row.latest->checked)) : QString(),
        };
        for (int c = 0; c < kColumns; ++c)
            table_->setItem(static_cast<int>(i), c, new QTableWidgetItem(cells[c]));
    }
    table_->resizeColumnsToContents();
    for (std::size_t i : selected)
        if (i < rows_.size())
            table_->selectRow(static_cast<int>(i));
    showChart();
}

std::vector<std::size_t> RankTrackerWindow::selectedRows() const {
    std::vector<std::size_t> rows;
    // Each fully selected row is listed once; the sort gives table order whatever order the rows
    // were picked in.
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(index.row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void RankTrackerWindow::showChart() {
    QChart* chart = chartView_->chart();
    // The chart is rebuilt on each call: all series and axes are removed and fresh ones are added.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis);
    auto* xAxis = new QDateTimeAxis;
    xAxis->setFormat(QStringLiteral("yyyy-MM-dd"));
    xAxis->setTitleText(tr("Checked (UTC)"));
    auto* yAxis = new QValueAxis;
    yAxis->setReverse(true); // position 1 at the top
    yAxis->setLabelFormat(QStringLiteral("%d"));
    yAxis->setTitleText(tr("Position"));
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);

    const std::int64_t now = now_();
    const auto start = rangeStart(static_cast<TrackerRange>(range_->currentIndex()), now);
    // first starts at the chosen span's beginning, or at now when rangeStart gives none, and is
    // pulled back to the earliest check found, so the x axis covers every plotted point.
    std::int64_t first = start.value_or(now);
    int deepest = 1;
    try {
        const Database db = openAppDatabase(dir_);
        for (std::size_t i : selectedRows()) {
            const TrackedRow& row = rows_[i].tracked;
            const auto checks = rankHistory(db, {row.site, row.phrase, row.source, start});
            if (!checks.empty())
                first = std::min(first, checks.front().checked);
            // The site is in the table; the legend tells the rows apart by phrase and source.
            const QString name = qs(row.phrase + " · " + row.source);
            bool named = false;
            for (const PositionRun& run : positionRuns(checks)) {
                // Each run that positionRuns yields becomes its own series, all named after the
                // row.
                auto* series = new QLineSeries;
                series->setName(name);
                series->setPointsVisible(true);
                for (const auto& [at, position] : run) {
                    // QDateTimeAxis takes milliseconds since the epoch, so the check time in
                    // seconds is scaled by 1000; deepest tracks the largest position plotted.
                    series->append(static_cast<double>(at) * 1000.0, position);
                    deepest = std::max(deepest, position);
                }
                chart->addSeries(series);
                series->attachAxis(xAxis);
                series->attachAxis(yAxis);
                // One legend entry a row, and the same colour for each run of it.
                if (named) {
                    // One row's runs are added back to back, and the new series is last in
                    // chart->series(), so the second-to-last entry is this row's previous run,
                    // whose colour is copied.
                    const auto previous = chart->series();
                    series->setColor(
                        static_cast<QLineSeries*>(previous[previous.size() - 2])->color());
                    chart->legend()->markers(series).front()->setVisible(false);
                }
                named = true;
            }
        }
    } catch (const std::exception& e) {
        // A database failure ends the loop; series already added stay, and the axes below are
        // still ranged.
        platform_.showMessage(e.what());
    }
    xAxis->setRange(QDateTime::fromSecsSinceEpoch(first, Qt::UTC),
                    QDateTime::fromSecsSinceEpoch(now, Qt::UTC));
    // Five ticks on whole positions: the range spans a multiple of four, past the deepest.
    const int step = std::max(1, (deepest + 3) / 4);
    // Worked: deepest 7 gives step 2 and the range 1 to 9 with ticks at 1, 3, 5, 7 and 9; deepest
    // 12 gives step 3 and 1 to 13; with no checks deepest stays 1, giving 1 to 5.
    yAxis->setTickCount(5);
    yAxis->setRange(1, 1 + 4 * step);
}

void RankTrackerWindow::addRow(const TrackedRow& row) {
    try {
        Database db = openAppDatabase(dir_);
        // Any failure is shown, and the table is read again either way.
        trackRow(db, row);
    } catch (const std::exception& e) {
        platform_.showMessage(e.what());
    }
    reload();
}

void RankTrackerWindow::askForRow() {
    QDialog ask(this);
    ask.setObjectName(QStringLiteral("AddTrackedRowForm"));
    ask.setWindowTitle(tr("Add a Row"));
    setHelpContext(&ask, helpTopic::kRankTrackerWindow);
    auto* site = new QComboBox(&ask);
    site->setObjectName(QStringLiteral("siteBox"));
    site->setEditable(true);
    if (const auto sites = rankSiteChoices(dir_))
        for (const std::string& s : *sites)
            site->addItem(qs(s));
    // The site choices are only suggestions: the edit text starts empty and any typed site is
    // accepted.
    site->setEditText(QString());
    auto* phrase = new QLineEdit(&ask);
    phrase->setObjectName(QStringLiteral("phraseEdit"));
    auto* sources = new QListWidget(&ask);
    sources->setObjectName(QStringLiteral("sourceList"));
    for (const RankingSource& source : loadRankingSources(dir_)) {
        auto* item = new QListWidgetItem(qs(source.name), sources);
        item->setCheckState(Qt::Unchecked);
    }
    auto* depth = new QSpinBox(&ask);
    depth->setObjectName(QStringLiteral("depthBox"));
    depth->setRange(1, 1000);
    // Depth ranges from 1 to 1000, starts at 50, and goes to every row this dialog adds.
    depth->setValue(50);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    auto* form = new QFormLayout(&ask);
    form->addRow(tr("&Site:"), site);
    form->addRow(tr("&Phrase:"), phrase);
    form->addRow(tr("S&ources:"), sources);
    form->addRow(tr("&Depth:"), depth);
    form->addRow(buttons);
    if (modals_.run(ask) != QDialog::Accepted)
        return;
    // Site and phrase are checked only after OK; if either is empty after trimming, a message is
    // shown and nothing is added.
    const std::string siteText = site->currentText().trimmed().toStdString();
    const std::string phraseText = phrase->text().trimmed().toStdString();
    if (siteText.empty() || phraseText.empty()) {
        platform_.showMessage("A row needs a site and a phrase.");
        return;
    }
    bool any = false;
    // One tracked row is added for each ticked source, each with the same site, phrase and depth;
    // every addRow() opens the database and reloads, so three ticks mean three reloads.
    for (int i = 0; i < sources->count(); ++i) {
        if (sources->item(i)->checkState() != Qt::Checked)
            continue;
        any = true;
        addRow({siteText, phraseText, sources->item(i)->text().toStdString(), depth->value()});
    }
    if (!any)
        platform_.showMessage("Tick at least one source.");
}

void RankTrackerWindow::removeSelected() {
    try {
        Database db = openAppDatabase(dir_);
        // The selected rows are untracked over one database connection; a failure partway leaves
        // the rows handled before it untracked.
        for (std::size_t i : selectedRows())
            untrackRow(db, rows_[i].tracked);
    } catch (const std::exception& e) {
        platform_.showMessage(e.what());
    }
    // Clearing first keeps showRows() from reselecting, by index, the rows that moved up into the
    // removed rows' places.
    table_->clearSelection();
    reload();
}

void RankTrackerWindow::checkNow() {
    // Only one check runs at a time; the button is also disabled while one runs.
    if (thread_->running())
        return;
    std::vector<TrackedRow> rows;
    for (std::size_t i : selectedRows())
        rows.push_back(rows_[i].tracked);
    if (rows.empty()) {
        platform_.showMessage("Select the rows to check.");
        return;
    }
    cancel_.reset();
    progress_->setTextVisible(true);
    checkButton_->setEnabled(false);
    cancelButton_->setEnabled(true);
    progress_->setRange(0, static_cast<int>(rows.size()));
    progress_->setValue(0);
    // The lambda runs on the worker thread with its own copies of the rows, folder, settings and
    // current time, so later changes to rows_ or settings_ do not reach it; through this it uses
    // only cancel_ and bridge_. The checks are recorded once checkTrackedRows returns.
    thread_->start([this, rows, dir = dir_, settings = settings_, now = now_()] {
        const auto sources = loadRankingSources(dir);
        HttpSourceFetcher fetcher(settings);
        const auto checks =
            checkTrackedRows(rows, sources, settings, fetcher, cancel_, now, *bridge_);
        Database db = openAppDatabase(dir);
        recordRankChecks(db, checks);
    });
}

void RankTrackerWindow::openSchedule() {
    std::vector<TrackedRow> rows;
    for (std::size_t i : selectedRows())
        rows.push_back(rows_[i].tracked);
    // With no selection, the proposed job covers every tracked row.
    if (rows.empty())
        for (const TrackerRow& row : rows_)
            rows.push_back(row.tracked);
    // The job command is built from the rows and the settings' email address; the command-line
    // program is looked for next to this program, then on PATH.
    ScheduleDialog dialog(dir_.root(), cliProgramPath(),
                          trackerJobCommand(rows, settings_.emailAddr),
                          QStringLiteral("rank-check"), platform_, this);
    modals_.run(dialog);
}

void RankTrackerWindow::cancelCheck() {
    // This only sets cancel_; the buttons change when the worker's finished signal arrives.
    cancel_.cancel();
}

bool RankTrackerWindow::exportCsv(const QString& path) {
    try {
        // Exports every row in rows_, not only the selected ones.
        writeFileAtomic(path.toStdString(), trackerCsv(rows_));
        return true;
    } catch (const std::exception& e) {
        platform_.showMessage(e.what());
        return false;
    }
}

void RankTrackerWindow::askExportFile() {
    const auto path = platform_.chooseSaveFile(
        {"CSV files (*.csv)", "csv", "Export the table", "rank-tracker.csv"});
    // Nothing happens when no file is chosen; a failed write shows its message from exportCsv().
    if (path)
        exportCsv(qs(*path));
}

} // namespace veltrop::gui

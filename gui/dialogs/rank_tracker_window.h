// "Rank Tracker...": the followed site, phrase and source rows with their latest position,
// the change since the check before and the time of the last check; a chart of the
// selected rows' positions over a chosen span; "Check Now" on a worker thread with its
// progress and Cancel; the table written as a CSV file. A modeless, resizable window.
#pragma once

#include "core/base/app_dir.h"
#include "core/base/settings.h"
#include "core/rank/rank_tracker.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <vector>

class QChartView;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace veltrop {
class Platform;
}

namespace veltrop::gui {

class ModalRunner;
class OperationThread;
class TrackerBridge;

class RankTrackerWindow : public QDialog {
    Q_OBJECT
public:
    // now: the clock the checks and the chart's span read (the tests set their own).
    // modals runs its questions (a row to add, the scheduled jobs).
    RankTrackerWindow(AppDir dir, Settings settings, Platform& platform, ModalRunner& modals,
                      QWidget* parent = nullptr);
    ~RankTrackerWindow() override;

    void setClock(std::function<std::int64_t()> now) { now_ = std::move(now); }
    // The rows and the chart read again from the database.
    void reload();
    const std::vector<TrackerRow>& rows() const { return rows_; }
    // The rows selected in the table, in table order.
    std::vector<std::size_t> selectedRows() const;
    // Adds a row as "Add..." does after its questions.
    void addRow(const TrackedRow& row);
    // Writes the table as "Export CSV..." does; false after a failure was shown.
    bool exportCsv(const QString& path);
    bool checkRunning() const;

signals:
    // A check has ended and its rows are shown.
    void checkEnded();
    // The window is closing at this size ("WIDTHxHEIGHT"), which the next one opens with.
    void sizeKept(const QString& size);

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void askForRow();
    void removeSelected();
    void checkNow();
    void cancelCheck();
    void askExportFile();
    // "Schedule...": the folder's jobs, proposing a check of the selected rows (all rows
    // when none is selected).
    void openSchedule();
    void showChart();

private:
    void showRows();

    AppDir dir_;
    Settings settings_;
    Platform& platform_;
    ModalRunner& modals_;
    std::function<std::int64_t()> now_;
    std::vector<TrackerRow> rows_;
    QTableWidget* table_;
    QComboBox* range_;
    QChartView* chartView_;
    QPushButton* checkButton_;
    QPushButton* cancelButton_;
    QProgressBar* progress_;
    QLabel* status_;
    OperationThread* thread_;
    TrackerBridge* bridge_;
    CancelSignal cancel_;
};

} // namespace veltrop::gui

// The "Submit" page: the sites and engines of a run, the run with its status panel and
// its controls, and the report buttons.
//
// The submission run goes on a worker thread of its own; a SubmissionBridge turns what it
// shows into signals that this page receives on the GUI thread, so the window repaints
// and Cancel, Skip and Pause stay usable while a request is in flight. The run reads the
// settings and the custom message through snapshots that this page replaces while the run
// goes on, and works on its own copies of the lists and the site record; the site record
// it hands back becomes the current one when it ends.
#pragma once

#include "core/base/platform.h"
#include "core/base/settings.h"
#include "core/submit/auto_reports.h"
#include "core/submit/run_control.h"
#include "core/submit/submission_run.h"
#include "gui/pages/tab_page.h"

#include <QTimer>

#include <memory>
#include <mutex>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace veltrop {
class MailSender;
class SubmissionReports;
struct SubmissionReport;
} // namespace veltrop

namespace veltrop::gui {

class BlinkingLabel;
class ChoiceComboBox;
class HttpResponsesWindow;
class LedCounter;
class OperationThread;
class StatusLamp;
class SubmissionBridge;

class SubmitPage : public TabPage {
    Q_OBJECT
public:
    explicit SubmitPage(PageContext& context, QWidget* parent = nullptr);
    ~SubmitPage() override;

    QString caption() const override { return tr("Submit"); }
    void showState() override;
    void showSiteRecord() override {} // the run's lists show nothing of the site record
    void entered() override;

    // "Submit!": starts a run on the worker thread and returns at once. autorun is set by
    // Import and AutoRun just before it presses Submit.
    void startRun(bool autorun = false);
    bool running() const;
    // The main window is closing: a run in progress is cancelled, and this returns once it
    // has ended (the GUI thread keeps serving the run's messages meanwhile).
    void endRunBeforeClose();
    // The About window's "&Debug": each response of a run is shown in the HTTP Responses
    // window from now on, which opens.
    void switchDebugModeOn();
    HttpResponsesWindow* httpResponsesWindow() const { return responsesWindow_; }
    // What the last run left for the manual reports.
    const SiteRunResults& lastResults() const { return lastResults_; }
    // How the last run ended.
    RunEnd lastRunEnd() const { return lastRunEnd_; }
    // Where the manual e-mail report sends (a test puts a recording sender here).
    void setMailSender(std::shared_ptr<MailSender> sender);
    // What the run shows goes through here to the page's controls; called on the GUI thread
    // it shows at once (the screenshot tool puts the page into a run's states this way).
    RunObserver& runDisplay();

signals:
    // The run's controls show running (true, as a run starts) or idle (false, when it ends
    // or is cancelled): the main window hands this to the Engines page.
    void runRunningShown(bool running);
    // The run has ended and its site record has become the current one.
    void runFinished();
    // An automatic run has started: the Import and AutoRun window closes.
    void autoRunWindowCloseRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void addEnteredSite();
    void removeSelectedSite();
    void askToSaveBatchList();
    void askToLoadBatchList();
    void cancelRun();
    void pauseRun();
    void skipEngine();
    void saveHtmlReport();
    void saveTextReport();
    void openEmailReport();

private:
    void buildLists();
    void buildStatusPanel();
    void buildRunButtons();
    void connectBridge();
    void showSitesToSubmit();
    void showRunEngineList(const QStringList& entries);
    void takeFirstRunEngine();
    // Puts the next rows of a whole run engine list into the list view, and asks for the
    // next pass of the event loop while rows remain.
    void fillRunEngineList();
    // Takes the engines the run has taken off the run engine list out of the list shown
    // and the list the program keeps.
    void dropTakenRunEngines();
    void showControlsRunning(bool running);
    void showReportButtons(bool enabled);
    void showCounter(int which, int value);
    void showIdleTexts();
    // The settings and the custom message as the run reads them from now on.
    void refreshSnapshots();
    SettingsSnapshot settingsSnapshot() const;
    std::vector<std::string> customMessageSnapshot() const;
    void runEnded();
    veltrop::SubmissionReport reportOfLastSite(const std::string& date) const;

    // The run and what it works with; alive from Submit until the run has ended (the
    // control and the bridge live as long as the page).
    RunControl control_;
    std::unique_ptr<SubmissionBridge> bridge_;
    std::shared_ptr<MailSender> mailSender_;
    std::unique_ptr<SubmissionReports> reports_;
    std::unique_ptr<SubmissionRun> run_;
    OperationThread* runThread_;
    RunEnd runEnd_ = RunEnd::NotStarted; // written by the run's thread, read once it has ended
    SystemClock clock_;
    QTimer snapshotRefresh_;
    mutable std::mutex snapshotMutex_;
    SettingsSnapshot settings_;
    std::vector<std::string> customMessage_;
    SiteRunResults lastResults_;
    RunEnd lastRunEnd_ = RunEnd::NotStarted;
    bool reportButtonsOn_ = false;
    bool runningShown_ = false;
    // Engines the run has taken off the run engine list that are still at the front of the
    // list shown and of the program's copy: dropped together once the calls waiting have
    // been shown.
    std::size_t runEnginesTaken_ = 0;
    // A whole run engine list going into the list view a part at a time: runListRows_ from
    // runListRowsShown_ on are still to be added.
    QStringList runListRows_;
    qsizetype runListRowsShown_ = 0;
    QTimer runListFill_;

    // The lists.
    QLabel* runHeading_ = nullptr;
    LedCounter* runCounter_ = nullptr; // ledn1
    QListWidget* runEngineList_ = nullptr;
    LedCounter* successCounter_ = nullptr; // ledn2
    QListWidget* successList_ = nullptr;
    LedCounter* failedCounter_ = nullptr; // ledn3
    QListWidget* failedList_ = nullptr;
    QLabel* sitesHeading_ = nullptr;
    QListWidget* sitesList_ = nullptr;
    ChoiceComboBox* sitesDropDown_ = nullptr;

    // The status panel.
    StatusLamp* lamp_ = nullptr;
    BlinkingLabel* statusText_ = nullptr;
    QLabel* inFlight_ = nullptr;
    QLabel* beingSubmitted_ = nullptr;
    QLabel* currentEngine_ = nullptr;
    QProgressBar* completedGauge_ = nullptr;
    QProgressBar* remainingGauge_ = nullptr;
    LedCounter* completedCounter_ = nullptr;  // ledn6
    LedCounter* remainingCounter_ = nullptr;  // ledn7
    LedCounter* successfulCounter_ = nullptr; // ledn4
    LedCounter* failedSiteCounter_ = nullptr; // ledn5

    // The run's and the reports' buttons.
    QPushButton* submitButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* pauseButton_ = nullptr;
    QPushButton* skipButton_ = nullptr;
    QPushButton* htmlButton_ = nullptr;
    QPushButton* textButton_ = nullptr;
    QPushButton* emailButton_ = nullptr;

    HttpResponsesWindow* responsesWindow_ = nullptr;
};

} // namespace veltrop::gui

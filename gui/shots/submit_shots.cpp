/*
 * Registers screenshot scenes for the Submit page and for the windows a submission opens. Each
 * page scene goes through submitPage, which fills the window's state with eight engines and two
 * sites and then redraws the page. showMidRun then drives the page's RunObserver by hand into a
 * half-done run, and the paused scene adds a pause on top of that. The dialog scenes build their
 * windows on their own, with a quiet platform and a mail sender that does nothing, so the shots
 * have no side effects.
 */
#include "core/base/platform.h"
#include "core/base/settings.h"
#include "core/reports/email_report.h"
#include "core/reports/smtp_mail.h"
#include "core/submit/run_control.h"
#include "gui/app/main_window.h"
#include "gui/dialogs/http_responses_window.h"
#include "gui/dialogs/mail_report_dialog.h"
#include "gui/dialogs/pause_dialog.h"
#include "gui/pages/submit_page.h"
#include "gui/plumbing/settings_snapshot.h"
#include "gui/shots/shots.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QUrl>

#include <memory>

namespace veltrop::gui {

namespace {

// The shots never send, and show no message.
class NoMail : public MailSender {
public:
    // Accepts the message and does nothing, so no mail leaves and the observer is never called.
    void send(const MailMessage&, MailObserver&) override {}
};

// Answers every platform request without showing anything: no message, no chosen file (an empty
// result), no sound, and every URL reported as opened.
class QuietPlatform : public Platform {
public:
    void showMessage(const std::string&, const std::string&) override {}
    std::optional<std::string> chooseSaveFile(const SaveFileChoice&) override { return {}; }
    void playSound(const std::string&) override {}
    bool openUrl(const std::string&) override { return true; }
};

const std::vector<std::string> kEngines = {
    "Alta Vista", "Bluefern Directory", "Euro Seek Links", "Excite", "Hot Bot",
    "Lycos",      "Net Finder",         "Web Crawler"};

SubmitPage& submitPage(MainWindow& window) {
    window.switchTo(Page::Submit);
    auto& page = *static_cast<SubmitPage*>(window.page(Page::Submit));
    window.state().engines.toSubmit = kEngines;
    window.state().engines.runList = kEngines;
    window.state().engines.runHeading = "Engines to Submit:";
    window.state().engines.runCounter = kEngines.size();
    // Sites already in the state are kept when there are at least two; otherwise two example sites
    // replace them.
    if (window.state().sitesToSubmit.entries.size() < 2)
        window.state().sitesToSubmit.entries = {"http://www.example1.com/",
                                                "http://www.example2.com/"};
    // Redrawn after the state is filled, so the page shows these engines and sites.
    page.showState();
    return page;
}

// The page as a run leaves it while the fourth of eight engines is being sent for the second
// site: three engines done, two posted and one failed.
void showMidRun(RunObserver& run) {
    run.controlsRunning(true);
    run.reportButtonsEnabled(false);
    run.beingSubmitted("http://www.example2.com/");
    // Worked numbers: 8 engines; 2 posted plus 1 failed gives 3 completed; 8 - 3 leaves 5
    // remaining.
    run.gaugeMaximum(8);
    run.successList({"Alta Vista", "Euro Seek Links"});
    run.counter(RunCounter::SuccessList, 2);
    run.counter(RunCounter::Successful, 2);
    run.failedList({"Bluefern Directory"});
    run.counter(RunCounter::FailedList, 1);
    run.counter(RunCounter::Failed, 1);
    run.completedGauge(3);
    run.counter(RunCounter::Completed, 3);
    run.remainingGauge(5);
    run.counter(RunCounter::Remaining, 5);
    // The engines from the fourth on, Excite through Web Crawler: five names, matching the
    // remaining count.
    const std::vector<std::string> left(kEngines.begin() + 3, kEngines.end());
    run.runEngineList(left);
    run.counter(RunCounter::RunEngines, static_cast<int>(left.size()));
    run.currentEngine("Excite");
    run.lampColour(LampColour::Green);
    run.lampLit(true);
    run.statusText("Attempting to Post Site");
    run.statusBlinking(true);
}

} // namespace

void addSubmitShots(ShotList& shots) {
    // Returns no widget of its own; the scene is the Submit page as submitPage sets it up.
    shots.add("submit-idle", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        submitPage(window);
        return nullptr;
    });
    shots.add("submit-mid-run", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        showMidRun(submitPage(window).runDisplay());
        return nullptr;
    });
    shots.add("submit-paused", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        RunObserver& run = submitPage(window).runDisplay();
        // The mid-run state is drawn first, so the pause is shown over a run in progress.
        showMidRun(run);
        RunControl control;
        pauseRun(control, run);
        return nullptr;
    });
    shots.add("submit-pause-window", [](MainWindow&) -> std::unique_ptr<QWidget> {
        return std::make_unique<PauseDialog>();
    });
    shots.add("submit-http-responses", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        const QString page = QDir(QString::fromStdString(window.state().dir.root()))
                                 .filePath(QStringLiteral("temp.htm"));
        QFile file(page);
        // When the file cannot be opened, nothing is written, but the window is still pointed at
        // the path.
        if (file.open(QIODevice::WriteOnly))
            file.write("<html><head><title>Thank you</title></head><body>\r\n"
                       "<h2>Thank you for your submission</h2>\r\n"
                       "<p>Your site <b>http://www.example1.com/</b> has been added to our "
                       "queue and will be reviewed within two weeks.</p>\r\n"
                       "</body></html>\r\n");
        file.close();
        auto responses = std::make_unique<HttpResponsesWindow>();
        responses->setWindowTitle(QStringLiteral("Excite"));
        responses->loadPage(QUrl::fromLocalFile(page).toString());
        return responses;
    });
    shots.add("submit-email-sending", [](MainWindow& window) -> std::unique_ptr<QWidget> {
        auto settings = snapshotOf(window.state().settings);
        std::vector<std::string> body;
        appendMailOpening(body, {"Here is the report of this week's submissions."});
        body.insert(body.end(),
                    {"Veltrop Site Submission Report",
                     "=================================================================",
                     "Date                 : 12/16/26", "Submission Started   : 9:30:00 PM",
                     "Submission Completed : 9:31:12 PM", "Engine Total         : 8",
                     "Success Count        : 7", "Faliure Count        : 1"});
        // A single static instance serves every call and lasts for the whole program, so it
        // outlives each dialog built here.
        static QuietPlatform quiet;
        auto dialog = std::make_unique<MailReportDialog>(
            ReportKind::Submission, std::move(body), settings, quiet, std::make_shared<NoMail>());
        dialog->toField()->setText(QStringLiteral("ann@example.com"));
        // As a send shows itself while the message goes out.
        emit dialog->progressShown(QStringLiteral("Sending Mail"), 30);
        return dialog;
    });
}

} // namespace veltrop::gui

// The bridge between a submission run on its worker thread and the Submit page: every
// observer call becomes a signal that the page receives on the GUI thread, in the order
// the run made the calls. A message the user must answer (and a sound, which plays to its
// end) holds the worker until the GUI thread has shown it; nothing else waits.
//
// The calls from the run's thread wait in one queue. The first call into a quiet queue
// wakes the GUI thread, which emits the signals of every call waiting, in order, and then
// takes the queue again every few milliseconds for as long as calls keep coming, so the
// run's thread makes no system call for them. A run makes about twenty calls per engine: a
// wake-up for each slowed a run over fast hosts markedly, and the GUI thread, repainting
// for each, was busy for nearly the whole run. What the GUI thread receives from the run
// otherwise (a message the run waits on, the run's end) comes after the calls before it.
//
// After each engine the run hands over only what changed in its lists: the one entry
// added to a result list and its row, or the first engine taken off the run engine list.
// The page changes its lists by those steps, so what one engine costs the window does not
// grow with the lists. Whole lists come only where the run replaces a list (a site's start
// and end).
//
// Calls made on the GUI thread itself (Cancel and Pause show their state through the same
// observer) go to the page at once.
//
// It has the shape of every bridge (bridge.h), and is the run's Platform as well.
#pragma once

#include "core/base/platform.h"
#include "core/submit/run_observer.h"
#include "gui/plumbing/bridge.h"

#include <QColor>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace veltrop::gui {

// Characters of a response debug mode's window shows at most. The text view lays out a
// long line without breaks (a body piece of 16 KB) slowly: 64 K characters of it held the
// GUI thread for about 100 ms, 4 K about 10 ms.
inline constexpr qsizetype kDebugPreviewChars = qsizetype{4} * 1024;

// The beginning of the debug page at fileUrl, at most kDebugPreviewChars, for the HTTP
// Responses window; a page that cannot be read gives a line that says so. Reads no more of
// the file than it shows, on any thread.
QString debugPagePreview(const QString& fileUrl);

class SubmissionBridge : public Bridge, public RunObserver, public Platform {
    Q_OBJECT
public:
    // user shows the run's messages and plays its sounds on the GUI thread.
    explicit SubmissionBridge(Platform& user, QObject* parent = nullptr);

    // On the GUI thread: emits the signals of the run's calls that still wait, so that
    // what comes after them (the run's end) is seen after them.
    void deliverWaiting();

    // RunObserver, called on the run's thread.
    void showMessage(const std::string& text) override;
    void statusText(const std::string& text) override;
    void statusBlinking(bool blinking) override;
    void lampColour(LampColour colour) override;
    void lampLit(bool lit) override;
    void beingSubmitted(const std::string& text) override;
    void currentEngine(const std::string& text) override;
    void gaugeMaximum(int maximum) override;
    void completedGauge(int position) override;
    void remainingGauge(int position) override;
    void counter(RunCounter which, int value) override;
    void successList(const std::vector<std::string>& entries) override;
    void failedList(const std::vector<std::string>& entries) override;
    void runEngineList(std::span<const std::string> entries) override;
    void resultEntryAdded(bool posted, std::size_t row,
                          const std::vector<std::string>& entries) override;
    void runEngineTaken(std::span<const std::string> rest) override;
    void sitesLabel(const std::string& text, bool warning) override;
    void controlsRunning(bool running) override;
    void reportButtonsEnabled(bool enabled) override;
    void siteLoaded(const SiteRecord& site, const std::string& lastSubmission) override;
    void autoRunWindowClosed() override;
    void requestsInFlight(int count) override;
    void debugCaption(const std::string& caption) override;
    void debugPageLoaded(const std::string& fileUrl) override;

    // Platform, for the run's sounds (and anything else it asks of the user): carried out
    // on the GUI thread while the run waits.
    void showMessage(const std::string& text, const std::string& title) override;
    std::optional<std::string> chooseSaveFile(const SaveFileChoice& choice) override;
    void playSound(const std::string& path) override;
    void playInformationSound() override;
    bool openUrl(const std::string& url) override;

signals:
    void statusTextChanged(const QString& text);
    void statusBlinkingChanged(bool blinking);
    void lampColourChanged(QRgb colour);
    void lampLitChanged(bool lit);
    void beingSubmittedChanged(const QString& text);
    void currentEngineChanged(const QString& text);
    void gaugeMaximumChanged(int maximum);
    void completedGaugeChanged(int position);
    void remainingGaugeChanged(int position);
    void counterChanged(int which, int value);
    void successListChanged(const QStringList& entries);
    void failedListChanged(const QStringList& entries);
    void runEngineListChanged(const QStringList& entries);
    // entry was inserted at row of the success list (posted) or the failed list.
    void resultEntryInserted(bool posted, int row, const QString& entry);
    // The first entry of the run engine list was taken off.
    void runEngineListFirstTaken();
    void sitesLabelChanged(const QString& text, bool warning);
    void controlsRunningChanged(bool running);
    void reportButtonsChanged(bool enabled);
    // The site record as the run loaded it (a copy made on the run's thread).
    void siteLoadedChanged(const veltrop::SiteRecord& site, const QString& lastSubmission);
    void autoRunWindowCloseRequested();
    void requestsInFlightChanged(int count);
    void debugCaptionChanged(const QString& caption);
    // preview: the page's beginning (debugPagePreview), read on the run's thread.
    void debugPageLoadedChanged(const QString& fileUrl, const QString& preview);

private:
    // Emits through the queue: on the run's thread call joins the calls waiting for the
    // GUI thread; on the GUI thread it runs at once.
    void post(std::function<void()> call);
    // On the GUI thread: the calls waiting, in the order they came; false when there were
    // none (then, on the last look, delivery is no longer scheduled).
    bool runPosted(bool lastLookWhenEmpty);
    // On the GUI thread: the waiting calls now, and again every kDeliveryMs while more come.
    void deliverAndLookAgain();

    // Runs step on the GUI thread, after the calls waiting, and returns when it has run.
    void onGuiThread(const std::function<void()>& step);

    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
    bool deliveryScheduled_ = false; // under postedMutex_
    QTimer lookAgain_;               // a child of the bridge, on its thread
};

} // namespace veltrop::gui

/*
 * Carries the submission run's many display calls to the GUI thread in batches. Each observer call
 * captures its values, already converted to Qt types, in a closure, and post() queues it under a
 * mutex. The GUI thread is woken only when no delivery is pending. A delivery runs every queued
 * closure, then a single-shot timer looks again after kDeliveryMs, and only an empty look clears
 * the pending flag. Calls that need an answer or must finish (messages, save dialogs, sounds,
 * opening URLs) go through onGuiThread instead; it flushes the queue before the step while the
 * worker waits.
 */
#include "gui/plumbing/submission_bridge.h"

#include "gui/plumbing/gui_thread.h"

#include <QFile>
#include <QMetaObject>
#include <QThread>
#include <QUrl>

#include <utility>

namespace veltrop::gui {

namespace {

// Accepts any range of std::string, a vector or a span, and decodes each entry as UTF-8.
template <typename Range> QStringList qTexts(const Range& entries) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(std::size(entries)));
    for (const std::string& entry : entries)
        list.append(QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size())));
    return list;
}

// While the run's calls keep coming the GUI thread takes them this often, without being
// woken for them. Each delivery is followed by a repaint of what changed and a layout of
// the lists changed, whatever the number of calls it carried: every 10 ms these took the
// GUI thread about a third of the run's time; every 25 ms (40 pictures a second) a fifth.
constexpr int kDeliveryMs = 25;

} // namespace

// Gives at most kDebugPreviewChars characters from the start of the page's file, or a translated
// error naming the URL and the reason the file cannot be opened.
QString debugPagePreview(const QString& fileUrl) {
    QFile page(QUrl(fileUrl).toLocalFile());
    if (!page.open(QIODevice::ReadOnly))
        return QObject::tr("The page %1 cannot be read: %2").arg(fileUrl, page.errorString());
    // Four bytes of UTF-8 at most per character; a character cut at the end is dropped.
    const QByteArray start = page.read(kDebugPreviewChars * 4);
    // Reading 4N bytes for N characters always holds the first N whole characters. Truncating to N
    // therefore leaves any character cut at the read's end outside the kept text.
    QString text = QString::fromUtf8(start);
    if (text.size() > kDebugPreviewChars)
        text.truncate(kDebugPreviewChars);
    return text;
}

SubmissionBridge::SubmissionBridge(Platform& user, QObject* parent)
    : Bridge(user, parent), lookAgain_(this) {
    // Registering SiteRecord lets siteLoadedChanged carry it through queued connections.
    qRegisterMetaType<veltrop::SiteRecord>("veltrop::SiteRecord");
    // The timer is a child of the bridge and fires on its thread. Being single-shot, it is rearmed
    // only by a delivery that found calls.
    lookAgain_.setSingleShot(true);
    lookAgain_.setInterval(kDeliveryMs);
    connect(&lookAgain_, &QTimer::timeout, this, &SubmissionBridge::deliverAndLookAgain);
}

void SubmissionBridge::post(std::function<void()> call) {
    // On the GUI thread the call runs at once, ahead of anything still waiting in posted_.
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    bool wake = false;
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(call));
        // exchange returns the old flag, so only the post that turns it from false to true queues
        // a wake. Later posts just append until a look finds the queue empty.
        wake = !std::exchange(deliveryScheduled_, true);
    }
    if (wake)
        QMetaObject::invokeMethod(this, &SubmissionBridge::deliverAndLookAgain,
                                  Qt::QueuedConnection);
}

// Swapping under the lock lets the closures run with the mutex free, so the run can keep posting
// meanwhile.
bool SubmissionBridge::runPosted(bool lastLookWhenEmpty) {
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard lock(postedMutex_);
        calls.swap(posted_);
        if (calls.empty()) {
            // The next call from the run's thread wakes the GUI thread again.
            if (lastLookWhenEmpty)
                deliveryScheduled_ = false;
            return false;
        }
    }
    for (const std::function<void()>& call : calls)
        call();
    return true;
}

void SubmissionBridge::deliverAndLookAgain() {
    // While calls keep coming, each delivery restarts the timer rather than waiting for a wake.
    // For example, a call posted 5 ms after a delivery waits about 20 ms more, and the first empty
    // look ends the cycle.
    if (runPosted(true))
        lookAgain_.start();
}

void SubmissionBridge::deliverWaiting() {
    // Passing false keeps deliveryScheduled_ as it is, so a queued wake or running timer that is
    // still due clears it later by finding the queue empty.
    runPosted(false);
}

void SubmissionBridge::onGuiThread(const std::function<void()>& step) {
    // Flushing first keeps the run's order: the step comes after the status texts and lists posted
    // before it.
    callOnGuiThread(*this, [&] {
        deliverWaiting();
        step();
    });
}

void SubmissionBridge::showMessage(const std::string& text) {
    onGuiThread([&] { user().showMessage(text); });
}

void SubmissionBridge::statusText(const std::string& text) {
    post([this, t = qText(text)] { emit statusTextChanged(t); });
}

void SubmissionBridge::lampColour(LampColour colour) {
    // The colour's value is taken as RGB with the alpha byte made opaque; for example, 0x00FF00
    // becomes 0xFF00FF00.
    post([this, rgb = static_cast<QRgb>(colour) | 0xFF000000U] { emit lampColourChanged(rgb); });
}

void SubmissionBridge::beingSubmitted(const std::string& text) {
    post([this, t = qText(text)] { emit beingSubmittedChanged(t); });
}

void SubmissionBridge::currentEngine(const std::string& text) {
    post([this, t = qText(text)] { emit currentEngineChanged(t); });
}

void SubmissionBridge::counter(RunCounter which, int value) {
    post([this, which, value] { emit counterChanged(static_cast<int>(which), value); });
}

void SubmissionBridge::successList(const std::vector<std::string>& entries) {
    post([this, list = qTexts(entries)] { emit successListChanged(list); });
}

void SubmissionBridge::failedList(const std::vector<std::string>& entries) {
    post([this, list = qTexts(entries)] { emit failedListChanged(list); });
}

void SubmissionBridge::runEngineList(std::span<const std::string> entries) {
    post([this, list = qTexts(entries)] { emit runEngineListChanged(list); });
}

void SubmissionBridge::resultEntryAdded(bool posted, std::size_t row,
                                        const std::vector<std::string>& entries) {
    // Only the added row's text is converted and sent, not the whole list. entries.at(row) throws
    // std::out_of_range on the run's thread for a row past the end, before anything is posted.
    post([this, posted, at = static_cast<int>(row), t = qText(entries.at(row))] {
        emit resultEntryInserted(posted, at, t);
    });
}

// Only the signal goes out; the remaining entries are not carried.
void SubmissionBridge::runEngineTaken(std::span<const std::string> /*rest*/) {
    post([this] { emit runEngineListFirstTaken(); });
}

void SubmissionBridge::statusBlinking(bool blinking) {
    post([this, blinking] { emit statusBlinkingChanged(blinking); });
}

void SubmissionBridge::lampLit(bool lit) {
    post([this, lit] { emit lampLitChanged(lit); });
}

void SubmissionBridge::gaugeMaximum(int maximum) {
    post([this, maximum] { emit gaugeMaximumChanged(maximum); });
}

void SubmissionBridge::completedGauge(int position) {
    post([this, position] { emit completedGaugeChanged(position); });
}

void SubmissionBridge::remainingGauge(int position) {
    post([this, position] { emit remainingGaugeChanged(position); });
}

void SubmissionBridge::controlsRunning(bool running) {
    post([this, running] { emit controlsRunningChanged(running); });
}

void SubmissionBridge::reportButtonsEnabled(bool enabled) {
    post([this, enabled] { emit reportButtonsChanged(enabled); });
}

void SubmissionBridge::autoRunWindowClosed() {
    post([this] { emit autoRunWindowCloseRequested(); });
}

void SubmissionBridge::requestsInFlight(int count) {
    post([this, count] { emit requestsInFlightChanged(count); });
}

void SubmissionBridge::sitesLabel(const std::string& text, bool warning) {
    post([this, t = qText(text), warning] { emit sitesLabelChanged(t, warning); });
}

void SubmissionBridge::siteLoaded(const SiteRecord& site, const std::string& lastSubmission) {
    // The SiteRecord is copied into the closure, so the run may change its own record once the
    // call returns.
    post([this, site, last = qText(lastSubmission)] { emit siteLoadedChanged(site, last); });
}

void SubmissionBridge::debugCaption(const std::string& caption) {
    post([this, t = qText(caption)] { emit debugCaptionChanged(t); });
}

void SubmissionBridge::debugPageLoaded(const std::string& fileUrl) {
    // The file is read on the run's thread before posting, so the GUI thread receives the finished
    // preview.
    QString url = qText(fileUrl);
    QString preview = debugPagePreview(url);
    post([this, url = std::move(url), preview = std::move(preview)] {
        emit debugPageLoadedChanged(url, preview);
    });
}

void SubmissionBridge::showMessage(const std::string& text, const std::string& title) {
    onGuiThread([&] { user().showMessage(text, title); });
}

std::optional<std::string> SubmissionBridge::chooseSaveFile(const SaveFileChoice& choice) {
    // Stays nullopt when the user cancels or when the call is dropped because the bridge went away
    // first.
    std::optional<std::string> chosen;
    onGuiThread([&] { chosen = user().chooseSaveFile(choice); });
    return chosen;
}

void SubmissionBridge::playSound(const std::string& path) {
    onGuiThread([&] { user().playSound(path); });
}

void SubmissionBridge::playInformationSound() {
    onGuiThread([&] { user().playInformationSound(); });
}

bool SubmissionBridge::openUrl(const std::string& url) {
    // Stays false as well when the call is dropped unrun.
    bool opened = false;
    onGuiThread([&] { opened = user().openUrl(url); });
    return opened;
}

} // namespace veltrop::gui

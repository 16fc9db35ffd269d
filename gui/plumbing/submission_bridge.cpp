#include "gui/plumbing/submission_bridge.h"

#include "gui/plumbing/gui_thread.h"

#include <QMetaObject>
#include <QThread>

#include <utility>

namespace veltrop::gui {

namespace {

template <typename Range> QStringList qTexts(const Range& entries) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(std::size(entries)));
    for (const std::string& entry : entries)
        list.append(QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size())));
    return list;
}

// While the run's calls keep coming the GUI thread takes them this often, without being
// woken for them.
constexpr int kDeliveryMs = 10;

} // namespace

SubmissionBridge::SubmissionBridge(Platform& user, QObject* parent)
    : Bridge(user, parent), lookAgain_(this) {
    qRegisterMetaType<veltrop::SiteRecord>("veltrop::SiteRecord");
    lookAgain_.setSingleShot(true);
    lookAgain_.setInterval(kDeliveryMs);
    connect(&lookAgain_, &QTimer::timeout, this, &SubmissionBridge::deliverAndLookAgain);
}

void SubmissionBridge::post(std::function<void()> call) {
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    bool wake = false;
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(call));
        wake = !std::exchange(deliveryScheduled_, true);
    }
    if (wake)
        QMetaObject::invokeMethod(this, &SubmissionBridge::deliverAndLookAgain,
                                  Qt::QueuedConnection);
}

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
    if (runPosted(true))
        lookAgain_.start();
}

void SubmissionBridge::deliverWaiting() {
    runPosted(false);
}

void SubmissionBridge::handOver(RunList list, std::span<const std::string> entries) {
    ListSlot& slot = lists_[static_cast<int>(list)];
    std::uint64_t version = 0;
    {
        std::lock_guard lock(slot.mutex);
        slot.entries.assign(entries.begin(), entries.end());
        version = ++slot.version;
    }
    post([this, list, version] { showHandedOver(static_cast<int>(list), version); });
}

void SubmissionBridge::showHandedOver(int list, quint64 version) {
    ListSlot& slot = lists_[list];
    {
        std::lock_guard lock(slot.mutex);
        if (version != slot.version)
            return; // a newer handover follows in the queue
        std::swap(slot.entries, slot.spare);
    }
    const QStringList entries = qTexts(slot.spare);
    switch (static_cast<RunList>(list)) {
    case RunList::Success:
        emit successListChanged(entries);
        break;
    case RunList::Failed:
        emit failedListChanged(entries);
        break;
    case RunList::RunEngines:
        emit runEngineListChanged(entries);
        break;
    }
}

void SubmissionBridge::onGuiThread(const std::function<void()>& step) {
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
    handOver(RunList::Success, entries);
}

void SubmissionBridge::failedList(const std::vector<std::string>& entries) {
    handOver(RunList::Failed, entries);
}

void SubmissionBridge::runEngineList(std::span<const std::string> entries) {
    handOver(RunList::RunEngines, entries);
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
    post([this, site, last = qText(lastSubmission)] { emit siteLoadedChanged(site, last); });
}

void SubmissionBridge::debugCaption(const std::string& caption) {
    post([this, t = qText(caption)] { emit debugCaptionChanged(t); });
}

void SubmissionBridge::debugPageLoaded(const std::string& fileUrl) {
    post([this, t = qText(fileUrl)] { emit debugPageLoadedChanged(t); });
}

void SubmissionBridge::showMessage(const std::string& text, const std::string& title) {
    onGuiThread([&] { user().showMessage(text, title); });
}

std::optional<std::string> SubmissionBridge::chooseSaveFile(const SaveFileChoice& choice) {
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
    bool opened = false;
    onGuiThread([&] { opened = user().openUrl(url); });
    return opened;
}

} // namespace veltrop::gui

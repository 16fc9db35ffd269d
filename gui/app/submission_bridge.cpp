/*
 * Turns the run's observer calls, made on the run's thread, into Qt signals for the GUI. Plain
 * values are converted to QString and emitted at once. Each of the three lists goes through a slot
 * that holds a mutex and a version counter, so only the newest handover of a list is converted and
 * shown. Calls that need the user's answer or attention run on the bridge's own thread through
 * runOnThreadOf.
 */
#include "gui/app/submission_bridge.h"

#include "gui/app/background.h"

#include <QMetaObject>

namespace veltrop::gui {

namespace {

// Passing the size keeps any embedded zero bytes that a terminator-based conversion would cut off.
QString qText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename Range> QStringList qTexts(const Range& entries) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(std::size(entries)));
    for (const std::string& entry : entries)
        list.append(qText(entry));
    return list;
}

} // namespace

SubmissionBridge::SubmissionBridge(Platform& user, QObject* parent) : QObject(parent), user_(user) {
    // Registers SiteRecord so that siteLoadedChanged can carry it across a queued connection.
    qRegisterMetaType<veltrop::SiteRecord>("veltrop::SiteRecord");
    // Queued when the run's thread hands over, at once when the GUI thread does.
    connect(this, &SubmissionBridge::entriesHandedOver, this, &SubmissionBridge::showHandedOver);
}

void SubmissionBridge::handOver(RunList list, std::span<const std::string> entries) {
    // The RunList value is used directly as the index of its slot.
    ListSlot& slot = lists_[static_cast<int>(list)];
    std::uint64_t version = 0;
    {
        std::lock_guard lock(slot.mutex);
        slot.entries.assign(entries.begin(), entries.end());
        // Each handover bumps the version, and the emitted number tells the receiver whether a
        // later handover has already replaced these entries. For example, handovers 4 and 5 queued
        // before the GUI catches up: the call for 4 finds 5 and returns, and the call for 5 shows
        // the newest entries once.
        version = ++slot.version;
    }
    emit entriesHandedOver(static_cast<int>(list), version, QPrivateSignal());
}

void SubmissionBridge::showHandedOver(int list, quint64 version) {
    ListSlot& slot = lists_[list];
    {
        std::lock_guard lock(slot.mutex);
        if (version != slot.version)
            return; // a newer handover follows in the queue
        // Swapping moves the entries out under the lock without copying them. handOver touches
        // only entries, so spare is converted below without the lock, and the next assign reuses
        // the old spare's storage.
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

// The lambdas passed here capture the caller's locals by reference and read results back, so they
// rely on step having run by the time this returns.
void SubmissionBridge::onGuiThread(const std::function<void()>& step) {
    runOnThreadOf(*this, step);
}

void SubmissionBridge::showMessage(const std::string& text) {
    onGuiThread([&] { user_.showMessage(text); });
}

void SubmissionBridge::statusText(const std::string& text) {
    emit statusTextChanged(qText(text));
}

void SubmissionBridge::lampColour(LampColour colour) {
    // Setting the top byte makes the QRgb fully opaque, whatever LampColour holds there.
    emit lampColourChanged(static_cast<QRgb>(colour) | 0xFF000000U);
}

void SubmissionBridge::beingSubmitted(const std::string& text) {
    emit beingSubmittedChanged(qText(text));
}

void SubmissionBridge::currentEngine(const std::string& text) {
    emit currentEngineChanged(qText(text));
}

void SubmissionBridge::counter(RunCounter which, int value) {
    emit counterChanged(static_cast<int>(which), value);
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

void SubmissionBridge::sitesLabel(const std::string& text, bool warning) {
    emit sitesLabelChanged(qText(text), warning);
}

void SubmissionBridge::siteLoaded(const SiteRecord& site, const std::string& lastSubmission) {
    emit siteLoadedChanged(site, qText(lastSubmission));
}

void SubmissionBridge::debugCaption(const std::string& caption) {
    emit debugCaptionChanged(qText(caption));
}

void SubmissionBridge::debugPageLoaded(const std::string& fileUrl) {
    emit debugPageLoadedChanged(qText(fileUrl));
}

void SubmissionBridge::showMessage(const std::string& text, const std::string& title) {
    onGuiThread([&] { user_.showMessage(text, title); });
}

std::optional<std::string> SubmissionBridge::chooseSaveFile(const SaveFileChoice& choice) {
    std::optional<std::string> chosen;
    onGuiThread([&] { chosen = user_.chooseSaveFile(choice); });
    return chosen;
}

void SubmissionBridge::playSound(const std::string& path) {
    onGuiThread([&] { user_.playSound(path); });
}

void SubmissionBridge::playInformationSound() {
    onGuiThread([&] { user_.playInformationSound(); });
}

bool SubmissionBridge::openUrl(const std::string& url) {
    bool opened = false;
    onGuiThread([&] { opened = user_.openUrl(url); });
    return opened;
}

} // namespace veltrop::gui

#include "gui/app/submission_bridge.h"

#include "gui/app/background.h"

#include <QMetaObject>

namespace veltrop::gui {

namespace {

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
    qRegisterMetaType<veltrop::SiteRecord>("veltrop::SiteRecord");
}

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
    emit successListChanged(qTexts(entries));
}

void SubmissionBridge::failedList(const std::vector<std::string>& entries) {
    emit failedListChanged(qTexts(entries));
}

void SubmissionBridge::runEngineList(std::span<const std::string> entries) {
    emit runEngineListChanged(qTexts(entries));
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

/*
 * Turns the update's observer calls into Qt terms. Status, percent and progress changes each
 * re-emit as a signal. A message runs the stored callback through onGuiThreadAndWait.
 */
#include "gui/widgets/update_bridge.h"

#include "gui/app/operation_thread.h"

namespace veltrop::gui {

UpdateBridge::UpdateBridge(std::function<void(const std::string&)> showMessage, QObject* parent)
    : QObject(parent), showMessage_(std::move(showMessage)) {}

void UpdateBridge::showMessage(const std::string& text) {
    // The lambda holds text by reference, so it has to finish before this call returns.
    onGuiThreadAndWait(this, [this, &text] { showMessage_(text); });
}

void UpdateBridge::statusChanged(const std::string& text) {
    // The text is decoded as UTF-8 with its explicit length.
    emit statusShown(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void UpdateBridge::percentChanged(int percent) {
    emit percentShown(percent);
}

void UpdateBridge::progressChanged(const ProgressBar& bar) {
    emit progressShown(bar.min, bar.max, bar.position);
}

} // namespace veltrop::gui

/*
 * Forwards the data update's observer calls to its window as signals; a message is the one call
 * that goes through Bridge's showMessageAndWait rather than a signal of its own.
 */
#include "gui/plumbing/update_bridge.h"

namespace veltrop::gui {

UpdateBridge::UpdateBridge(Platform& user, QObject* parent) : Bridge(user, parent) {}

void UpdateBridge::showMessage(const std::string& text) {
    showMessageAndWait(text);
}

void UpdateBridge::statusChanged(const std::string& text) {
    emit statusShown(qText(text));
}

void UpdateBridge::percentChanged(int percent) {
    emit percentShown(percent);
}

void UpdateBridge::progressChanged(const ProgressBar& bar) {
    emit progressShown(bar.min, bar.max, bar.position);
}

} // namespace veltrop::gui

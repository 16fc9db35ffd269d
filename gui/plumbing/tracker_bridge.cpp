/*
 * Turns the rank tracker's per-row callbacks into signals for its window, narrowing the size_t
 * index and count to int and turning a finished check into the result text the window shows.
 */
#include "gui/plumbing/tracker_bridge.h"

namespace veltrop::gui {

TrackerBridge::TrackerBridge(Platform& user, QObject* parent) : Bridge(user, parent) {}

void TrackerBridge::rowStarted(std::size_t index, std::size_t count) {
    emit rowStartedShown(static_cast<int>(index), static_cast<int>(count));
}

void TrackerBridge::rowChecked(std::size_t index, const RankCheck& check) {
    emit rowCheckedShown(static_cast<int>(index), qText(checkResult(check)));
}

} // namespace veltrop::gui

// The rank tracker's check bridge to its window (bridge.h).
#pragma once

#include "core/rank/rank_tracker.h"
#include "gui/plumbing/bridge.h"

namespace veltrop::gui {

class TrackerBridge : public Bridge, public TrackerObserver {
    Q_OBJECT
public:
    explicit TrackerBridge(Platform& user, QObject* parent = nullptr);

    void rowStarted(std::size_t index, std::size_t count) override;
    void rowChecked(std::size_t index, const RankCheck& check) override;

signals:
    // index: the row's place among the rows being checked.
    void rowStartedShown(int index, int count);
    void rowCheckedShown(int index, const QString& result);
};

} // namespace veltrop::gui

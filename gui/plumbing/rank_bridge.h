// The ranking run's bridge to the Ranking page (bridge.h).
#pragma once

#include "core/rank/rank_run.h"
#include "gui/plumbing/bridge.h"

namespace veltrop::gui {

// Each observer call emits at once on the calling thread. Receivers living on the GUI thread get
// it queued under Qt's automatic connection, with the arguments copied.
class RankBridge : public Bridge, public RankObserver {
    Q_OBJECT
public:
    // user shows the run's messages; parent owns the bridge as a QObject child.
    explicit RankBridge(Platform& user, QObject* parent = nullptr);

    // Holds the ranking run until the user has closed the message.
    void showMessage(const std::string& text) override;
    void phraseChanged(const std::string& phrase) override;
    void captionChanged(RankEngine engine, const std::string& caption) override;
    void ledChanged(RankEngine engine, bool lit) override;
    void counterChanged(RankEngine engine, int position) override;
    void requestUrlChanged(const std::string& url) override;
    void transcriptChanged(const std::string& transcript) override;

signals:
    // engine: the RankEngine's index in run order.
    void phraseShown(const QString& phrase);
    void captionShown(int engine, const QString& caption);
    void ledShown(int engine, bool lit);
    void counterShown(int engine, int position);
    void requestUrlShown(const QString& url);
    void transcriptShown(const QString& transcript);
};

} // namespace veltrop::gui

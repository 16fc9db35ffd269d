// The ranking run's observer for the desktop program: each change the run makes on its
// worker thread becomes a queued signal to the Ranking page; a message is shown on the GUI
// thread while the run waits for it to be closed.
#pragma once

#include "core/rank/rank_run.h"

#include <QObject>
#include <QString>

#include <functional>

namespace veltrop::gui {

class RankBridge : public QObject, public RankObserver {
    Q_OBJECT
public:
    // showMessage runs on the GUI thread.
    RankBridge(std::function<void(const std::string&)> showMessage, QObject* parent = nullptr);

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

private:
    std::function<void(const std::string&)> showMessage_;
};

} // namespace veltrop::gui

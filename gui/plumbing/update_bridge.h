// The data update's bridge to the "Update Data Files" window (bridge.h).
#pragma once

#include "core/update/data_update.h"
#include "gui/plumbing/bridge.h"

namespace veltrop::gui {

// Observer of a data update that passes each report on as a Qt signal, so the window connects to
// signals carrying Qt types only.
class UpdateBridge : public Bridge, public UpdateObserver {
    Q_OBJECT
public:
    explicit UpdateBridge(Platform& user, QObject* parent = nullptr);

    void showMessage(const std::string& text) override;
    void statusChanged(const std::string& text) override;
    void percentChanged(int percent) override;
    void progressChanged(const ProgressBar& bar) override;

signals:
    void statusShown(const QString& text);
    void percentShown(int percent);
    // Carries a ProgressBar's min, max and position, in that order, as progressChanged reads them.
    void progressShown(qint64 minimum, qint64 maximum, qint64 position);
};

} // namespace veltrop::gui

// The data update's observer for the desktop program: each change the update makes on its
// worker thread becomes a queued signal to the "Update Data Files" window; a message is
// shown on the GUI thread while the update waits for it to be closed.
#pragma once

#include "core/update/data_update.h"

#include <QObject>
#include <QString>

#include <functional>

namespace veltrop::gui {

class UpdateBridge : public QObject, public UpdateObserver {
    Q_OBJECT
public:
    // showMessage runs on the GUI thread.
    UpdateBridge(std::function<void(const std::string&)> showMessage, QObject* parent = nullptr);

    void showMessage(const std::string& text) override;
    void statusChanged(const std::string& text) override;
    void percentChanged(int percent) override;
    void progressChanged(const ProgressBar& bar) override;

signals:
    void statusShown(const QString& text);
    void percentShown(int percent);
    void progressShown(qint64 minimum, qint64 maximum, qint64 position);

private:
    std::function<void(const std::string&)> showMessage_;
};

} // namespace veltrop::gui

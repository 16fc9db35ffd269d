// "Update Data Files": downloads the engine data archive and installs its files into data/,
// on a worker thread while the window shows the status text, the percentage received and
// the progress bar. Closing the window ends an update in progress cleanly (data/ is left
// as it was) before the window goes.
#pragma once

#include "core/base/app_dir.h"
#include "core/base/long_operation.h"
#include "core/submit/http_client.h"
#include "core/update/data_update.h"

#include <QDialog>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace veltrop {
class Platform;
}

namespace veltrop::gui {

class LedCounter;
class OperationThread;
class UpdateBridge;

class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    // settings: those of the submission client as the window opens (archive URL, proxy).
    UpdateDialog(AppDir dir, const SettingsSnapshot& settings, Platform& platform,
                 QWidget* parent = nullptr);
    ~UpdateDialog() override;

    bool updateInProgress() const;
    // How the last "Start Update" ended; none before the first has ended.
    const std::optional<UpdateResult>& result() const { return result_; }

public slots:
    void reject() override;

private slots:
    void startUpdate();
    void showProgress(qint64 minimum, qint64 maximum, qint64 position);

private:
    void updateEnded();

    Platform& platform_;
    UpdateBridge* bridge_;
    DataUpdate update_;
    HttpClient client_;
    OperationThread* thread_;
    std::optional<UpdateResult> result_;
    QLabel* status_;
    LedCounter* percent_;
    QProgressBar* progress_;
    QPushButton* startButton_;
};

} // namespace veltrop::gui

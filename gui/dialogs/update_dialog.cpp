/*
 * Runs a DataUpdate on an OperationThread and shows its progress. The UpdateBridge's signals carry
 * status text, percentage and byte range to the label, the LED counter and the bar. startUpdate
 * runs update_.start on the worker and stores its result. updateEnded re-enables the button, shows
 * any failure text from the thread, and accepts the dialog only when the outcome is Complete.
 * reject and the destructor cancel the update and wait for the thread before the dialog goes.
 */
#include "gui/dialogs/update_dialog.h"

#include "core/base/platform.h"
#include "gui/plumbing/operation_thread.h"
#include "gui/plumbing/update_bridge.h"
#include "gui/widgets/help_context.h"
#include "gui/widgets/led_counter.h"
#include "gui/widgets/window_placement.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace veltrop::gui {

namespace {
// QProgressBar takes int, so 64-bit values are clamped, e.g. 3,000,000,000 becomes 2,147,483,647.
int toInt(qint64 value) {
    return static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
}
} // namespace

UpdateDialog::UpdateDialog(AppDir dir, const SettingsSnapshot& settings, Platform& platform,
                           QWidget* parent)
    : QDialog(parent), platform_(platform), bridge_(new UpdateBridge(platform, this)),
      update_(std::move(dir), settings, *bridge_), thread_(new OperationThread(this)) {
    setHelpContext(this, helpTopic::kDataUpdateWindow);
    setObjectName(QStringLiteral("updateDataForm"));
    // The idle timeout is read once from the settings snapshot given at construction.
    update_.idleTimeoutMs = settings->endpoints.updateTimeoutMs();
    setWindowTitle(tr("Update Data Files"));

    status_ = new QLabel(tr("Status:"), this);
    status_->setObjectName(QStringLiteral("statusText"));
    status_->setMinimumWidth(300);
    percent_ = new LedCounter(this);
    percent_->setObjectName(QStringLiteral("percentCounter"));
    percent_->setBlankAtZero(true);
    percent_->setFixedSize(48, 24); // room for three whole digits
    auto* percentCaption = new QLabel(tr("% Complete"), this);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progressBar"));
    progress_->setTextVisible(false);
    // The bar starts empty through the zero-width branch of showProgress.
    showProgress(0, 0, 0);
    startButton_ = new QPushButton(tr("Start Update"), this);
    startButton_->setObjectName(QStringLiteral("startUpdateButton"));
    startButton_->setAutoDefault(false);

    auto* counterRow = new QHBoxLayout;
    counterRow->addWidget(percent_);
    counterRow->addWidget(percentCaption);
    counterRow->addStretch();
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(startButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addLayout(counterRow);
    layout->addWidget(progress_);
    layout->addLayout(buttonRow);

    connect(bridge_, &UpdateBridge::statusShown, status_, &QLabel::setText);
    connect(bridge_, &UpdateBridge::percentShown, percent_, &LedCounter::setValue);
    connect(bridge_, &UpdateBridge::progressShown, this, &UpdateDialog::showProgress);
    connect(startButton_, &QPushButton::clicked, this, &UpdateDialog::startUpdate);
    connect(thread_, &OperationThread::finished, this, &UpdateDialog::updateEnded);

    // The width is at least 360 pixels; width and height are then fixed.
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
    centreOnScreen(*this);
}

// The cancel lets a running update stop, and the wait keeps the worker from touching update_ or
// result_ after they are destroyed.
UpdateDialog::~UpdateDialog() {
    update_.cancel();
    thread_->waitForEnd();
}

bool UpdateDialog::updateInProgress() const {
    return thread_->running();
}

void UpdateDialog::startUpdate() {
    if (thread_->running())
        return;
    startButton_->setEnabled(false);
    // result_ is written on the worker and read in updateEnded once finished has arrived.
    thread_->start([this] { result_ = update_.start(client_); });
}

void UpdateDialog::updateEnded() {
    startButton_->setEnabled(true);
    // The button is re-enabled first, so after a failure message the user can start again.
    if (!thread_->failure().isEmpty())
        platform_.showMessage(thread_->failure().toStdString());
    if (result_ && result_->outcome == UpdateOutcome::Complete)
        accept();
}

void UpdateDialog::showProgress(qint64 minimum, qint64 maximum, qint64 position) {
    // A range without width (0 to 0 before the first header, 1 to 1 for a small file)
    // shows an empty or a full bar, never the busy indicator.
    if (maximum <= minimum) {
        progress_->setRange(0, 1);
        // E.g. range 1 to 1 at position 1 gives value 1, a full bar; range 0 to 0 gives value 0,
        // an empty one.
        progress_->setValue(position >= maximum && maximum > 0 ? 1 : 0);
        return;
    }
    // E.g. minimum 0, maximum 1000, position 250 sets range 0 to 1000 and value 250, a
    // quarter-full bar.
    progress_->setRange(toInt(minimum), toInt(maximum));
    progress_->setValue(toInt(position));
}

void UpdateDialog::reject() {
    // The window closes only once the update has ended; data/ stays as it was.
    update_.cancel();
    // This blocks the GUI until the worker's start call returns.
    thread_->waitForEnd();
    QDialog::reject();
}

} // namespace veltrop::gui

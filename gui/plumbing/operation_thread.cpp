/*
 * Runs one piece of work at a time on a std::thread and reports its end on the OperationThread's
 * own thread. The worker catches whatever escapes, then queues a closure there that joins it,
 * keeps the error and its text, clears running_ and emits finished(). waitForEnd spins a local
 * event loop until that signal arrives.
 */
#include "gui/plumbing/operation_thread.h"

#include <QEventLoop>
#include <QMetaObject>

namespace veltrop::gui {

namespace {
QString failureText(const std::exception_ptr& error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}
} // namespace

OperationThread::OperationThread(QObject* parent) : QObject(parent) {}

OperationThread::~OperationThread() {
    if (thread_.joinable())
        thread_.join();
}

bool OperationThread::start(std::function<void()> work) {
    if (running_)
        return false;
    // Assigning to a std::thread that is still joinable would call std::terminate.
    if (thread_.joinable())
        thread_.join();
    running_ = true;
    error_ = nullptr;
    failure_.clear();
    thread_ = std::thread([this, work = std::move(work)] {
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                // The worker queued this as its last act, so the join waits only for it to leave.
                thread_.join();
                error_ = error;
                failure_ = failureText(error);
                running_ = false;
                emit finished();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void OperationThread::waitForEnd() {
    if (!running_)
        return;
    QEventLoop loop;
    connect(this, &OperationThread::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace veltrop::gui

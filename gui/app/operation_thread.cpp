/*
 * Runs one piece of work on a std::thread and reports its end on the owner's thread. start()
 * launches the worker, which catches any exception into a string. The worker then queues a closure
 * to this object's thread that joins it, stores the failure, clears running_ and emits finished().
 * waitForEnd() runs a local event loop that finished() quits, so the GUI keeps handling events
 * while it waits.
 */
#include "gui/app/operation_thread.h"

#include <QEventLoop>

#include <exception>

namespace veltrop::gui {

OperationThread::OperationThread(QObject* parent) : QObject(parent) {}

OperationThread::~OperationThread() {
    if (thread_.joinable())
        thread_.join();
}

bool OperationThread::start(std::function<void()> work) {
    if (running_)
        return false;
    if (thread_.joinable())
        thread_.join();
    running_ = true;
    failure_.clear();
    thread_ = std::thread([this, work = std::move(work)] {
        QString failure;
        try {
            work();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("unknown failure");
        }
        QMetaObject::invokeMethod(
            this,
            [this, failure] {
                thread_.join();
                failure_ = failure;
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
    if (running_)
        loop.exec();
}

} // namespace veltrop::gui

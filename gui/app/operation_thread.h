// One long operation (the ranking run, the data update, the sign-up) on a worker thread of
// its own, as core/base/long_operation.h describes: the GUI thread starts it and goes on
// painting and taking input; finished() comes on the GUI thread once it has ended. The
// operation's bridge object turns its observer calls into queued signals; a message the
// user must answer is carried out on the GUI thread by onGuiThreadAndWait while the worker
// waits for it.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <thread>

namespace veltrop::gui {

class OperationThread : public QObject {
    Q_OBJECT
public:
    explicit OperationThread(QObject* parent = nullptr);
    // Waits for an operation still running: its owner cancels it first.
    ~OperationThread() override;

    // True from start() until finished() has been emitted.
    bool running() const { return running_; }
    // Starts work on the worker thread; false (and nothing done) while one is running. An
    // exception that escapes work is kept as failure().
    bool start(std::function<void()> work);
    // Returns once the operation has ended, the GUI thread's events running meanwhile (so
    // a message the operation waits on can still be answered). At once when none runs.
    void waitForEnd();
    // What the last operation threw, empty when it ended normally.
    const QString& failure() const { return failure_; }

signals:
    void finished();

private:
    std::thread thread_;
    bool running_ = false;
    QString failure_;
};

// Runs function on context's thread (the GUI thread) and returns when it has run: for the
// messages an operation shows before it goes on. On that thread itself it runs at once.
template <typename Function> void onGuiThreadAndWait(QObject* context, Function function) {
    if (QThread::currentThread() == context->thread())
        function();
    else
        QMetaObject::invokeMethod(context, std::move(function), Qt::BlockingQueuedConnection);
}

} // namespace veltrop::gui

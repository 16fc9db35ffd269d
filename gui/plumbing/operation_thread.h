// Every long operation of the window runs on a worker thread through an OperationThread:
// the submission run, the ranking run, the data update, the sign-up, and the short file and
// network work of runInBackground (background.h). The GUI thread starts it and goes on
// painting and taking input; finished() comes on the GUI thread once it has ended. What the
// operation shows goes through its bridge (bridge.h), which turns its observer calls into
// signals and carries a message the user must answer out on the GUI thread while the worker
// waits (callOnGuiThread, gui_thread.h).
#pragma once

#include <QObject>
#include <QString>

#include <exception>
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
    // exception that escapes work is kept as error() and failure().
    bool start(std::function<void()> work);
    // Returns once the operation has ended, the GUI thread's events running meanwhile (so
    // a message the operation waits on can still be answered). At once when none runs.
    void waitForEnd();
    // What the last operation threw, empty when it ended normally.
    const QString& failure() const { return failure_; }
    std::exception_ptr error() const { return error_; }

signals:
    // On the thread that made the OperationThread, after the worker thread has been joined.
    void finished();

private:
    std::thread thread_;
    bool running_ = false;
    std::exception_ptr error_;
    QString failure_;
};

} // namespace veltrop::gui

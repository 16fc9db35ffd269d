// The window's threading kit: OperationThread (start, end, failure), runInBackground (the
// work's result and its exception on the GUI thread) and callOnGuiThread (a worker's call
// carried out on the GUI thread).
#include "gui/plumbing/background.h"
#include "gui/plumbing/gui_thread.h"
#include "gui/plumbing/operation_thread.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <stdexcept>
#include <string>

using veltrop::gui::callOnGuiThread;
using veltrop::gui::OperationThread;
using veltrop::gui::runInBackground;

class OperationThreadTest : public QObject {
    Q_OBJECT

private slots:
    void anOperationEndsOnTheGuiThreadAndKeepsItsFailure() {
        OperationThread operation;
        QSignalSpy finished(&operation, &OperationThread::finished);
        std::atomic<bool> release = false;
        QThread* workerThread = nullptr;
        QVERIFY(operation.start([&] {
            workerThread = QThread::currentThread();
            while (!release)
                QThread::msleep(1);
            throw std::runtime_error("disk full");
        }));
        QVERIFY(operation.running());
        // A second start while one runs does nothing.
        bool secondRan = false;
        QVERIFY(!operation.start([&] { secondRan = true; }));
        release = true;
        operation.waitForEnd();
        QVERIFY(!operation.running());
        QCOMPARE(finished.count(), 1);
        QVERIFY(workerThread != nullptr && workerThread != QThread::currentThread());
        QVERIFY(!secondRan);
        QCOMPARE(operation.failure(), QStringLiteral("disk full"));
        QVERIFY(operation.error() != nullptr);

        // The next operation starts afresh, its failure cleared.
        QVERIFY(operation.start([] {}));
        operation.waitForEnd();
        QCOMPARE(finished.count(), 2);
        QVERIFY(operation.failure().isEmpty());
        QVERIFY(operation.error() == nullptr);
    }

    void runInBackgroundHandsBackTheResultAndTheException() {
        QThread* workerThread = nullptr;
        const std::string text = runInBackground([&] {
            workerThread = QThread::currentThread();
            return std::string("from the worker");
        });
        QCOMPARE(text, std::string("from the worker"));
        QVERIFY(workerThread != QThread::currentThread());
        // The exception comes back as the type the work threw.
        bool caught = false;
        try {
            runInBackground([] { throw std::invalid_argument("no such profile"); });
        } catch (const std::invalid_argument& e) {
            caught = std::string(e.what()) == "no such profile";
        }
        QVERIFY(caught);
    }

    void aWorkersCallRunsOnTheGuiThreadAndReturnsItsResult() {
        QObject context;
        QThread* callThread = nullptr;
        int answer = 0;
        // Called on the GUI thread itself it runs at once.
        QCOMPARE(callOnGuiThread(context, [] { return 5; }), 5);
        runInBackground([&] {
            answer = callOnGuiThread(context, [&] {
                callThread = QThread::currentThread();
                return 42;
            });
        });
        QCOMPARE(answer, 42);
        QCOMPARE(callThread, QCoreApplication::instance()->thread());
    }
};

QTEST_MAIN(OperationThreadTest)
#include "operation_thread_test.moc"

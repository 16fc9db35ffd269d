// The bridge between a submission run's thread and the Submit page: what the run hands
// over from its own thread reaches the GUI thread in the order of the calls, each of the
// run's lists once with its newest entries when the GUI thread has fallen behind; what the
// GUI thread itself calls goes out at once.
#include "core/base/platform.h"
#include "gui/app/submission_bridge.h"

#include <QMetaObject>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

using namespace veltrop;
using namespace veltrop::gui;

namespace {

// Notes each message in seen (when given) as "message <text>".
class SilentPlatform : public Platform {
public:
    explicit SilentPlatform(QStringList* notes = nullptr) : seen(notes) {}
    void showMessage(const std::string& text, const std::string&) override {
        if (seen != nullptr)
            seen->append(QStringLiteral("message ") + QString::fromStdString(text));
    }
    std::optional<std::string> chooseSaveFile(const SaveFileChoice&) override { return {}; }
    void playSound(const std::string&) override {}
    bool openUrl(const std::string&) override { return false; }
    QStringList* seen;
};

std::vector<std::string> engineNames(int count) {
    std::vector<std::string> names;
    for (int e = 0; e < count; ++e)
        names.push_back("Engine " + std::to_string(e));
    return names;
}

} // namespace

class SubmissionBridgeTest : public QObject {
    Q_OBJECT
private slots:
    void listsFromTheRunsThreadArriveInCallOrderNewestOnly();
    void callsOnTheGuiThreadGoOutAtOnce();
    void aMessageAndTheRunsEndComeAfterTheCallsBeforeThem();
};

void SubmissionBridgeTest::listsFromTheRunsThreadArriveInCallOrderNewestOnly() {
    SilentPlatform platform;
    SubmissionBridge bridge(platform);
    // What the page would see, in the order it sees it.
    QStringList seen;
    connect(&bridge, &SubmissionBridge::successListChanged, this, [&](const QStringList& list) {
        seen.append(
            QStringLiteral("success %1 %2").arg(list.size()).arg(list.value(list.size() - 1)));
    });
    connect(&bridge, &SubmissionBridge::runEngineListChanged, this, [&](const QStringList& list) {
        seen.append(QStringLiteral("run list %1 %2").arg(list.size()).arg(list.value(0)));
    });
    connect(&bridge, &SubmissionBridge::counterChanged, this,
            [&](int, int value) { seen.append(QStringLiteral("counter %1").arg(value)); });

    // The run's thread goes through 30 engines while the GUI thread does not look; then,
    // once the GUI thread has caught up, one engine more.
    const std::vector<std::string> engines = engineNames(31);
    std::vector<std::string> posted;
    const auto engineDone = [&](int e) {
        posted.push_back(engines[static_cast<std::size_t>(e)]);
        bridge.successList(posted);
        bridge.counter(RunCounter::Completed, e + 1);
        bridge.runEngineList(
            std::span<const std::string>(engines).subspan(static_cast<std::size_t>(e) + 1));
    };
    std::thread run([&] {
        for (int e = 0; e < 30; ++e)
            engineDone(e);
    });
    run.join();
    QTRY_COMPARE(seen.size(), 32);
    QStringList expected;
    for (int e = 1; e < 30; ++e)
        expected.append(QStringLiteral("counter %1").arg(e));
    expected.append(QStringLiteral("success 30 Engine 29"));
    expected.append(QStringLiteral("counter 30"));
    expected.append(QStringLiteral("run list 1 Engine 30"));
    QCOMPARE(seen, expected);

    seen.clear();
    std::thread last([&] { engineDone(30); });
    last.join();
    QTRY_COMPARE(seen.size(), 3);
    QCOMPARE(seen, (QStringList{QStringLiteral("success 31 Engine 30"),
                                QStringLiteral("counter 31"), QStringLiteral("run list 0 ")}));
}

void SubmissionBridgeTest::callsOnTheGuiThreadGoOutAtOnce() {
    SilentPlatform platform;
    SubmissionBridge bridge(platform);
    QSignalSpy failed(&bridge, &SubmissionBridge::failedListChanged);
    QSignalSpy status(&bridge, &SubmissionBridge::statusTextChanged);
    bridge.failedList({"Engine 1", "Engine 2"});
    bridge.statusText("Cancelled");
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toStringList(), (QStringList{"Engine 1", "Engine 2"}));
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("Cancelled"));
}

void SubmissionBridgeTest::aMessageAndTheRunsEndComeAfterTheCallsBeforeThem() {
    QStringList seen;
    SilentPlatform platform(&seen);
    SubmissionBridge bridge(platform);
    std::atomic<bool> firstShown{false};
    connect(&bridge, &SubmissionBridge::statusTextChanged, this, [&](const QString& text) {
        seen.append(QStringLiteral("status ") + text);
        firstShown = true;
    });
    std::thread run([&] {
        // Once the GUI thread has taken the first call, the next one waits for it
        // unannounced: the message must not overtake it.
        bridge.statusText("Attempting to Post Site");
        while (!firstShown)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bridge.statusText("Posted Site");
        bridge.showMessage("Submission Complete.");
        bridge.statusText("Complete");
        // The run's end reaches the GUI thread as the page's own queued call, not through
        // the bridge: the page hands over what still waits before it looks at the end.
        QMetaObject::invokeMethod(
            &bridge,
            [&] {
                bridge.deliverWaiting();
                seen.append(QStringLiteral("ended"));
            },
            Qt::QueuedConnection);
    });
    QTRY_VERIFY(seen.contains(QStringLiteral("ended")));
    run.join();
    QCOMPARE(seen, (QStringList{QStringLiteral("status Attempting to Post Site"),
                                QStringLiteral("status Posted Site"),
                                QStringLiteral("message Submission Complete."),
                                QStringLiteral("status Complete"), QStringLiteral("ended")}));
}

QTEST_MAIN(SubmissionBridgeTest)
#include "submission_bridge_test.moc"

// The bridge between a submission run's thread and the Submit page: what the run hands
// over from its own thread reaches the GUI thread in the order of the calls, each of the
// run's lists once with its newest entries when the GUI thread has fallen behind; what the
// GUI thread itself calls goes out at once.
#include "core/base/platform.h"
#include "gui/plumbing/submission_bridge.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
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

// The tests' scripted platform, noting in seen each thing it is asked, marked when it is
// asked off the GUI thread.
class NotingPlatform : public veltrop::test::FakePlatform {
public:
    explicit NotingPlatform(QStringList& seen) : seen_(seen) {}
    void showMessage(const std::string& text, const std::string& title) override {
        note("message " + text + " | " + title);
        FakePlatform::showMessage(text, title);
    }
    std::optional<std::string> chooseSaveFile(const SaveFileChoice& choice) override {
        note("save file " + choice.title + " | " + choice.proposedName);
        return FakePlatform::chooseSaveFile(choice);
    }
    void playSound(const std::string& path) override {
        note("sound " + path);
        FakePlatform::playSound(path);
    }
    void playInformationSound() override {
        note("information sound");
        FakePlatform::playInformationSound();
    }
    bool openUrl(const std::string& url) override {
        note("open " + url);
        return FakePlatform::openUrl(url);
    }

private:
    void note(const std::string& what) {
        const bool onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        seen_.append(QString::fromStdString(what) +
                     (onGuiThread ? QString() : QStringLiteral(" (off the GUI thread)")));
    }
    QStringList& seen_;
};

std::vector<std::string> engineNames(int count) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int e = 0; e < count; ++e)
        names.push_back("Engine " + std::to_string(e));
    return names;
}

} // namespace

class SubmissionBridgeTest : public QObject {
    Q_OBJECT
private slots:
    void listStepsFromTheRunsThreadArriveInCallOrder();
    void callsOnTheGuiThreadGoOutAtOnce();
    void aMessageAndTheRunsEndComeAfterTheCallsBeforeThem();
    void callsAfterAQuietMomentWakeTheGuiThreadAgain();
    void whatTheRunAsksOfTheUserIsDoneOnTheGuiThread();
};

void SubmissionBridgeTest::listStepsFromTheRunsThreadArriveInCallOrder() {
    SilentPlatform platform;
    SubmissionBridge bridge(platform);
    // What the page would see, in the order it sees it.
    QStringList seen;
    connect(&bridge, &SubmissionBridge::resultEntryInserted, this,
            [&](bool posted, int row, const QString& entry) {
                seen.append(QStringLiteral("%1 %2 %3")
                                .arg(posted ? QStringLiteral("success") : QStringLiteral("failed"))
                                .arg(row)
                                .arg(entry));
            });
    connect(&bridge, &SubmissionBridge::runEngineListFirstTaken, this,
            [&] { seen.append(QStringLiteral("run list taken")); });
    connect(&bridge, &SubmissionBridge::runEngineListChanged, this, [&](const QStringList& list) {
        seen.append(QStringLiteral("run list %1").arg(list.join(QLatin1Char(','))));
    });
    connect(&bridge, &SubmissionBridge::counterChanged, this,
            [&](int, int value) { seen.append(QStringLiteral("counter %1").arg(value)); });

    // The run's thread goes through four engines while the GUI thread does not look: each
    // step comes as the one entry, with the row the run put it at, never as a whole list.
    const std::vector<std::string> engines = engineNames(4);
    std::thread run([&] {
        std::vector<std::string> posted;
        for (std::size_t e = 0; e < engines.size(); ++e) {
            const std::size_t row = e % 2 == 0 ? 0 : posted.size();
            posted.insert(posted.begin() + static_cast<std::ptrdiff_t>(row), engines[e]);
            bridge.resultEntryAdded(e != 2, row, posted);
            bridge.counter(RunCounter::Completed, static_cast<int>(e) + 1);
            bridge.runEngineTaken(std::span<const std::string>(engines).subspan(e + 1));
        }
        bridge.runEngineList(engines);
    });
    run.join();
    const QStringList expected = {"success 0 Engine 0",
                                  "counter 1",
                                  "run list taken",
                                  "success 1 Engine 1",
                                  "counter 2",
                                  "run list taken",
                                  "failed 0 Engine 2",
                                  "counter 3",
                                  "run list taken",
                                  "success 3 Engine 3",
                                  "counter 4",
                                  "run list taken",
                                  "run list Engine 0,Engine 1,Engine 2,Engine 3"};
    QTRY_COMPARE(seen, expected);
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

void SubmissionBridgeTest::callsAfterAQuietMomentWakeTheGuiThreadAgain() {
    SilentPlatform platform;
    SubmissionBridge bridge(platform);
    // The timer with which the GUI thread looks again while the run's calls keep coming.
    const auto* lookAgain = bridge.findChild<QTimer*>();
    QVERIFY(lookAgain != nullptr);
    QStringList seen;
    connect(&bridge, &SubmissionBridge::statusTextChanged, this,
            [&](const QString& text) { seen.append(QStringLiteral("status ") + text); });
    connect(&bridge, &SubmissionBridge::counterChanged, this,
            [&](int, int value) { seen.append(QStringLiteral("counter %1").arg(value)); });
    connect(&bridge, &SubmissionBridge::successListChanged, this, [&](const QStringList& list) {
        seen.append(QStringLiteral("success %1").arg(list.join(QLatin1Char(','))));
    });

    // One engine per round, each after a quiet moment; nothing but the calls themselves
    // (no message, no end of the run) brings them to the GUI thread.
    const std::vector<std::string> engines = engineNames(3);
    QStringList expected;
    for (std::size_t round = 1; round <= engines.size(); ++round) {
        const std::vector<std::string> posted(engines.begin(),
                                              engines.begin() + static_cast<std::ptrdiff_t>(round));
        std::thread run([&] {
            bridge.statusText("Posted Site");
            bridge.counter(RunCounter::Completed, static_cast<int>(round));
            bridge.successList(posted);
        });
        run.join();
        QStringList names;
        for (const std::string& name : posted)
            names << QString::fromStdString(name);
        expected << QStringLiteral("status Posted Site") << QStringLiteral("counter %1").arg(round)
                 << QStringLiteral("success ") + names.join(QLatin1Char(','));
        QTRY_COMPARE(seen, expected);
        // The quiet moment: the GUI thread has looked again and found nothing waiting.
        QTRY_VERIFY(!lookAgain->isActive());
    }
}

// What the run asks of the user from its own thread (its sounds, and what the automatic
// reports ask) is done on the GUI thread after the calls before it, while the run waits,
// and the run gets the answer.
void SubmissionBridgeTest::whatTheRunAsksOfTheUserIsDoneOnTheGuiThread() {
    const struct {
        const char* what;
        std::function<std::string(Platform&)> ask; // returns what the run got back
        const char* saveAnswer;                    // nullptr: the choice is cancelled
        bool opens;
        QString noted;
        std::string answer;
    } cases[] = {
        {"titled message",
         [](Platform& user) {
             user.showMessage("Report sent.", "E-Mail");
             return std::string("shown");
         },
         nullptr, true, QStringLiteral("message Report sent. | E-Mail"), "shown"},
        {"save file chosen",
         [](Platform& user) {
             return user.chooseSaveFile({"Text|*.txt", "txt", "Save Report", "report.txt"})
                 .value_or("(cancelled)");
         },
         "/home/me/report.txt", true, QStringLiteral("save file Save Report | report.txt"),
         "/home/me/report.txt"},
        {"save file cancelled",
         [](Platform& user) {
             return user.chooseSaveFile({"Text|*.txt", "txt", "Save Report", "report.txt"})
                 .value_or("(cancelled)");
         },
         nullptr, true, QStringLiteral("save file Save Report | report.txt"), "(cancelled)"},
        {"sound",
         [](Platform& user) {
             user.playSound("/sounds/site.wav");
             return std::string("played");
         },
         nullptr, true, QStringLiteral("sound /sounds/site.wav"), "played"},
        {"information sound",
         [](Platform& user) {
             user.playInformationSound();
             return std::string("played");
         },
         nullptr, true, QStringLiteral("information sound"), "played"},
        {"URL opened",
         [](Platform& user) {
             return std::string(user.openUrl("file:///r.html") ? "opened" : "not opened");
         },
         nullptr, true, QStringLiteral("open file:///r.html"), "opened"},
        {"URL not opened",
         [](Platform& user) {
             return std::string(user.openUrl("file:///r.html") ? "opened" : "not opened");
         },
         nullptr, false, QStringLiteral("open file:///r.html"), "not opened"},
    };
    for (const auto& c : cases) {
        QStringList seen;
        NotingPlatform platform(seen);
        if (c.saveAnswer != nullptr)
            platform.saveAnswers.push_back(c.saveAnswer);
        platform.openUrlSucceeds = c.opens;
        SubmissionBridge bridge(platform);
        connect(&bridge, &SubmissionBridge::statusTextChanged, this,
                [&](const QString& text) { seen.append(QStringLiteral("status ") + text); });
        std::string answer;
        std::atomic<bool> answered{false};
        std::thread run([&] {
            bridge.statusText("Site Posted");
            answer = c.ask(bridge);
            answered = true;
            bridge.statusText("Complete");
        });
        QTRY_VERIFY2(answered, c.what);
        run.join();
        QCOMPARE(QString::fromStdString(answer), QString::fromStdString(c.answer));
        QTRY_COMPARE(seen, (QStringList{QStringLiteral("status Site Posted"), c.noted,
                                        QStringLiteral("status Complete")}));
    }
}

QTEST_MAIN(SubmissionBridgeTest)
#include "submission_bridge_test.moc"

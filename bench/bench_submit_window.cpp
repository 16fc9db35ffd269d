// A submission run of 1 site over 500, 5,000 and 20,000 engines against the engine
// simulator on 127.0.0.1,
// started from the desktop program's Submit page (offscreen, the window shown on that
// page) and, beside it, the same run through `veltrop-cli submit`. While the window's run
// goes on, a 1 ms timer on the GUI thread records the longest gap between two of its ticks:
// how long the event loop was kept from running.
//
// Then, on the same page, the time from a press to what it does, against an engine whose
// host never answers (time-out 30 s): Skip to the engine shown as skipped in the failed
// list, Cancel to the run's end; and Resume, clicked in the pause window once the run,
// paused while its first request was in flight, has had that request answered, to the
// next request arriving at the simulator. Each press 15 times; median and max.
//
// The simulator of the whole-run comparison runs in a process of its own, so that both runs
// talk to a server outside their own process, as the command line's child always does.
// Sharing the benchmark's process with the window's run, its thread per connection slowed
// that run alone: the same core run without any window, started in the benchmark's
// process, took about a quarter longer per request beside the simulator than with the
// simulator in a process of its own, where it took as long as the command line's.
//
// Then a run in debug mode (the HTTP Responses window open) over 5 engines that each
// answer 10 MB, with the same timer on the GUI thread.
//
// Targets: at each size the window's run within 1.15 times the command line's and the
// longest gap between event-loop ticks at most 30 ms; in debug mode with the 10 MB answers
// the longest gap at most 50 ms; each press's effect within 200 ms (max).
// Run: build/bench/bench_submit_window [repetitions, default 5] [engine counts, default
//      500 5000 20000] (the application folder is made under $TMPDIR, default /tmp)
#include "bench/quiet_child.h"
#include "core/base/app_dir.h"
#include "core/base/ini_file.h"
#include "core/base/platform.h"
#include "core/base/settings.h"
#include "core/site/profile_store.h"
#include "gui/app/main_window.h"
#include "gui/app/program_look.h"
#include "gui/pages/submit_page.h"
#include "gui/plumbing/modal_runner.h"
#include "tests/peers/engine_simulator.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using namespace veltrop;
using namespace veltrop::gui;
namespace fs = std::filesystem;

// Answers every message at once (the run shows two: the connection reminder and
// "Submission Complete.").
class AnsweringPlatform : public Platform {
public:
    void showMessage(const std::string& text, const std::string&) override {
        messages.push_back(text);
    }
    std::optional<std::string> chooseSaveFile(const SaveFileChoice&) override { return {}; }
    void playSound(const std::string&) override {}
    bool openUrl(const std::string&) override { return false; }
    std::vector<std::string> messages;
};

class NoModals : public ModalRunner {
public:
    int run(QDialog&) override { return QDialog::Rejected; }
};

// The simulator's paths of engines' forms, one each.
std::vector<std::string> benchPaths(int engines) {
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(engines));
    for (int e = 0; e < engines; ++e)
        paths.push_back("/add/" + std::to_string(e));
    return paths;
}

// Debug mode's answers: 10 MB from each engine.
constexpr int kDebugEngines = 5;
std::vector<std::string> debugPaths() {
    return std::vector<std::string>(kDebugEngines, "/size/" + std::to_string(10 * 1024 * 1024));
}

// The bundled data, one engine per path whose form lies at that path of the simulator at
// server ("http://127.0.0.1:<port>"), one saved site and a settings file.
struct AppFolder {
    AppFolder(const std::string& server, const std::vector<std::string>& paths) {
        if (!folder.isValid())
            throw std::runtime_error("no temporary folder");
        const fs::path root = folder.path().toStdString();
        fs::copy(fs::path(VELTROP_SOURCE_DIR) / "data", root / "data");
        fs::create_directories(root / "sites");
        for (std::size_t e = 0; e < paths.size(); ++e) {
            char name[32];
            std::snprintf(name, sizeof name, "Bench %05zu", e);
            engines.emplace_back(name);
            std::ofstream out(root / "data" / (std::string(name) + ".vlx"), std::ios::binary);
            out << "[SITE]\r\nACTION=" << server << paths[e]
                << "\r\nMETHOD=POST\r\nURL=http://home.example/\r\n[Fields]\r\nURL=url\r\n"
                << "TITLE=title\r\nEMAIL=email\r\nDESC=desc\r\nKEYWORDS=keys\r\n\r\n";
        }
        SiteRecord site;
        site.scheme = "http://";
        site.pageAddress = "bench.example/";
        site.recomputeFullUrl();
        site.title = "Benchmark site";
        site.description = "A site of the benchmark";
        site.email = "owner@bench.example";
        saveProfile(dir(), "Bench", site);
        siteUrl = site.fullUrl;
        writeLastSite(dir(), site);
        Settings settings;
        settings.firstTime = false;
        settings.httpTimeOut = "30";
        SettingsStore(settingsFile()).write(settings);
    }
    AppDir dir() const { return AppDir(folder.path().toStdString()); }
    std::string settingsFile() const { return folder.filePath("settings.ini").toStdString(); }

    QTemporaryDir folder;
    std::vector<std::string> engines;
    std::string siteUrl;
};

struct WindowRun {
    double seconds = 0;
    double longestGapMs = 0;
    double longestGapAt = 0;  // seconds into the run at which the longest gap ended
    double guiCpuSeconds = 0; // processor time the GUI thread used during the run
};

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The main window shown on the Submit page, ready to run the site over every engine of app.
SubmitPage* readySubmitPage(MainWindow& window, const AppFolder& app) {
    window.show();
    window.switchTo(Page::Submit);
    window.state().sitesToSubmit.entries = {app.siteUrl};
    window.state().engines.toSubmit = app.engines;
    window.state().engines.runList = app.engines;
    auto* page = static_cast<SubmitPage*>(window.page(Page::Submit));
    page->showState();
    QApplication::processEvents();
    return page;
}

WindowRun runInWindow(const AppFolder& app, bool debugMode = false) {
    AnsweringPlatform platform;
    NoModals modals;
    MainWindow window(app.dir(), SettingsStore(app.settingsFile()), platform, modals);
    SubmitPage* page = readySubmitPage(window, app);
    if (debugMode) {
        page->switchDebugModeOn();
        QApplication::processEvents();
    }

    QElapsedTimer ticks;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 longestAt = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = ticks.nsecsElapsed();
        if (now - last > longest) {
            longest = now - last;
            longestAt = now;
        }
        last = now;
    });
    QEventLoop ended;
    QObject::connect(page, &SubmitPage::runFinished, &ended, &QEventLoop::quit);

    QElapsedTimer clock;
    const double cpuAtStart = threadCpuSeconds();
    clock.start();
    ticks.start();
    tick.start();
    page->startRun();
    ended.exec();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const double cpu = threadCpuSeconds() - cpuAtStart;
    tick.stop();
    if (page->lastRunEnd() != RunEnd::Completed)
        throw std::runtime_error("the window's run did not complete");
    return {seconds, static_cast<double>(longest) / 1e6, static_cast<double>(longestAt) / 1e9, cpu};
}

double runInCli(const AppFolder& app) {
    std::vector<std::string> args = {VELTROP_CLI_PATH,   "--appdir", app.dir().root(), "--settings",
                                     app.settingsFile(), "submit",   "--site",         app.siteUrl};
    for (const std::string& engine : app.engines) {
        args.push_back("--engine");
        args.push_back(engine);
    }
    const auto start = std::chrono::steady_clock::now();
    const int status = bench::runQuietly(std::move(args));
    const auto end = std::chrono::steady_clock::now();
    if (status != 0)
        throw std::runtime_error("veltrop-cli submit did not complete (status " +
                                 std::to_string(status) + ")");
    return std::chrono::duration<double>(end - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The engine simulator in a child process, made before the benchmark starts any thread.
// It serves until this object goes (or the benchmark ends).
class SimulatorProcess {
public:
    SimulatorProcess() {
        int ready[2];
        int stop[2];
        if (pipe2(ready, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe for the simulator's process");
        if (pipe2(stop, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            throw std::runtime_error("no pipe for the simulator's process");
        }
        pid_ = fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(stop[1]);
            _exit(serve(ready[1], stop[0]));
        }
        ::close(ready[1]);
        ::close(stop[0]);
        stop_ = stop[1];
        if (pid_ > 0) {
            char buffer[128];
            ssize_t n = 0;
            while ((n = ::read(ready[0], buffer, sizeof buffer)) != 0) {
                if (n > 0)
                    url_.append(buffer, static_cast<std::size_t>(n));
                else if (errno != EINTR)
                    break;
            }
        }
        ::close(ready[0]);
        if (url_.empty() || url_.back() != '\n') {
            end();
            throw std::runtime_error("the simulator's process did not start");
        }
        url_.pop_back();
    }
    ~SimulatorProcess() { end(); }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // "http://127.0.0.1:<port>"
    const std::string& url() const { return url_; }

private:
    // In the child: tells its address through ready, then serves until stop ends.
    static int serve(int ready, int stop) {
        try {
            test::EngineSimulator simulator;
            simulator.setRecording(false);
            const std::string line = simulator.url("") + "\n";
            if (::write(ready, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                return 1;
            ::close(ready);
            char byte = 0;
            while (::read(stop, &byte, 1) < 0 && errno == EINTR) {
            }
            return 0;
        } catch (...) {
            return 1;
        }
    }
    void end() {
        if (stop_ >= 0)
            ::close(stop_);
        stop_ = -1;
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int stop_ = -1;
    std::string url_;
};

// ---- Skip, Cancel and Resume pressed on the Submit page ----

using SteadyClock = std::chrono::steady_clock;

// Runs the event loop until done() or 10 s have passed; done() at the end.
bool runEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// Answers the pause window as its user would: once ready() holds, clicks Resume and notes
// the moment.
class ResumingModals : public ModalRunner {
public:
    int run(QDialog& dialog) override {
        QTimer look;
        look.setInterval(5);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (!ready || !ready())
                return;
            look.stop();
            resumedAt = SteadyClock::now();
            dialog.findChild<QPushButton*>(QStringLiteral("resumeButton"))->click();
        });
        look.start();
        return dialog.exec();
    }
    std::function<bool()> ready;
    std::optional<SteadyClock::time_point> resumedAt;
};

enum class Press { Skip, Cancel, Resume };

const char* pressName(Press press) {
    return press == Press::Skip ? "Skip" : press == Press::Cancel ? "Cancel" : "Resume";
}

// One press on the Submit page; the milliseconds from the press to its effect.
double pressOnce(Press press) {
    test::EngineSimulator simulator;
    // Skip and Cancel: an engine whose host never answers, then one that answers at once.
    // Resume: an engine answered after 300 ms (the run is paused meanwhile), then the one
    // Resume lets go.
    const AppFolder app(simulator.url(""), press == Press::Resume
                                               ? std::vector<std::string>{"/slow/300", "/next"}
                                               : std::vector<std::string>{"/silent", "/next"});
    std::mutex nextMutex;
    std::optional<SteadyClock::time_point> nextArrived;
    simulator.setOnRequest([&](const test::RecordedRequest& r) {
        std::lock_guard lock(nextMutex);
        if (r.target == "/next" && !nextArrived)
            nextArrived = SteadyClock::now();
    });
    AnsweringPlatform platform;
    ResumingModals modals;
    MainWindow window(app.dir(), SettingsStore(app.settingsFile()), platform, modals);
    SubmitPage* page = readySubmitPage(window, app);
    auto* failures = window.findChild<QListWidget*>(QStringLiteral("failedlist"));

    std::optional<SteadyClock::time_point> skippedShown;
    std::optional<SteadyClock::time_point> ended;
    QObject::connect(failures->model(), &QAbstractItemModel::rowsInserted, page, [&] {
        if (!skippedShown)
            skippedShown = SteadyClock::now();
    });
    QObject::connect(page, &SubmitPage::runFinished, page, [&] { ended = SteadyClock::now(); });
    std::string failure;
    std::optional<SteadyClock::time_point> answered;
    modals.ready = [&] {
        // The first engine's answer has come (a paused run shows it after Resume) and, a
        // moment later, nothing more went out.
        if (simulator.finishedConnections() == 0)
            return false;
        if (!answered)
            answered = SteadyClock::now();
        if (SteadyClock::now() - *answered < std::chrono::milliseconds(50))
            return false;
        if (simulator.requestCount() != 1)
            failure = "the pause did not hold the run";
        return true;
    };

    page->startRun();
    if (!runEventsUntil([&] { return simulator.requestCount() >= 1; }))
        throw std::runtime_error("the first request never arrived");
    QElapsedTimer settle; // the request gets well under way
    settle.start();
    runEventsUntil([&] { return settle.elapsed() >= 50; });

    const auto button = [&](const char* name) {
        return window.findChild<QPushButton*>(QString::fromLatin1(name));
    };
    SteadyClock::time_point pressed = SteadyClock::now();
    std::optional<SteadyClock::time_point> effect;
    if (press == Press::Skip) {
        button("skipbtn")->click();
        runEventsUntil([&] { return skippedShown.has_value(); });
        effect = skippedShown;
    } else if (press == Press::Cancel) {
        button("BitBtn2")->click();
        runEventsUntil([&] { return ended.has_value(); });
        effect = ended;
    } else {
        // Returns once Resume has been clicked in the pause window.
        button("pausebtn")->click();
        if (modals.resumedAt)
            pressed = *modals.resumedAt;
        runEventsUntil([&] {
            std::lock_guard lock(nextMutex);
            return nextArrived.has_value();
        });
        std::lock_guard lock(nextMutex);
        effect = nextArrived;
    }
    // The rest of the run ends before the window goes.
    if (!runEventsUntil([&] { return ended.has_value(); })) {
        button("BitBtn2")->click();
        runEventsUntil([&] { return ended.has_value(); });
    }
    if (!failure.empty())
        throw std::runtime_error(failure);
    if (!effect)
        throw std::runtime_error(std::string(pressName(press)) + " had no effect within 10 s");
    return std::chrono::duration<double, std::milli>(*effect - pressed).count();
}

} // namespace

namespace {

int runBenchmarks(int argc, char** argv) {
    const SimulatorProcess simulator;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    applyProgramLook();
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    std::vector<int> sizes;
    for (int a = 2; a < argc; ++a)
        sizes.push_back(std::max(1, std::atoi(argv[a])));
    if (sizes.empty())
        sizes = {500, 5000, 20000};

    for (const int engines : sizes) {
        const AppFolder app(simulator.url(), benchPaths(engines));
        std::vector<double> window;
        std::vector<double> cli;
        double longestGap = 0;
        for (int r = 0; r < repetitions; ++r) {
            // Alternate which goes first, so neither always meets a warm or a cold cache.
            if (r % 2 == 1)
                cli.push_back(runInCli(app));
            const WindowRun run = runInWindow(app);
            window.push_back(run.seconds);
            longestGap = std::max(longestGap, run.longestGapMs);
            if (r % 2 == 0)
                cli.push_back(runInCli(app));
            std::printf("%d engines, repetition %d: window %.3f s (GUI thread busy %.3f s; "
                        "longest tick gap %.1f ms, ending %.3f s into the run), cli %.3f s\n",
                        engines, r + 1, run.seconds, run.guiCpuSeconds, run.longestGapMs,
                        run.longestGapAt, cli.back());
            std::fflush(stdout);
        }
        const double ratio = median(window) / median(cli);
        std::printf("1 site x %d engines, %d repetitions (median)\n", engines, repetitions);
        std::printf("window %.3f s   cli %.3f s   ratio %.2f (target <= 1.15)\n", median(window),
                    median(cli), ratio);
        std::printf("longest gap between event-loop ticks: %.1f ms (target <= 30)\n", longestGap);
        std::fflush(stdout);
    }

    {
        const AppFolder app(simulator.url(), debugPaths());
        double longestGap = 0;
        for (int r = 0; r < repetitions; ++r) {
            const WindowRun run = runInWindow(app, true);
            longestGap = std::max(longestGap, run.longestGapMs);
            std::printf(
                "debug mode, %d engines of 10 MB, repetition %d: window %.3f s (GUI "
                "thread busy %.3f s; longest tick gap %.1f ms, ending %.3f s into the run)\n",
                kDebugEngines, r + 1, run.seconds, run.guiCpuSeconds, run.longestGapMs,
                run.longestGapAt);
            std::fflush(stdout);
        }
        std::printf("debug mode: longest gap between event-loop ticks: %.1f ms (target <= 50)\n",
                    longestGap);
    }

    constexpr int kPresses = 15;
    for (const Press press : {Press::Skip, Press::Cancel, Press::Resume}) {
        std::vector<double> took;
        took.reserve(kPresses);
        for (int p = 0; p < kPresses; ++p)
            took.push_back(pressOnce(press));
        std::printf("%-6s press to effect, %d presses: median %.1f ms, max %.1f ms "
                    "(target <= 200)\n",
                    pressName(press), kPresses, median(took),
                    *std::max_element(took.begin(), took.end()));
    }
    return 0;
}

} // namespace

// A failure of the benchmark (a peer that did not start, a press with no effect) is told and
// ends it with 1.
int main(int argc, char** argv) {
    try {
        return runBenchmarks(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_submit_window: %s\n", e.what());
    }
    return 1;
}

// The submission run against the engine simulator on 127.0.0.1, side by side with a plain
// libcurl loop that sends the same requests in the same order.
//
//   Run/<sites>/<engines>/<at once>
//                                the whole run (definition files read, requests built,
//                                sent, classed and recorded) with that many requests at once
//   PlainLoop/<sites>/<engines>  one reused easy handle posting the same bodies to the same
//                                URLs, nothing else
//   ClientLoop/<sites>/<engines> the program's HTTP client posting the same requests
//
//   SilentHost/<at once>         50 engines on a host that accepts and never answers, with
//                                a time-out of 1 second: every request ends by its time-out
//
//   PressToEffect/press:<p>/at_once:<n>
//                                the time from a press of Skip (p = 0), Cancel (1) or
//                                Resume (2) to what it does: Skip to the engine whose host
//                                never answers (time-out 30 s) recorded as skipped, Cancel to
//                                the run's end, Resume (the run paused when its first request
//                                arrived, that request answered) to the next request arriving
//                                at the simulator; 15 presses each, median and max
//
// Targets: Run/*/*/1 within 1.15 times PlainLoop for the same arguments; Run/1/500/8 no
// slower than Run/1/500/1; SilentHost/16 within 1.3 times ceil(50/16) = 4 time-outs and
// SilentHost/50 within 1.3 times one (its counter "per_timeout" is the time divided by the
// time-outs it must wait, at most 1.3 s);
// the peak memory of a process running only Run/1/500/1 no larger than one running only
// Run/1/50/1 (by more than noise); every PressToEffect within 200 ms (its max).
#include "bench/bench_folder.h"
#include "bench/quiet_run.h"
#include "core/base/app_dir.h"
#include "core/base/ini_file.h"
#include "core/base/platform.h"
#include "core/base/settings.h"
#include "core/site/site_record.h"
#include "core/submit/http_client.h"
#include "core/submit/request.h"
#include "core/submit/submission_run.h"
#include "tests/peers/engine_simulator.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace veltrop;
using namespace veltrop::bench;
namespace fs = std::filesystem;

// The simulator's path of each engine's form: `path` for all, or one path per engine.
std::vector<std::string> formPaths(int engines, const std::string& path) {
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(engines));
    for (int e = 0; e < engines; ++e)
        paths.push_back(path.empty() ? "/add/" + std::to_string(e) : path);
    return paths;
}

// An application directory with one definition file per engine and `sites` saved profiles.
struct Setup {
    // path: the simulator's path of every engine's form; empty: one path per engine.
    Setup(int sites, int engines, const std::string& path = {})
        : Setup(sites, formPaths(engines, path)) {}
    // One engine per path, in that order, whose form lies at that path of the simulator.
    Setup(int sites, const std::vector<std::string>& paths) {
        root = folder.path();
        fs::create_directories(root + "/data");
        fs::create_directories(root + "/sites");
        dir = AppDir(root);
        simulator.setRecording(false);
        for (std::size_t e = 0; e < paths.size(); ++e) {
            char name[32];
            std::snprintf(name, sizeof name, "Engine %03zu", e);
            engineNames.emplace_back(name);
            std::ofstream out(root + "/data/" + name + ".vlx", std::ios::binary);
            out << "[SITE]\r\nACTION=" << simulator.url(paths[e])
                << "\r\nMETHOD=POST\r\nURL=http://home.example/\r\n[Fields]\r\nURL=url\r\n"
                << "TITLE=title\r\nEMAIL=email\r\nDESC=desc\r\nKEYWORDS=keys\r\n"
                << "category=cat\r\n[Categories]\r\n0=General\r\n138=Agents\r\n"
                << "[ExtraFields]\r\nextrafields=2\r\nExtra1=submit,Add URL\r\n"
                << "Extra2=lang,en\r\n\r\n";
        }
        IniFile profiles(dir.path(layout::kProfiles));
        IniFile map(dir.path(layout::kUrlMap));
        for (int s = 0; s < sites; ++s) {
            SiteRecord record;
            record.scheme = "http://";
            record.pageAddress = "site" + std::to_string(s) + ".example/";
            record.recomputeFullUrl();
            record.title = "Site number " + std::to_string(s);
            record.description = "A site of the benchmark";
            record.category = "Travel => Agents";
            record.keys[0] = "travel";
            record.keys[1] = "agents";
            record.email = "owner@site.example";
            writeStoredForm(profiles, "Profile " + std::to_string(s), record);
            map.writeString(record.fullUrl, "profile", "Profile " + std::to_string(s));
            siteUrls.push_back(record.fullUrl);
        }
        profiles.save();
        map.save();
    }
    ~Setup() { simulator.stop(); }

    // VELTROP_BENCH_DIR: where the application directory is made (default /tmp); the
    // LASTRUN stamp of each site is a durable write, whose cost depends on that disk.
    test::TempDir folder{"veltrop-bench-", bench::benchFolderBase("/tmp")};
    std::string root;
    AppDir dir;
    test::EngineSimulator simulator;
    std::vector<std::string> engineNames;
    std::vector<std::string> siteUrls;
};

void countRequests(benchmark::State& state) {
    state.counters["requests"] = benchmark::Counter(
        static_cast<double>(state.iterations() * state.range(0) * state.range(1)),
        benchmark::Counter::kIsRate);
}

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// A run of every site over every engine of setup, atOnce requests at once, acted on
// through control and reporting to observer.
RunEnd runWith(Setup& setup, int atOnce, const std::string& timeOut, RunControl& control,
               RunObserver& observer) {
    SiteRecord site;
    QuietPlatform platform;
    FixedTimeClock clock;
    auto changed = std::make_shared<Settings>();
    changed->requestsAtOnce = std::to_string(atOnce);
    changed->httpTimeOut = timeOut;
    SubmissionRun run(quietServices(setup.root, control, observer, platform, clock, changed));
    return run.start({setup.siteUrls, setup.engineNames, false, site});
}

// A run of every site over every engine of setup, atOnce requests at once; what went
// wrong, or nothing.
std::string runOnce(Setup& setup, int atOnce, const std::string& timeOut, Outcome expected) {
    RunControl control;
    RecordingObserver observer(expected);
    const RunEnd end = runWith(setup, atOnce, timeOut, control, observer);
    if (!observer.unexpected().empty())
        return observer.unexpected();
    if (end != RunEnd::Completed)
        return "the run did not complete: " + observer.lastMessage();
    return {};
}

void Run(benchmark::State& state) {
    Setup setup(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int atOnce = static_cast<int>(state.range(2));
    for (auto _ : state) {
        if (const std::string why = runOnce(setup, atOnce, "60", Outcome::Posted); !why.empty()) {
            state.SkipWithError(why.c_str());
            break;
        }
    }
    countRequests(state);
}

// Every engine's host accepts and never answers; each request ends by its time-out.
void SilentHost(benchmark::State& state) {
    constexpr int kEngines = 50;
    Setup setup(1, kEngines, "/silent");
    const int atOnce = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (const std::string why = runOnce(setup, atOnce, "1", Outcome::Failed); !why.empty()) {
            state.SkipWithError(why.c_str());
            break;
        }
    }
    const int timeOuts = (kEngines + atOnce - 1) / atOnce;
    state.counters["timeouts"] = timeOuts;
    state.counters["per_timeout"] =
        benchmark::Counter(static_cast<double>(state.iterations() * timeOuts),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- Skip, Cancel and Resume: from the press to what it does ----

using SteadyClock = std::chrono::steady_clock;

// When the things a press waits for happened; filled on the run's and the simulator's
// threads, read on the benchmark's.
class PressWatch : public RunObserver {
public:
    void showMessage(const std::string&) override {}
    void engineOutcome(const EngineOutcome& o) override {
        std::lock_guard lock(mutex_);
        if (o.outcome == Outcome::Skipped && !skipped_)
            skipped_ = SteadyClock::now();
        changed_.notify_all();
    }
    void requestArrived(const std::string& target) {
        std::lock_guard lock(mutex_);
        ++arrived_;
        if (target == "/next" && !nextArrived_)
            nextArrived_ = SteadyClock::now();
        changed_.notify_all();
    }
    void runEnded() {
        std::lock_guard lock(mutex_);
        runEnded_ = SteadyClock::now();
        changed_.notify_all();
    }
    int arrived() const {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    // Waits until `arrived` requests have arrived at the simulator.
    bool waitForArrivals(int arrived) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return arrived_ >= arrived; });
    }
    // The moment `which` first happened, waiting for it up to 10 s.
    std::optional<SteadyClock::time_point>
    waitFor(std::optional<SteadyClock::time_point> PressWatch::*which) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10),
                          [&] { return (this->*which).has_value(); });
        return this->*which;
    }

    std::optional<SteadyClock::time_point> skipped_;
    std::optional<SteadyClock::time_point> nextArrived_;
    std::optional<SteadyClock::time_point> runEnded_;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
};

enum Press { kSkip, kCancel, kResume };

// One press per iteration, timed by hand from the press to its effect: Skip to the stalled
// engine recorded as skipped, Cancel to the run's end (each against an engine whose host
// never answers, with a time-out of 30 s); Resume to the next request arriving at the
// simulator, the run having been paused when its first request(s) arrived.
void PressToEffect(benchmark::State& state) {
    const auto press = static_cast<Press>(state.range(0));
    const int atOnce = static_cast<int>(state.range(1));
    // Skip and Cancel: an engine that never answers, then one that answers at once. Resume:
    // as many engines as go out together, answered at once, then the one Resume lets go.
    std::vector<std::string> paths = {"/silent", "/next"};
    if (press == kResume) {
        paths = std::vector<std::string>(static_cast<std::size_t>(atOnce), "/first");
        paths.push_back("/next");
    }
    for (auto _ : state) {
        Setup setup(1, paths);
        RunControl control;
        PressWatch watch;
        setup.simulator.setOnRequest([&](const test::RecordedRequest& r) {
            if (press == kResume && r.target == "/first" && !control.paused())
                pauseRun(control, watch);
            watch.requestArrived(r.target);
        });
        std::thread run([&] {
            runWith(setup, atOnce, "30", control, watch);
            watch.runEnded();
        });
        std::string failure;
        if (press == kResume) {
            // Every first request has been answered (a paused run records it after Resume),
            // and the pause holds.
            if (!watch.waitForArrivals(atOnce) ||
                !setup.simulator.waitForFinishedConnections(static_cast<std::size_t>(atOnce),
                                                            std::chrono::seconds(10)))
                failure = "the first requests were not answered";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (failure.empty() && watch.arrived() != atOnce)
                failure = "the pause did not hold the run";
        } else {
            if (!watch.waitForArrivals(1))
                failure = "the stalled request never arrived";
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // well under way
        }
        const auto pressed = SteadyClock::now();
        if (press == kSkip)
            skipEngine(control);
        else if (press == kCancel)
            cancelRun(control, watch);
        else
            resumeRun(control, watch);
        const auto done = watch.waitFor(press == kSkip     ? &PressWatch::skipped_
                                        : press == kCancel ? &PressWatch::runEnded_
                                                           : &PressWatch::nextArrived_);
        if (!done && failure.empty())
            failure = "the press had no effect within 10 s";
        cancelRun(control, watch); // whatever is left of the run
        run.join();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*done - pressed).count());
    }
}

double largest(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

// The requests the run sends, built once beforehand, in the run's order.
struct Prepared {
    std::string url;
    std::string body;
};

std::vector<Prepared> prepare(const Setup& setup) {
    std::vector<Prepared> requests;
    const Endpoints endpoints = Endpoints::defaults();
    for (const auto& url : setup.siteUrls) {
        SiteRecord site;
        IniFile profiles(setup.dir.path(layout::kProfiles));
        const std::string profile =
            IniFile(setup.dir.path(layout::kUrlMap)).readString(url, "profile");
        std::array<std::string, kStoredKeyCount> defaults{};
        readStoredForm(profiles, profile, site, defaults);
        for (const auto& engine : setup.engineNames) {
            auto request = buildRequest(setup.dir, engine, site, endpoints);
            requests.push_back({request->actionUrl, request->body});
        }
    }
    return requests;
}

void PlainLoop(benchmark::State& state) {
    Setup setup(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::vector<Prepared> requests = prepare(setup);
    CURL* easy = curl_easy_init();
    curl_slist* headers =
        curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Veltrop");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    for (auto _ : state) {
        for (const auto& r : requests) {
            curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(r.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.c_str());
            if (curl_easy_perform(easy) != CURLE_OK)
                state.SkipWithError("a request failed");
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    countRequests(state);
}

// The program's HTTP client alone, on the same prepared requests: what the client adds
// to the plain loop, apart from the rest of the run.
void ClientLoop(benchmark::State& state) {
    Setup setup(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::vector<Prepared> requests = prepare(setup);
    HttpClient client;
    HttpRequest request;
    request.method = "POST";
    request.maxKeptBytes = 0;
    for (auto _ : state) {
        for (const auto& r : requests) {
            request.url = r.url;
            request.body = r.body;
            client.perform(request);
        }
    }
    countRequests(state);
}

void shapes(benchmark::internal::Benchmark* b) {
    b->Args({1, 500})->Args({20, 50})->Args({1, 50})->Unit(benchmark::kMillisecond)->MinTime(2.0);
}

BENCHMARK(Run)
    ->Args({1, 500, 1})
    ->Args({1, 500, 8})
    ->Args({20, 50, 1})
    ->Args({1, 50, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
// One pass each: a pass with one request at a time takes 50 seconds.
BENCHMARK(SilentHost)
    ->Arg(50)
    ->Arg(16)
    ->Arg(8)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Each press: one request at a time and four at once; 15 presses, their median and max.
BENCHMARK(PressToEffect)
    ->ArgNames({"press", "at_once"})
    ->ArgsProduct({{kSkip, kCancel, kResume}, {1, 4}})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    ->ComputeStatistics("max", largest)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLoop)->Apply(shapes);
BENCHMARK(ClientLoop)->Apply(shapes);

} // namespace

BENCHMARK_MAIN();

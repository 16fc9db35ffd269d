// veltrop-cli start (the start-up and shutdown sequences in a process of their own, its
// start and data loading included) on two application folders:
//   Bundled  the bundled data/ as it ships;
//   Large    a catalogue of 10,000 engines and a store of 10,000 saved site profiles.
// Target: Large within 1.5x Bundled.
// Run: build/bench/bench_start  (the folders are made under VELTROP_BENCH_DIR, default the
// system's temporary folder; VELTROP_BENCH_CLI names another veltrop-cli to time, an older
// build's for a before-and-after comparison)
#include "bench/app_folder.h"
#include "bench/bench_folder.h"
#include "bench/quiet_child.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using namespace veltrop;

struct StartFolder {
    explicit StartFolder(bool large)
        : root(bench::scratchFolder() + (large ? "/large" : "/bundled")),
          settings(root + "/settings.ini") {
        bench::makeAppFolder(root, settings, large);
    }
    std::string root;
    std::string settings;
};

// Runs veltrop-cli start on the folder, its output dropped; its exit status.
int runStart(const StartFolder& folder) {
    const char* other = std::getenv("VELTROP_BENCH_CLI");
    std::string cli = other != nullptr && *other != '\0' ? other : VELTROP_CLI_PATH;
    std::vector<std::string> args = {cli,          "--appdir",      folder.root,
                                     "--settings", folder.settings, "start"};
    return bench::runQuietly(std::move(args));
}

void start(benchmark::State& state, const StartFolder& folder) {
    for (auto _ : state) {
        if (runStart(folder) != 0) {
            state.SkipWithError("veltrop-cli start failed");
            break;
        }
    }
}

void BM_CliStartBundled(benchmark::State& state) {
    static const StartFolder folder(false);
    start(state, folder);
}
void BM_CliStartLarge(benchmark::State& state) {
    static const StartFolder folder(true);
    start(state, folder);
}

BENCHMARK(BM_CliStartBundled)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CliStartLarge)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

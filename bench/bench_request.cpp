// Building one submission request from its definition file, against a plain read of the
// same file's bytes: the build should cost less than four plain reads.
//
//   cmake --build build --target bench_request
//   build/bench/bench_request --benchmark_min_time=1
#include "core/base/app_dir.h"
#include "core/base/files.h"
#include "core/base/settings.h"
#include "core/site/site_record.h"
#include "core/submit/request.h"
#include "testkit/testkit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace veltrop;

// A temporary application directory holding copies of two bundled definition files: a
// form engine and an engine with a built-in template.
class Bundle {
public:
    Bundle() {
        fs::create_directories(root_.file("data"));
        for (const char* name : {"Yahoo.vlx", "Infospace.vlx"})
            fs::copy_file(fs::path(VELTROP_SOURCE_DIR) / "data" / name,
                          fs::path(root_.file("data")) / name);
    }
    AppDir dir() const { return AppDir(root_.path()); }

private:
    test::TempDir root_{"veltrop-bench-"};
};

const Bundle& bundle() {
    static const Bundle b;
    return b;
}

void BM_ReadDefinitionBytes(benchmark::State& state, const char* engine) {
    const std::string path = bundle().dir().path(std::string("data/") + engine + ".vlx");
    for (auto _ : state) {
        std::string bytes = readFile(path);
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_BuildRequest(benchmark::State& state, const char* engine) {
    const AppDir dir = bundle().dir();
    const Endpoints endpoints = Endpoints::defaults();
    // Every field and every keyword filled, so a build writes no defaults and each
    // iteration does the same work.
    SiteRecord site = test::filledSite(test::SiteKeywords::Every);
    for (auto _ : state) {
        auto request = buildRequest(dir, engine, site, endpoints);
        benchmark::DoNotOptimize(request);
    }
}

BENCHMARK_CAPTURE(BM_ReadDefinitionBytes, Yahoo, "Yahoo");
BENCHMARK_CAPTURE(BM_BuildRequest, Yahoo, "Yahoo");
BENCHMARK_CAPTURE(BM_ReadDefinitionBytes, Infospace, "Infospace");
BENCHMARK_CAPTURE(BM_BuildRequest, Infospace, "Infospace");

} // namespace

BENCHMARK_MAIN();

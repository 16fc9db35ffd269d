// Building one submission request from its definition file, against a plain read of the
// same file's bytes: the build should cost less than five plain reads.
//
//   cmake --build build --target bench_request
//   build/bench/bench_request --benchmark_min_time=1
#include "core/base/app_dir.h"
#include "core/base/files.h"
#include "core/base/settings.h"
#include "core/site/site_record.h"
#include "core/submit/request.h"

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
        std::string tmpl = (fs::temp_directory_path() / "veltrop-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        root_ = tmpl;
        fs::create_directories(root_ / "data");
        for (const char* name : {"Yahoo.vlx", "Infospace.vlx"})
            fs::copy_file(fs::path(VELTROP_SOURCE_DIR) / "data" / name, root_ / "data" / name);
    }
    ~Bundle() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    AppDir dir() const { return AppDir(root_.string()); }

private:
    fs::path root_;
};

const Bundle& bundle() {
    static const Bundle b;
    return b;
}

// Every field filled, so a build writes no defaults and each iteration does the same work.
SiteRecord filledSite() {
    SiteRecord s;
    s.scheme = "http://";
    s.pageAddress = "www.site.example/products/index.html";
    s.recomputeFullUrl();
    s.title = "Tom & Jerry's Cartoon Shop";
    s.description = "Classic cartoons on tape and disc\nShipping worldwide since 1990";
    s.category = "Arts & Entertainment => Movies";
    for (std::size_t i = 0; i < s.keys.size(); ++i)
        s.keys[i] = "keyword " + std::to_string(i + 1);
    s.name = "Ann Lee";
    s.email = "ann@site.example";
    s.company = "ACME Cartoons";
    s.address = "1 Main St";
    s.city = "Springfield";
    s.state = "OR";
    s.zip = "97477";
    s.country = "USA";
    s.phone = "555-0100";
    s.fax = "555-0101";
    return s;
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
    SiteRecord site = filledSite();
    for (auto _ : state) {
        auto request = buildrequest(dir, engine, site, endpoints);
        benchmark::DoNotOptimize(request);
    }
}

BENCHMARK_CAPTURE(BM_ReadDefinitionBytes, Yahoo, "Yahoo");
BENCHMARK_CAPTURE(BM_BuildRequest, Yahoo, "Yahoo");
BENCHMARK_CAPTURE(BM_ReadDefinitionBytes, Infospace, "Infospace");
BENCHMARK_CAPTURE(BM_BuildRequest, Infospace, "Infospace");

} // namespace

BENCHMARK_MAIN();

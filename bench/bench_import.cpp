// Importing 1,000 batch files into a store that already holds 1,000 profiles, against the
// physical work an import cannot avoid: reading the 1,000 files and writing the final
// store's four files once (atomically, as every store write is). Beside them, the write
// alone and one profile save into the final store (the program rewriting the store once).
#include "core/app/import.h"
#include "core/base/app_dir.h"
#include "core/base/files.h"
#include "core/site/profile_store.h"

#include "bench/bench_folder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace veltrop;
using bench::scratchFolder;

constexpr int kExisting = 1000;
constexpr int kImported = 1000;

SiteRecord site(int i) {
    SiteRecord s;
    s.scheme = "http://";
    s.pageAddress = "www.site" + std::to_string(i) + ".example/";
    s.recomputeFullUrl();
    s.title = "Site number " + std::to_string(i);
    s.description = "A description of site " + std::to_string(i) + " for the benchmark";
    s.category = "Business => Accounting";
    for (int k = 0; k < 18; ++k)
        s.keys[k] = "keyword " + std::to_string(k);
    s.name = "Jo Smith";
    s.email = "jo@site.example";
    return s;
}

const std::vector<std::string> kStoreFiles = {
    std::string(layout::kProfiles), std::string(layout::kProfileNames),
    std::string(layout::kUrlList), std::string(layout::kUrlMap)};

// The application folder: a store of 1,000 profiles (kept aside as "initial") and 1,000
// import files, half of them new sites, a tenth saving over existing profiles.
struct Setup {
    AppDir dir;
    std::vector<std::string> names;
    std::vector<std::string> initial; // the store files' bytes before the import
    std::vector<std::string> final;   // and after it

    Setup() : dir((fs::path(scratchFolder()) / "app").string()) {
        fs::create_directories(fs::path(scratchFolder()) / "app" / "sites");
        fs::create_directories(fs::path(scratchFolder()) / "app" / "batch");
        ProfileBatch batch(dir);
        for (int i = 0; i < kExisting; ++i)
            batch.saveProfile("Existing " + std::to_string(i), site(i));
        batch.commit();
        for (const auto& f : kStoreFiles)
            initial.push_back(readFile(dir.path(f)));
        for (int i = 0; i < kImported; ++i) {
            const int n = i % 10 == 0 ? i : kExisting + i;
            const std::string profile =
                i % 10 == 0 ? "Existing " + std::to_string(i) : "Imported " + std::to_string(i);
            std::string text = "[Veltrop Profile]\r\nPROFILE=" + profile + "\r\n";
            const auto& keys = storedFormKeys();
            const SiteRecord s = site(n);
            for (std::size_t k = 0; k < keys.size(); ++k)
                text += std::string(keys[k]) + "=" + storedValue(s, k) + "\r\n";
            const std::string name = "site" + std::to_string(i) + ".txt";
            writeFileAtomic((fs::path(scratchFolder()) / "app" / "batch" / name).string(), text);
            names.push_back(name);
        }
        names = listBatchFiles(dir);
        SiteRecord current;
        importSelected(dir, names, current);
        for (const auto& f : kStoreFiles)
            final.push_back(readFile(dir.path(f)));
    }
    void restore(const std::vector<std::string>& bytes) const {
        for (std::size_t i = 0; i < kStoreFiles.size(); ++i)
            writeFileAtomic(dir.path(kStoreFiles[i]), bytes[i]);
    }
};

const Setup& setup() {
    static const Setup s;
    return s;
}

void BM_ImportThousandIntoThousand(benchmark::State& state) {
    const Setup& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        s.restore(s.initial);
        SiteRecord current;
        state.ResumeTiming();
        const auto sites = importSelected(s.dir, s.names, current);
        benchmark::DoNotOptimize(sites.data());
    }
}

// The import's physical work: every batch file read once, then the final store written
// once over the store as it stood before the import.
void BM_ReadFilesAndWriteFinalStore(benchmark::State& state) {
    const Setup& s = setup();
    const std::string batch = (fs::path(scratchFolder()) / "app" / "batch").string();
    for (auto _ : state) {
        state.PauseTiming();
        s.restore(s.initial);
        state.ResumeTiming();
        std::size_t bytes = 0;
        for (const auto& name : s.names)
            bytes += readFile(batch + "/" + name).size();
        benchmark::DoNotOptimize(bytes);
        s.restore(s.final);
    }
}

// Each time over the store as it stood before the import, as the import writes it.
void BM_WriteFinalStoreOnce(benchmark::State& state) {
    const Setup& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        s.restore(s.initial);
        state.ResumeTiming();
        s.restore(s.final);
    }
}

// One save of one new profile into the final store: the program rewriting the store once.
void BM_OneSaveIntoFinalStore(benchmark::State& state) {
    const Setup& s = setup();
    const SiteRecord extra = site(kExisting + kImported + 1);
    for (auto _ : state) {
        state.PauseTiming();
        s.restore(s.final);
        state.ResumeTiming();
        saveProfile(s.dir, "One more", extra);
    }
}

BENCHMARK(BM_ImportThousandIntoThousand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFilesAndWriteFinalStore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteFinalStoreOnce)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneSaveIntoFinalStore)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

// Saving and loading one profile in a store of 10,000 profiles, beside the plain file
// operations they are measured against:
//   - a save against a plain durable rewrite (write, fsync, rename) of the bytes the save
//     has to replace (the profile file for a resave; all four store files for a new
//     profile, whose name and full URL join the lists);
//   - a load against a plain read of the profile file.
// Run: build/bench/bench_profiles  (the store is built under $TMPDIR, default /tmp)
#include "core/base/app_dir.h"
#include "core/base/files.h"
#include "core/site/profile_store.h"
#include "testkit/testkit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace veltrop;

constexpr int kProfiles = 10000;

SiteRecord sampleSite(int i) {
    SiteRecord s;
    s.scheme = "http://";
    s.pageAddress = "www.site" + std::to_string(i) + ".example.com/index.html";
    s.title = "Site number " + std::to_string(i) + " - a shop for garden tools and seeds";
    s.description = "We sell garden tools, seeds and plants.\nFast delivery across the country.";
    s.category = "Business => Retail";
    for (std::size_t k = 0; k < s.keys.size(); ++k)
        s.keys[k] = "keyword " + std::to_string(k + 1);
    s.name = "Ann Example";
    s.email = "ann@site" + std::to_string(i) + ".example.com";
    s.company = "Example Garden Ltd";
    s.address = "1 Main Street";
    s.city = "Springfield";
    s.state = "NA";
    s.zip = "12345";
    s.country = "Norway";
    s.phone = "555-0100";
    s.fax = "555-0101";
    s.recomputeFullUrl();
    return s;
}

std::string profileName(int i) {
    return "Profile " + std::to_string(i);
}

// A store of kProfiles profiles, built once for the whole run.
struct Store {
    Store() {
        root = folder.path();
        dir = AppDir(root);
        ProfileBatch batch(dir);
        for (int i = 0; i < kProfiles; ++i)
            batch.saveProfile(profileName(i), sampleSite(i));
        batch.commit();
        setLastRun(dir, profileName(kProfiles / 2), "12/16/26");
    }
    test::TempDir folder{"veltrop-bench-"}; // in $TMPDIR or /tmp
    std::string root;
    AppDir dir;
};

Store& store() {
    static Store s;
    return s;
}

// write, fsync, rename: the least a durable replace of a file costs.
void plainDurableWrite(const std::string& path, const std::string& bytes) {
    const std::string tmp = path + ".plain";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0)
        throw std::runtime_error("plain write failed");
}

// open, fstat, one buffer of the file's size, read: the least reading the file costs.
std::string plainRead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        throw std::runtime_error("plain read failed");
    std::string out(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t have = 0;
    for (ssize_t n;
         have < out.size() && (n = ::read(fd, out.data() + have, out.size() - have)) > 0;)
        have += static_cast<std::size_t>(n);
    ::close(fd);
    return out;
}

void BM_ResaveProfile(benchmark::State& state) {
    Store& s = store();
    SiteRecord site = sampleSite(kProfiles / 2);
    int round = 0;
    for (auto _ : state) {
        site.title = "Changed title " + std::to_string(round++); // a real change every time
        saveProfile(s.dir, profileName(kProfiles / 2), site);
    }
}

void BM_PlainDurableRewriteOfProfileFile(benchmark::State& state) {
    Store& s = store();
    const std::string bytes = readFile(s.dir.path(layout::kProfiles));
    const std::string path = s.root + "/plain-profiles";
    for (auto _ : state)
        plainDurableWrite(path, bytes);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_SaveNewProfile(benchmark::State& state) {
    Store& s = store();
    int round = 0;
    for (auto _ : state) {
        const std::string name = "New " + std::to_string(round);
        saveProfile(s.dir, name, sampleSite(kProfiles + round));
        state.PauseTiming();
        deleteProfile(s.dir, name);
        ++round;
        state.ResumeTiming();
    }
}

void BM_PlainDurableRewriteOfAllFourFiles(benchmark::State& state) {
    Store& s = store();
    const std::string_view files[] = {layout::kProfileNames, layout::kUrlList, layout::kProfiles,
                                      layout::kUrlMap};
    std::vector<std::string> bytes;
    for (auto f : files)
        bytes.push_back(readFile(s.dir.path(f)));
    for (auto _ : state)
        for (std::size_t i = 0; i < bytes.size(); ++i)
            plainDurableWrite(s.root + "/plain-" + std::to_string(i), bytes[i]);
}

void BM_LoadProfile(benchmark::State& state) {
    Store& s = store();
    SiteRecord site;
    for (auto _ : state) {
        benchmark::DoNotOptimize(loadProfile(s.dir, profileName(kProfiles / 2), site));
        benchmark::DoNotOptimize(site.title.data());
    }
}

void BM_PlainReadOfProfileFile(benchmark::State& state) {
    Store& s = store();
    const std::string path = s.dir.path(layout::kProfiles);
    for (auto _ : state)
        benchmark::DoNotOptimize(plainRead(path));
}

BENCHMARK(BM_ResaveProfile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainDurableRewriteOfProfileFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveNewProfile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainDurableRewriteOfAllFourFiles)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadProfile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainReadOfProfileFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();

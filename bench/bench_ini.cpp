// Loading and saving an INI store of 10,000 sections, against a plain read and a plain
// durable write (write, fsync, rename) of the same bytes.
#include "core/base/files.h"
#include "core/base/ini_file.h"

#include "bench/bench_folder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace veltrop;
using bench::scratchFolder;

// A profile store of n sections of 34 keys each, as the program writes it.
std::string storeText(int sections) {
    // The text is built through IniFile so the file has the layout IniFile itself writes; 10,000
    // sections of 34 keys make 340,000 values.
    IniFile ini;
    const char* keys[] = {"FORWARD", "URL",   "TITLE", "desc",    "CATEGORY", "KEY1",    "KEY2",
                          "KEY3",    "KEY4",  "KEY5",  "KEY6",    "KEY7",     "KEY8",    "KEY9",
                          "KEY10",   "KEY11", "KEY12", "KEY13",   "KEY14",    "KEY15",   "KEY16",
                          "KEY17",   "KEY18", "NAME",  "COMPANY", "CITY",     "COUNTRY", "email",
                          "address", "state", "zip",   "phone",   "fax",      "LASTRUN"};
    for (int s = 0; s < sections; ++s) {
        const std::string name = "Profile " + std::to_string(s);
        // Each value names its key and section, for example "TITLE value of Profile 7", so no two
        // sections hold the same text.
        for (const char* k : keys)
            ini.writeString(name, k, std::string(k) + " value of " + name);
    }
    return ini.toText();
}

const std::string& storePath() {
    // The store is written once per process in the scratch folder, and every benchmark reads this
    // one copy.
    static const std::string path = [] {
        const std::string p = scratchFolder() + "/vlxprofiles.vlx";
        writeFileAtomic(p, storeText(10000));
        return p;
    }();
    return path;
}

void BM_PlainRead(benchmark::State& state) {
    const std::string& path = storePath();
    for (auto _ : state) {
        std::string bytes = readFile(path);
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_IniLoadAndReadOneSection(benchmark::State& state) {
    const std::string& path = storePath();
    for (auto _ : state) {
        IniFile ini(path);
        // Profile 5000 is the middle of the 10,000 sections, so the lookup lands on neither the
        // first nor the last one.
        std::string v = ini.readString("Profile 5000", "TITLE");
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_PlainDurableWrite(benchmark::State& state) {
    const std::string bytes = readFile(storePath());
    const std::string target = scratchFolder() + "/plain.vlx";
    const std::string tmp = target + ".tmp";
    for (auto _ : state) {
        // This is the baseline: write to a side file, fsync, then rename over the target, with
        // nothing else done.
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        ::fsync(fd);
        ::close(fd);
        ::rename(tmp.c_str(), target.c_str());
    }
}

void BM_IniLoadChangeSave(benchmark::State& state) {
    // A separate copy, so the saves leave the shared store that the other benchmarks read
    // unchanged.
    const std::string target = scratchFolder() + "/ini.vlx";
    writeFileAtomic(target, readFile(storePath()));
    int round = 0;
    for (auto _ : state) {
        IniFile ini(target);
        // The round counter gives each save a new value, so no iteration writes a title the file
        // already holds.
        ini.writeString("Profile 5000", "TITLE", "changed " + std::to_string(++round));
        ini.save();
    }
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniLoadAndReadOneSection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDurableWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniLoadChangeSave)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Extracting the engine data archive: 5,000 files, 50 MB, into an empty data folder
// (staging, the one flush and the moves included), side by side with
// `unzip -o -j -q` of the same archive into an empty folder and a plain libzip loop.
#include "core/update/extract.h"

#include "bench/bench_folder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace {

namespace fs = std::filesystem;
using namespace veltrop;
using bench::scratchFolder;

// Together with kTotalBytes, this sets the archive's shape: 5,000 entries sharing 50 MiB, which is
// 10,485 bytes each on average after integer division.
constexpr int kFiles = 5000;
constexpr std::size_t kTotalBytes = 50u << 20;

// Engine-definition-like text: keys and values, partly random so it compresses about
// as well as real data files do (roughly 3:1).
std::string fileText(int index, std::size_t size) {
    std::string out;
    out.reserve(size);
    // Seeding from the index makes each file's text differ from the others yet repeat from run to
    // run; the three shifts below are one xorshift step per line.
    std::uint32_t x = static_cast<std::uint32_t>(index) * 2654435761u + 7;
    while (out.size() < size) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out += "FIELD";
        out += std::to_string(x % 97);
        out += '=';
        // Twelve letters taken from successive bit pairs of x, each reduced mod 26, give the
        // random part that keeps the text from compressing too well.
        for (int i = 0; i < 12; ++i)
            out += static_cast<char>('a' + ((x >> (i * 2)) % 26));
        out += "\r\n";
    }
    // Lines are appended whole, so the last one usually overshoots; cutting back gives the exact
    // size, possibly mid-line.
    out.resize(size);
    return out;
}

const std::string& archivePath() {
    // Built once per process on the first call, so every benchmark reads the same archive and its
    // making is never timed.
    static const std::string path = [] {
        const std::string p = scratchFolder() + "/vleng.zip";
        int error = 0;
        zip_t* za = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        std::vector<std::string> texts;
        // The texts must stay alive until zip_close, which is when libzip reads the buffers given
        // with freep 0; reserving keeps push_back from moving them.
        texts.reserve(kFiles);
        for (int i = 0; i < kFiles; ++i) {
            // Sizes from 2 KB to about 18 KB, 10 KB on average.
            const std::size_t size =
                kTotalBytes / kFiles / 5 + (i * 7919u) % (kTotalBytes / kFiles * 8 / 5);
            // With 10,485 per file, size is 2,097 + (i * 7919) % 16,776, so i = 1 gives 2,097 +
            // 7,919 = 10,016 bytes.
            texts.push_back(fileText(i, size));
            zip_source_t* src = zip_source_buffer(za, texts.back().data(), texts.back().size(), 0);
            const std::string name = "engines/Engine " + std::to_string(i) + ".vlx";
            zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        }
        if (zip_close(za) != 0)
            std::abort();
        return p;
    }();
    return path;
}

std::string freshFolder(const char* stem) {
    // The counter gives each call a new name (data1, data2, ...), and remove_all clears anything
    // left under that name.
    static int n = 0;
    const std::string p = scratchFolder() + "/" + stem + std::to_string(++n);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

struct Quiet : ExtractObserver {};

void BM_ExtractFlat(benchmark::State& state) {
    const std::string& archive = archivePath();
    Quiet quiet;
    for (auto _ : state) {
        // Pausing keeps folder creation and removal out of the measured time.
        state.PauseTiming();
        const std::string target = freshFolder("data");
        state.ResumeTiming();
        const auto result = extractFlat(archive, target, quiet);
        benchmark::DoNotOptimize(result.bytes);
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
    }
}

void BM_Unzip(benchmark::State& state) {
    const std::string& archive = archivePath();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string target = freshFolder("unzip");
        state.ResumeTiming();
        const pid_t pid = ::fork();
        // The child becomes unzip; reaching _exit means exec failed, and 127 then fails the
        // parent's status check without running exit handlers in the child.
        if (pid == 0) {
            ::execlp("unzip", "unzip", "-o", "-j", "-q", archive.c_str(), "-d", target.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("unzip failed");
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
    }
}

// The least any extraction must do: read each entry and write it out.
void BM_PlainLibzipLoop(benchmark::State& state) {
    const std::string& archive = archivePath();
    std::vector<char> buffer(64 << 10);
    for (auto _ : state) {
        state.PauseTiming();
        const std::string target = freshFolder("plain");
        state.ResumeTiming();
        int error = 0;
        zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &error);
        const zip_int64_t n = zip_get_num_entries(za, 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            std::string name = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
            // This drops the folder part as unzip -j does; with no slash, npos + 1 wraps to 0 and
            // the whole name is kept.
            name = name.substr(name.find_last_of('/') + 1);
            zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
            const int fd =
                ::open((target + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            zip_int64_t got;
            while ((got = zip_fread(f, buffer.data(), buffer.size())) > 0)
                if (::write(fd, buffer.data(), static_cast<std::size_t>(got)) != got)
                    std::abort();
            ::close(fd);
            zip_fclose(f);
        }
        zip_discard(za);
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
    }
}

// Real time, because the unzip child and disk waits do not show in this process's CPU time.
BENCHMARK(BM_ExtractFlat)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_PlainLibzipLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

BENCHMARK_MAIN();

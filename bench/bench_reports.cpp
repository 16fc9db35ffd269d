// Writing the text and HTML submission reports of a site whose lists hold 10,000
// engines each, against writing the same bytes with one plain write.
// Target: a report within 3 times the plain write of its bytes.
#include "bench/bench_folder.h"
#include "core/base/crlf_lines.h"
#include "core/reports/submission_report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using namespace veltrop;

struct Fixture {
    SiteRunResults results;
    SiteRecord site;
    // Memory-backed when possible, so the disk's write-back does not blur the figures;
    // VELTROP_BENCH_DIR chooses another folder.
    test::TempDir folder{
        "veltrop-bench-",
        bench::benchFolderBase(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp")};

    Fixture() {
        for (int i = 0; i < 10000; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "Search Engine Number %05d", i);
            results.successList.emplace_back(name);
            results.failedList.emplace_back(i % 3 == 0 ? std::string("Timed Out: ") + name
                                                       : std::string(name));
        }
        results.startTime = "9:30:00 PM";
        results.endTime = "11:02:17 PM";
        results.joinedDescription = "A site about widgets of every kind and size. ";
        site.fullUrl = "http://www.example.com/widgets/";
        site.title = "Widgets of Every Kind";
        site.category = "Business & Economy";
        for (std::size_t k = 0; k < site.keys.size(); ++k)
            site.keys[k] = "keyword" + std::to_string(k);
    }
    SubmissionReport report() const {
        return {results, site, "Veltrop", "http://www.norvane.example/", "12/16/26"};
    }
    std::string path() const { return folder.file("report"); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void plainWrite(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("write failed");
    ::close(fd);
}

using Writer = void (*)(const SubmissionReport&, LineSink&);
using Saver = void (*)(const std::string&, const SubmissionReport&);

void setBytes(benchmark::State& state, Writer write) {
    TextSink bytes;
    write(fixture().report(), bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.text.size()));
}

// The report writer, line by line into the file.
void BM_Report(benchmark::State& state, Writer write, Saver save) {
    const Fixture& f = fixture();
    for (auto _ : state)
        save(f.path(), f.report());
    setBytes(state, write);
}

// The same bytes, made beforehand, with one write.
void BM_PlainWrite(benchmark::State& state, Writer write) {
    const Fixture& f = fixture();
    TextSink bytes;
    write(f.report(), bytes);
    for (auto _ : state)
        plainWrite(f.path(), bytes.text);
    setBytes(state, write);
}

BENCHMARK_CAPTURE(BM_Report, text, &writeTextReport, &writeTextReportFile)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlainWrite, text, &writeTextReport)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Report, html, &writeHtmlReport, &writeHtmlReportFile)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlainWrite, html, &writeHtmlReport)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

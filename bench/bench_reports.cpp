// Writing the text and HTML submission reports of a site whose lists hold 10,000
// engines each, against writing the same bytes with one plain write.
// Target: a report within 3 times the plain write of its bytes.
#include "core/reports/report_lines.h"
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
    std::string dir;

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
        char tmpl[] = "/tmp/veltrop-bench-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir = tmpl;
    }
    ~Fixture() {
        std::remove((dir + "/report").c_str());
        ::rmdir(dir.c_str());
    }
    SubmissionReport report() const {
        return {results, site, "Veltrop", "http://www.norvane.example/", "12/16/26"};
    }
    std::string path() const { return dir + "/report"; }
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

void BM_TextReport(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state)
        saveTextReport(f.path(), f.report());
    TextSink bytes;
    writeTextReport(f.report(), bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.text.size()));
}

void BM_TextReportPlainWrite(benchmark::State& state) {
    const Fixture& f = fixture();
    TextSink bytes;
    writeTextReport(f.report(), bytes);
    for (auto _ : state)
        plainWrite(f.path(), bytes.text);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.text.size()));
}

void BM_HtmlReport(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state)
        saveHtmlReport(f.path(), f.report());
    TextSink bytes;
    writeHtmlReport(f.report(), bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.text.size()));
}

void BM_HtmlReportPlainWrite(benchmark::State& state) {
    const Fixture& f = fixture();
    TextSink bytes;
    writeHtmlReport(f.report(), bytes);
    for (auto _ : state)
        plainWrite(f.path(), bytes.text);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.text.size()));
}

BENCHMARK(BM_TextReport)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextReportPlainWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HtmlReport)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HtmlReportPlainWrite)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// The result-page scan over large transcripts, beside memmem searching the same text for
// the site. Each transcript holds a result entry every 500 bytes and the site in the last
// entry, so both have to read the whole text.
#include "core/rank/find_rank.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr std::string_view kStart = "%</b>";
constexpr std::string_view kEnd = " ";
constexpr std::string_view kSite = "www.wanted-site.example";
constexpr std::size_t kEntryBytes = 500;

// Entries of exactly kEntryBytes: some page text, the start marker, a result URL ended by
// the end marker, then more page text up to the next entry. The last entry is the site.
std::string makeTranscript(std::size_t bytes) {
    const std::size_t entries = bytes / kEntryBytes;
    std::string out;
    out.reserve(entries * kEntryBytes);
    char url[96];
    for (std::size_t i = 0; i < entries; ++i) {
        const bool last = i + 1 == entries;
        if (last)
            std::snprintf(url, sizeof url, "http://%s/index.html", kSite.data());
        else
            std::snprintf(url, sizeof url, "http://www.result%07zu.example/page.html", i);
        std::string entry = "<dt><b>" + std::to_string(i % 25 + 1) + ". Result title " +
                            std::to_string(i) + "</b> relevance 88";
        entry += kStart;
        entry += "<br><a href=\"";
        entry += url;
        entry += "\">";
        entry += kEnd;
        entry += "<dd>A short summary of the page, with words in it that look like the "
                 "text of a result list: search engines, submission, ranking, web sites.";
        entry += "\r\n";
        while (entry.size() < kEntryBytes)
            entry += "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
        entry.resize(kEntryBytes - 2);
        entry += "\r\n";
        out += entry;
    }
    return out;
}

const std::string& transcript(std::size_t megabytes) {
    static std::string cache[51];
    std::string& t = cache[megabytes];
    if (t.empty())
        t = makeTranscript(megabytes * 1024 * 1024);
    return t;
}

void BM_findrank(benchmark::State& state) {
    const std::string& t = transcript(static_cast<std::size_t>(state.range(0)));
    const int expected = static_cast<int>(t.size() / kEntryBytes);
    for (auto _ : state) {
        const int found = veltrop::findRank(t, kStart, kEnd, kSite);
        if (found != expected)
            throw std::logic_error("findRank missed the last entry");
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(t.size()));
}

void BM_memmem(benchmark::State& state) {
    const std::string& t = transcript(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const void* hit = ::memmem(t.data(), t.size(), kSite.data(), kSite.size());
        if (hit == nullptr)
            throw std::logic_error("memmem missed the site");
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(t.size()));
}

BENCHMARK(BM_findrank)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memmem)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The live ranking sources: a 10-page walk against the metasearch peer on 127.0.0.1, the
// source's own work on those pages (JSON parse and scan) beside parsing them with the JSON
// library alone, and queries of a ranking history of 100,000 rows.
#include "bench/bench_folder.h"
#include "core/base/app_database.h"
#include "core/base/app_dir.h"
#include "core/base/settings.h"
#include "core/rank/rank_history.h"
#include "core/rank/ranking_source.h"
#include "tests/peers/search_api_peer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace veltrop;

constexpr int kPages = 10;
constexpr int kPageSize = 10;

RankingSource metasearch() {
    return parseRankingSource(
        "[SOURCE]\nNAME=SearXNG\nURL={instance}/search?q={phrase}&format=json&pageno={page}\n"
        "PAGESIZE=10\nRESULTS=results[].url\n",
        "SearXNG");
}

// The ten pages as the peer serves them, the site nowhere among them.
const std::vector<std::string>& pages() {
    static const std::vector<std::string> bodies = [] {
        test::SearchApiPeer peer(test::SearchApiPeer::Kind::Metasearch, kPageSize);
        std::vector<std::string> out;
        for (int page = 1; page <= kPages; ++page)
            out.push_back(peer.pageBody(page));
        return out;
    }();
    return bodies;
}

// What the walk does with each page once it has arrived.
void BM_SourceParseAndScan(benchmark::State& state) {
    const RankingSource source = metasearch();
    const SiteMatcher isSite("mysite.example", SiteMatch::Host);
    std::vector<std::string> urls;
    for (auto _ : state) {
        int found = 0;
        for (const std::string& body : pages()) {
            urls.clear();
            resultUrls(source, body, urls);
            for (const std::string& url : urls)
                found += isSite(url) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SourceParseAndScan)->Unit(benchmark::kMicrosecond);

// The baseline: the JSON library parsing the same pages, nothing more.
void BM_JsonParseOnly(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t size = 0;
        for (const std::string& body : pages())
            size += nlohmann::json::parse(body).size();
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_JsonParseOnly)->Unit(benchmark::kMicrosecond);

// The whole walk over HTTP: 10 pages of 10 results, depth 100, no pause between pages.
void BM_TenPageWalk(benchmark::State& state) {
    test::SearchApiPeer peer(test::SearchApiPeer::Kind::Metasearch, kPageSize);
    Settings settings;
    HttpSourceFetcher fetcher(settings);
    CancelSignal cancel;
    LiveRankQuery query;
    query.site = "mysite.example";
    query.phrase = "web promotion";
    query.depth = kPages * kPageSize;
    query.instance = peer.base();
    query.pauseMs = 0;
    const RankingSource source = metasearch();
    for (auto _ : state) {
        const LiveRank rank = rankOnSource(source, query, fetcher, cancel);
        if (rank.pages != kPages)
            state.SkipWithError(
                ("the walk fetched " + std::to_string(rank.pages) + " pages: " + rank.failure)
                    .c_str());
    }
}
BENCHMARK(BM_TenPageWalk)->Unit(benchmark::kMillisecond);

// A history of 100,000 checks: 20 sites, 10 phrases, 10 sources, 50 checks each.
class History : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        if (db_)
            return;
        dir_ = std::make_unique<test::TempDir>("veltrop-history-", bench::benchFolderBase());
        db_ = std::make_unique<Database>(openAppDatabase(AppDir(dir_->path())));
        std::vector<RankCheck> checks;
        for (int time = 0; time < 50; ++time)
            for (int site = 0; site < 20; ++site)
                for (int phrase = 0; phrase < 10; ++phrase)
                    for (int source = 0; source < 10; ++source)
                        checks.push_back({1'700'000'000 + time * 86'400,
                                          "site" + std::to_string(site) + ".example",
                                          "phrase " + std::to_string(phrase),
                                          "Source " + std::to_string(source), 100,
                                          (time + source) % 3 == 0 ? RankCheck::Outcome::NotFound
                                                                   : RankCheck::Outcome::Found,
                                          (time * 7 + site) % 100 + 1, ""});
        recordRankChecks(*db_, checks);
    }

protected:
    static std::unique_ptr<test::TempDir> dir_;
    static std::unique_ptr<Database> db_;
};
std::unique_ptr<test::TempDir> History::dir_;
std::unique_ptr<Database> History::db_;

BENCHMARK_DEFINE_F(History, Query)(benchmark::State& state) {
    RankHistoryFilter filter;
    switch (state.range(0)) {
    case 0: // every row
        break;
    case 1: // one site, phrase and source: 50 rows
        filter = {"site7.example", "phrase 3", "Source 5", {}};
        break;
    case 2: // one site: 5,000 rows
        filter.site = "site7.example";
        break;
    case 3: // the last 10 days: 20,000 rows
        filter.since = 1'700'000'000 + 40 * 86'400;
        break;
    }
    // As veltrop-cli rank history reads them: one row at a time.
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = 0;
        forEachRankCheck(*db_, filter, [&rows](const RankCheck&) { ++rows; });
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK_REGISTER_F(History, Query)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

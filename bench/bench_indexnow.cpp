// Posting 10,000 URLs of a sitemap to a local IndexNow endpoint (the engine simulator on
// 127.0.0.1), side by side with the least the job takes.
//
//   IndexNowRun       the program's way: a submission run of one IndexNow engine with the
//                     sitemap read by readSitemap (pugixml), the URLs selected against the
//                     memory of posts (forced, so every URL goes), cut into one request,
//                     the JSON built, posted, classed and recorded, and the memory file
//                     written
//   XmlAndOnePost     the same sitemap parsed by pugixml alone, the <loc> texts put into
//                     the same JSON by hand, and one plain libcurl POST of it
//   XmlOnePostAndMemoryFile
//                     the same, then the posted URLs written as a file of the memory's
//                     form and size through one durable atomic replacement: the floor for
//                     a run that remembers what it posted
//
//   IndexNowNothingToSend
//                     the same run again, unforced: every URL looked up in the memory,
//                     found posted within the resend period, nothing sent
//   IndexNowForcedRuns/1000000
//                     a forced run of 1,000,000 URLs (100 requests) into an empty memory
//                     and the same run again: the time and the bytes written to storage
//                     of each
//
// Target: IndexNowRun within 1.5 times XmlAndOnePost.
#include "bench/bench_folder.h"
#include "bench/quiet_run.h"
#include "core/base/app_dir.h"
#include "core/base/files.h"
#include "core/base/platform.h"
#include "core/base/settings.h"
#include "core/indexnow/indexnow.h"
#include "core/indexnow/sitemap.h"
#include "core/site/site_record.h"
#include "core/submit/submission_run.h"
#include "testkit/testkit.h"
#include "tests/peers/engine_simulator.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <pugixml.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace {

using namespace veltrop;
using namespace veltrop::bench;
namespace fs = std::filesystem;

constexpr int kUrls = 10000;
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

struct Setup {
    Setup() {
        root = folder.path();
        fs::create_directories(root + "/data");
        fs::create_directories(root + "/sites");
        dir = AppDir(root);
        std::ofstream(root + "/data/IndexNow.vlx")
            << "[SITE]\r\nKIND=IndexNow\r\nACTION=" << simulator.url("/indexnow")
            << "\r\nMETHOD=POST\r\nURL=https://www.indexnow.org/\r\n";
        sitemap = root + "/sitemap.xml";
        std::ofstream out(sitemap);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
        for (int i = 0; i < kUrls; ++i)
            out << "  <url><loc>https://www.site.example/articles/" << i
                << ".html</loc><lastmod>2026-12-01T10:00:00+00:00</lastmod></url>\n";
        out << "</urlset>\n";
        simulator.setRecording(false);
    }
    ~Setup() { simulator.stop(); }
    // VELTROP_BENCH_DIR: where the application folder is made (default /tmp); the memory
    // file's atomic replacement (fsync of the file and the folder) costs what that disk takes.
    test::TempDir folder{"veltrop-bench-indexnow-", benchFolderBase()};
    std::string root;
    std::string sitemap;
    AppDir dir;
    test::EngineSimulator simulator;
};

// A submission run of the IndexNow engine for https://www.site.example/ in the setup's
// folder: every URL given posted (forced), or those the memory does not leave out.
class IndexNowRunner {
public:
    // expected: the outcome every engine must have (else post says what went wrong).
    explicit IndexNowRunner(const Setup& setup, Outcome expected = Outcome::Posted)
        : observer_(expected) {
        site_.scheme = "https://";
        site_.pageAddress = "www.site.example/";
        site_.recomputeFullUrl();
        site_.indexNowKey = kKey;
        auto settings = std::make_shared<Settings>();
        settings->endpoints.indexNow.clear();
        run_.emplace(quietServices(setup.root, control_, observer_, platform_, clock_, settings));
    }
    // Empty when the run completed and every engine posted; else what went wrong.
    std::string post(std::vector<SitemapUrl> urls, bool forced = true) {
        IndexNowInputs inputs;
        inputs.sitemap = std::move(urls);
        inputs.force = forced;
        inputs.all = forced;
        run_->setIndexNowInputs(std::move(inputs));
        observer_.clear();
        const RunEnd end = run_->start({{site_.fullUrl}, {"IndexNow"}, false, site_});
        if (end != RunEnd::Completed)
            return "the run did not complete: " + observer_.lastMessage();
        return observer_.unexpected();
    }

private:
    SiteRecord site_;
    RunControl control_;
    RecordingObserver observer_;
    QuietPlatform platform_;
    FixedTimeClock clock_;
    std::optional<SubmissionRun> run_;
};

void IndexNowRun(benchmark::State& state) {
    Setup setup;
    IndexNowRunner run(setup);
    for (auto _ : state) {
        const std::string why = run.post(readSitemap(setup.sitemap, {}));
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            break;
        }
    }
    state.counters["urls"] = benchmark::Counter(static_cast<double>(state.iterations() * kUrls),
                                                benchmark::Counter::kIsRate);
}

// The run of IndexNowRun again, unforced, when the memory says every URL was posted within
// the resend period: the memory opened, the sitemap read and each URL looked up, nothing
// sent.
void IndexNowNothingToSend(benchmark::State& state) {
    Setup setup;
    {
        IndexNowRunner first(setup);
        const std::string why = first.post(readSitemap(setup.sitemap, {}));
        if (!why.empty())
            state.SkipWithError(why.c_str());
    }
    IndexNowRunner run(setup, Outcome::Skipped);
    for (auto _ : state) {
        const std::string why = run.post(readSitemap(setup.sitemap, {}), false);
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            break;
        }
    }
    state.counters["urls"] = benchmark::Counter(static_cast<double>(state.iterations() * kUrls),
                                                benchmark::Counter::kIsRate);
}

// The bytes this process has had written to storage so far (/proc/self/io).
double bytesWritten() {
    std::ifstream io("/proc/self/io");
    std::string name;
    double value = 0;
    while (io >> name >> value)
        if (name == "write_bytes:")
            return value;
    return 0;
}

// A forced run of state.range(0) URLs (requests of 10,000) into an empty memory, then the
// same run again into the memory that holds them all. The time is the two runs'; the
// counters give each run's seconds (first_s, again_s) and the bytes it had written to
// storage (first_mb, again_mb).
void IndexNowForcedRuns(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<SitemapUrl> urls;
    urls.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        urls.push_back(
            {"https://www.site.example/articles/" + std::to_string(i) + ".html", std::nullopt});
    double seconds[2] = {0, 0};
    double written[2] = {0, 0};
    for (auto _ : state) {
        state.PauseTiming();
        Setup setup;
        IndexNowRunner run(setup);
        state.ResumeTiming();
        for (int pass = 0; pass < 2; ++pass) {
            const double before = bytesWritten();
            const auto start = std::chrono::steady_clock::now();
            const std::string why = run.post(urls);
            seconds[pass] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            written[pass] += bytesWritten() - before;
            if (!why.empty()) {
                state.SkipWithError(why.c_str());
                return;
            }
        }
    }
    const auto perRun = [&](double total, double unit) {
        return total / unit / static_cast<double>(state.iterations());
    };
    state.counters["first_s"] = perRun(seconds[0], 1);
    state.counters["again_s"] = perRun(seconds[1], 1);
    state.counters["first_mb"] = perRun(written[0], 1e6);
    state.counters["again_mb"] = perRun(written[1], 1e6);
}

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// The least the job takes: the sitemap parsed by pugixml alone, the JSON put together by
// hand, one plain libcurl POST. With remember, also the least a run that must not resend by
// accident takes on top: the posted URLs written as a file of the memory's form and size
// (time, endpoint, URL) through one durable atomic replacement, as the program writes its
// store files.
void postSitemapPlainly(benchmark::State& state, bool remember) {
    Setup setup;
    const std::string url = setup.simulator.url("/indexnow");
    const std::string memoryFile = setup.root + "/sites/plain-memory.txt";
    CURL* curl = curl_easy_init();
    curl_slist* headers =
        curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
    for (auto _ : state) {
        pugi::xml_document document;
        if (!document.load_file(setup.sitemap.c_str()))
            state.SkipWithError("parse");
        std::string json = "{\"host\":\"www.site.example\",\"key\":\"";
        json += kKey;
        json += "\",\"urlList\":[";
        bool first = true;
        for (pugi::xml_node u : document.document_element().children("url")) {
            if (!first)
                json += ',';
            first = false;
            json += '"';
            json += u.child("loc").child_value();
            json += '"';
        }
        json += "]}";
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json.size()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
        if (curl_easy_perform(curl) != CURLE_OK)
            state.SkipWithError("post");
        if (remember) {
            std::string lines;
            lines.reserve(static_cast<std::size_t>(kUrls) * (url.size() + 64));
            for (pugi::xml_node u : document.document_element().children("url")) {
                lines += "1765965600\t";
                lines += url;
                lines += '\t';
                lines += u.child("loc").child_value();
                lines += "\r\n";
            }
            writeFileAtomic(memoryFile, lines);
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    state.counters["urls"] = benchmark::Counter(static_cast<double>(state.iterations() * kUrls),
                                                benchmark::Counter::kIsRate);
}

void XmlAndOnePost(benchmark::State& state) {
    postSitemapPlainly(state, false);
}

void XmlOnePostAndMemoryFile(benchmark::State& state) {
    postSitemapPlainly(state, true);
}

} // namespace

BENCHMARK(IndexNowRun)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(XmlAndOnePost)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(XmlOnePostAndMemoryFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(IndexNowNothingToSend)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(IndexNowForcedRuns)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();

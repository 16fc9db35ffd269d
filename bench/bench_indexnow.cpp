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

#include <filesystem>
#include <fstream>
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

void IndexNowRun(benchmark::State& state) {
    Setup setup;
    SiteRecord site;
    site.scheme = "https://";
    site.pageAddress = "www.site.example/";
    site.recomputeFullUrl();
    site.indexNowKey = kKey;
    RunControl control;
    RecordingObserver observer;
    QuietPlatform platform;
    FixedTimeClock clock;
    auto settings = std::make_shared<Settings>();
    settings->endpoints.indexNow.clear();
    RunServices services;
    services.dir = setup.dir;
    services.control = &control;
    services.observer = &observer;
    services.platform = &platform;
    services.clock = &clock;
    std::shared_ptr<const Settings> snapshot = settings;
    services.settings = [snapshot] { return snapshot; };
    services.errorLog = ErrorLog(setup.root + "/error.log");
    SubmissionRun run(std::move(services));
    for (auto _ : state) {
        IndexNowInputs inputs;
        inputs.sitemap = readSitemap(setup.sitemap, {});
        inputs.force = true;
        inputs.all = true;
        run.setIndexNowInputs(std::move(inputs));
        observer.clear();
        const RunEnd end = run.start({{site.fullUrl}, {"IndexNow"}, false, site});
        if (end != RunEnd::Completed || !observer.unexpected().empty()) {
            const std::string why = observer.unexpected().empty()
                                        ? "the run did not complete: " + observer.lastMessage()
                                        : observer.unexpected();
            state.SkipWithError(why.c_str());
            break;
        }
    }
    state.counters["urls"] = benchmark::Counter(static_cast<double>(state.iterations() * kUrls),
                                                benchmark::Counter::kIsRate);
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
BENCHMARK_MAIN();

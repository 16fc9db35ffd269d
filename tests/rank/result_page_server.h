// A local server of result pages for the eight ranking engines. Each engine is served
// under its own path prefix ("/infoseek", "/yahoo", ...), reads the offset of the wanted
// page from the request the way that engine names it, and answers with a page of result
// entries built around that engine's markers. Where the site stands, and which requests
// fail, redirect or stall, is set per engine by the test.
#pragma once

#include "core/base/settings.h"
#include "core/rank/rank_engines.h"
#include "tests/peers/engine_simulator.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace veltrop::test {

// The URL that the result entry of the site shows.
inline constexpr const char* kSiteUrl = "http://www.mysite.example/index.html";

class ResultPageServer {
public:
    ResultPageServer();
    ~ResultPageServer();
    ResultPageServer(const ResultPageServer&) = delete;
    ResultPageServer& operator=(const ResultPageServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>/<key>": the engine's ranking endpoint.
    std::string endpoint(RankEngine engine) const;
    // The defaults with every ranking endpoint pointed here.
    Endpoints endpoints() const;

    // The page at offset p shows the site as its entry-th entry; the page then holds at
    // least that many entries.
    void placeSite(RankEngine engine, int p, int entry);
    // The next count requests of the engine answer with status (and no result entries).
    void failNext(RankEngine engine, int count, int status = 500);
    // Requests for pages from offset p on answer "302 Found".
    void redirectFrom(RankEngine engine, int p);
    // The next count requests of the engine get no answer until the server stops.
    void stallNext(RankEngine engine, int count);

    // The request targets received for the engine (path and query, without the prefix),
    // in order, failed ones included.
    std::vector<std::string> requests(RankEngine engine) const;
    // Requests that came as to a proxy (absolute URLs), as sent; each gets an empty page.
    std::vector<std::string> proxiedTargets() const;
    // The User-Agent header of the last request.
    std::string lastUserAgent() const;

private:
    struct Script {
        std::map<int, int> site; // offset -> entry number
        int failures = 0;
        int failStatus = 500;
        int redirectFrom = -1;
        int stalls = 0;
        std::vector<std::string> requests;
    };

    std::optional<EngineSimulator::Answer> answer(const RecordedRequest& request);

    mutable std::mutex mutex_;
    std::array<Script, kRankEngineCount> scripts_;
    std::vector<std::string> proxied_;
    std::string lastUserAgent_;
    // Last, so that it stops before the scripts it reads go.
    std::unique_ptr<EngineSimulator> server_;
    int port_ = 0;
};

// The offset of the page an engine's request asks for, read from the request target the
// way that engine names it; -1 when the target is not one of the engine's forms.
int requestedOffset(RankEngine engine, const std::string& target);

// A result page of the engine: entries for results p + 1 onward, one of them the site
// when entry is not 0.
std::string resultPage(RankEngine engine, int p, int entries, int siteEntry);

} // namespace veltrop::test

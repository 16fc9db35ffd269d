#include "tests/rank/result_page_server.h"

#include <algorithm>

namespace veltrop::test {

namespace {

// The value of name in a query "a=1&b=2", or nothing.
bool queryValue(const std::string& target, const std::string& name, std::string& value) {
    // Only the text after the first '?' is searched, names are compared exactly with no URL
    // decoding, and the first match wins.
    const auto q = target.find('?');
    if (q == std::string::npos)
        return false;
    std::size_t at = q + 1;
    // Using <= visits a trailing empty pair, and the loop ends when at passes the end. For
    // "/x?a=1&b" and name "b", the pair "b" has no '=', so value is set empty and true is
    // returned.
    while (at <= target.size()) {
        std::size_t amp = target.find('&', at);
        if (amp == std::string::npos)
            amp = target.size();
        const std::string pair = target.substr(at, amp - at);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == name) {
            value = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
            return true;
        }
        at = amp + 1;
    }
    return false;
}

// Returns -1 for a missing name or a value std::stoi rejects. std::stoi reads leading digits, so
// "12x" gives 12.
int number(const std::string& target, const std::string& name) {
    std::string value;
    if (!queryValue(target, name, value))
        return -1;
    try {
        return std::stoi(value);
    } catch (const std::exception&) {
        return -1;
    }
}

// Presence only: "a" with no "=" counts.
bool has(const std::string& target, const std::string& name) {
    std::string value;
    return queryValue(target, name, value);
}

// Other entries get a URL unique to their number, so only the placed entry can match the site.
std::string resultUrl(int n, bool site) {
    return site ? std::string(kSiteUrl) : "http://www.result" + std::to_string(n) + ".example/";
}

// One result entry in the shape of each engine's pages.
std::string entry(RankEngine engine, int n, const std::string& url) {
    const std::string title = "Result title " + std::to_string(n);
    // Each engine puts the URL in different markup: a quoted or unquoted href, or bare text next
    // to the title.
    switch (engine) {
    case RankEngine::InfoSeek:
        return "<dt><b>" + title + "</b> <b>87%</b> " + url + " <dd>Summary of the page\r\n";
    case RankEngine::Yahoo:
        return "<li><A HREF=\"" + url + "\"><b>" + title + "</b></A> - Summary\r\n";
    case RankEngine::AltaVista:
        return "<dl><dt><b>" + std::to_string(n) + ". </b><a href=" + url + " >" + title +
               "</a><dd>Summary</dl>\r\n";
    case RankEngine::AolNetFind:
        return "<p><b>" + title + "</b><br><font face=\"geneva,arial\">" + url + " </font></p>\r\n";
    case RankEngine::Lycos:
        return "<li><a href=\"" + url + "\">" + title +
               "</a> <font color=\"#FF0000\" size=-2>87%</font>\r\n";
    case RankEngine::Excite:
        return "<SMALL>87% </SMALL> <A HREF=\"" + url + "\">" + title + "</A> \r\n";
    case RankEngine::HotBot:
        return std::to_string(n) + ".&nbsp;<a href=\"" + url + "\" id=\"r" + std::to_string(n) +
               "\">" + title + "</a><br>\r\n";
    case RankEngine::WebCrawler:
        return "<B>87%</B> <A HREF=\"" + url + "\">" + title + "</A><BR>\r\n";
    }
    // Reached only for a value outside the enum.
    return {};
}

} // namespace

// Turns a request's paging parameters into the zero-based offset of the page's first result, or -1
// when the request cannot be read. For example, InfoSeek st=11 gives 10, AltaVista stq=10 gives
// 20, and AOL NetFind or Excite start=0 gives 50. AltaVista, AOL NetFind, Excite and HotBot treat
// a request without their next-page parameter as offset 0. InfoSeek and Lycos need st or first to
// be at least 1, and a missing Yahoo b or WebCrawler start yields -1.
int requestedOffset(RankEngine engine, const std::string& target) {
    switch (engine) {
    case RankEngine::InfoSeek: {
        const int st = number(target, "st");
        return st < 1 ? -1 : st - 1;
    }
    case RankEngine::Yahoo:
        return number(target, "b");
    case RankEngine::AltaVista:
        if (has(target, "stq"))
            return number(target, "stq") + 10;
        return has(target, "navig10.x") ? 10 : 0;
    case RankEngine::AolNetFind:
    case RankEngine::Excite:
        return has(target, "start") ? number(target, "start") + 50 : 0;
    case RankEngine::Lycos: {
        const int first = number(target, "first");
        return first < 1 ? -1 : first - 1;
    }
    case RankEngine::HotBot:
        return has(target, "act.next.x") ? number(target, "base") + 50 : 0;
    case RankEngine::WebCrawler:
        return number(target, "start");
    }
    return -1;
}

// Entries are numbered p + 1 to p + entries, and entry siteEntry (counted from 1, 0 for none)
// carries the site's URL: with p = 10 and siteEntry 3, result 13 is the site. The Home and Help
// links come before the results and point to the engine's own host.
std::string resultPage(RankEngine engine, int p, int entries, int siteEntry) {
    std::string page = "<html><head><title>Search results</title></head><body>\r\n"
                       "<a href=\"http://www.engine-home.example/\">Home</a> "
                       "<a href=\"http://www.engine-home.example/help\">Help</a>\r\n";
    for (int i = 1; i <= entries; ++i)
        page += entry(engine, p + i, resultUrl(p + i, i == siteEntry));
    page += "</body></html>\r\n";
    return page;
}

namespace {

// Any status not listed gets the reason "Status".
std::string reasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    }
    return "Status";
}

// Content-Type is added only when given. Content-Length is always the body's byte count.
EngineSimulator::Answer respond(int status, const std::string& body = {},
                                const std::string& type = {},
                                std::vector<std::pair<std::string, std::string>> headers = {}) {
    if (!type.empty())
        headers.emplace_back("Content-Type", type);
    headers.emplace_back("Content-Length", std::to_string(body.size()));
    return {EngineSimulator::rawResponse(std::to_string(status) + " " + reasonOf(status), headers,
                                         body)};
}

} // namespace

// The responder lambda captures this, so it reads this object's scripts and mutex.
ResultPageServer::ResultPageServer() : server_(std::make_unique<EngineSimulator>()) {
    port_ = server_->port();
    server_->setResponder([this](const RecordedRequest& request) { return answer(request); });
}

// Stops the simulator before the members that the responder reads are destroyed.
ResultPageServer::~ResultPageServer() {
    server_->stop();
}

// Checks run in a fixed order: proxied, unknown engine (404), record, stall, failure, unreadable
// offset (400), redirect, page. Stalls and failures are therefore recorded as requests, and
// pending stalls are used up before pending failures.
std::optional<EngineSimulator::Answer> ResultPageServer::answer(const RecordedRequest& request) {
    const std::string& target = request.target;
    std::unique_lock lock(mutex_);
    if (target.starts_with("http://")) {
        proxied_.push_back(target);
        return respond(200, "<html><body>no results</body></html>", "text/html");
    }
    // "/<key>/..." names the engine.
    const auto keyEnd = target.find('/', 1);
    const RankEngineInfo* info = target.starts_with("/") && keyEnd != std::string::npos
                                     ? rankEngineByKey(target.substr(1, keyEnd - 1))
                                     : nullptr;
    if (info == nullptr)
        return respond(404);
    // The stored request keeps the slash after the key: "/key/s?q=x" is recorded as "/s?q=x".
    const std::string rest = target.substr(info->key.size() + 1);
    Script& s = scripts_[static_cast<std::size_t>(info->engine)];
    s.requests.push_back(rest);
    lastUserAgent_ = request.header("User-Agent");
    if (s.stalls > 0) {
        --s.stalls;
        EngineSimulator::Answer stall;
        stall.stall = true;
        return stall;
    }
    if (s.failures > 0) {
        --s.failures;
        return respond(s.failStatus, "<html>failure</html>", "text/html");
    }
    const int p = requestedOffset(info->engine, rest);
    if (p < 0)
        return respond(400, "not a request of this engine: " + rest, "text/plain");
    // A negative threshold disables redirects; otherwise every offset at or past it is sent
    // elsewhere.
    if (s.redirectFrom >= 0 && p >= s.redirectFrom)
        return respond(302, {}, {}, {{"Location", "http://www.elsewhere.example/"}});
    const auto it = s.site.find(p);
    const int siteEntry = it == s.site.end() ? 0 : it->second;
    // The page grows past the engine's page size when the placed entry lies beyond it, so the
    // placed entry is always present.
    const int entries = std::max(info->pageSize, siteEntry);
    return respond(200, resultPage(info->engine, p, entries, siteEntry), "text/html");
}

std::string ResultPageServer::endpoint(RankEngine engine) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::string(rankEngine(engine).key);
}

Endpoints ResultPageServer::endpoints() const {
    Endpoints e = Endpoints::defaults();
    for (const auto& info : rankEngines())
        e.rank[std::string(info.name)] = endpoint(info.engine);
    return e;
}

// p is the page's starting offset as requestedOffset reports it. A second placement at the same
// offset replaces the first.
void ResultPageServer::placeSite(RankEngine engine, int p, int entry) {
    std::lock_guard lock(mutex_);
    scripts_[static_cast<std::size_t>(engine)].site[p] = entry;
}

// The count replaces any failures still pending, and every one of them answers with the same
// status.
void ResultPageServer::failNext(RankEngine engine, int count, int status) {
    std::lock_guard lock(mutex_);
    auto& s = scripts_[static_cast<std::size_t>(engine)];
    s.failures = count;
    s.failStatus = status;
}

void ResultPageServer::redirectFrom(RankEngine engine, int p) {
    std::lock_guard lock(mutex_);
    scripts_[static_cast<std::size_t>(engine)].redirectFrom = p;
}

void ResultPageServer::stallNext(RankEngine engine, int count) {
    std::lock_guard lock(mutex_);
    scripts_[static_cast<std::size_t>(engine)].stalls = count;
}

// Returns a copy taken under the lock, with the engine key already stripped from each target.
std::vector<std::string> ResultPageServer::requests(RankEngine engine) const {
    std::lock_guard lock(mutex_);
    return scripts_[static_cast<std::size_t>(engine)].requests;
}

std::vector<std::string> ResultPageServer::proxiedTargets() const {
    std::lock_guard lock(mutex_);
    return proxied_;
}

std::string ResultPageServer::lastUserAgent() const {
    std::lock_guard lock(mutex_);
    return lastUserAgent_;
}

} // namespace veltrop::test

#include "tests/rank/result_page_server.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace veltrop::test {

namespace {

// The value of name in a query "a=1&b=2", or nothing.
bool queryValue(const std::string& target, const std::string& name, std::string& value) {
    const auto q = target.find('?');
    if (q == std::string::npos)
        return false;
    std::size_t at = q + 1;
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

bool has(const std::string& target, const std::string& name) {
    std::string value;
    return queryValue(target, name, value);
}

std::string resultUrl(int n, bool site) {
    return site ? std::string(kSiteUrl) : "http://www.result" + std::to_string(n) + ".example/";
}

// One result entry in the shape of each engine's pages.
std::string entry(RankEngine engine, int n, const std::string& url) {
    const std::string title = "Result title " + std::to_string(n);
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
    return {};
}

} // namespace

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

std::string resultPage(RankEngine engine, int p, int entries, int siteEntry) {
    std::string page = "<html><head><title>Search results</title></head><body>\r\n"
                       "<a href=\"http://www.engine-home.example/\">Home</a> "
                       "<a href=\"http://www.engine-home.example/help\">Help</a>\r\n";
    for (int i = 1; i <= entries; ++i)
        page += entry(engine, p + i, resultUrl(p + i, i == siteEntry));
    page += "</body></html>\r\n";
    return page;
}

ResultPageServer::ResultPageServer() : server_(std::make_unique<httplib::Server>()) {
    server_->Get(R"(/([a-z]+)(/.*))", [this](const httplib::Request& req, httplib::Response& res) {
        const RankEngineInfo* info = rankEngineByKey(req.matches[1].str());
        if (info == nullptr) {
            res.status = 404;
            return;
        }
        const std::string target = req.target.substr(info->key.size() + 1);
        Script& s = scripts_[static_cast<std::size_t>(info->engine)];
        std::unique_lock lock(mutex_);
        s.requests.push_back(target);
        lastUserAgent_ = req.get_header_value("User-Agent");
        if (s.stalls > 0) {
            --s.stalls;
            stopped_.wait(lock, [this] { return stopping_; });
            return;
        }
        if (s.failures > 0) {
            --s.failures;
            res.status = s.failStatus;
            res.set_content("<html>failure</html>", "text/html");
            return;
        }
        const int p = requestedOffset(info->engine, target);
        if (p < 0) {
            res.status = 400;
            res.set_content("not a request of this engine: " + target, "text/plain");
            return;
        }
        if (s.redirectFrom >= 0 && p >= s.redirectFrom) {
            res.status = 302;
            res.set_header("Location", "http://www.elsewhere.example/");
            return;
        }
        const auto it = s.site.find(p);
        const int siteEntry = it == s.site.end() ? 0 : it->second;
        const int entries = std::max(info->pageSize, siteEntry);
        res.set_content(resultPage(info->engine, p, entries, siteEntry), "text/html");
    });
    server_->Get(R"(http://.*)", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        proxied_.push_back(req.target);
        res.set_content("<html><body>no results</body></html>", "text/html");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("the result-page server could not bind a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 500 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

ResultPageServer::~ResultPageServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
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

void ResultPageServer::placeSite(RankEngine engine, int p, int entry) {
    std::lock_guard lock(mutex_);
    scripts_[static_cast<std::size_t>(engine)].site[p] = entry;
}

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

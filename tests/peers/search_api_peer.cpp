/*
 * Serves simulated search API answers through an EngineSimulator whose responder calls answer for
 * each request. The test setters fill maps keyed by page number under mutex_, and answer reads
 * them under the same lock. It checks the path and the format or token, records the page asked
 * for, then picks, in this order, a scripted raw reply while its count lasts, a body set for the
 * page, or a generated JSON page. Any delay set for the page is slept after the lock is released.
 */
#include "tests/peers/search_api_peer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace veltrop::test {

// Splits the part after '?' at each '&' and compares the text before '=' with name. No
// percent-decoding is done, the first matching pair wins and a bare name gives an empty string.
// Example: in "/search?q=a&pageno=2" the pairs start at 8 and 12, and "pageno" gives "2".
std::string queryValue(const std::string& target, const std::string& name) {
    const auto q = target.find('?');
    if (q == std::string::npos)
        return {};
    std::size_t at = q + 1;
    // Using <= lets the empty pair after a final '&' be checked; then at passes the end and the
    // loop stops.
    while (at <= target.size()) {
        const auto amp = std::min(target.find('&', at), target.size());
        const std::string pair = target.substr(at, amp - at);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == name)
            return eq == std::string::npos ? std::string() : pair.substr(eq + 1);
        at = amp + 1;
    }
    return {};
}

SearchApiPeer::SearchApiPeer(Kind kind, int pageSize) : kind_(kind), pageSize_(pageSize) {
    // server_ is the last member, so all the state answer reads exists before the responder can be
    // called.
    server_.setResponder([this](const RecordedRequest& r) { return answer(r); });
}

SearchApiPeer::~SearchApiPeer() {
    // Stops the simulator first, while the maps that answer reads are still alive.
    server_.stop();
}

std::string SearchApiPeer::base() const {
    return server_.url("");
}

void SearchApiPeer::setToken(std::string token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
}

void SearchApiPeer::place(int page, int entry, std::string url) {
    std::lock_guard lock(mutex_);
    // Replaces any URL placed earlier at the same page and entry.
    placed_[{page, entry}] = std::move(url);
}

void SearchApiPeer::setLastPage(int page) {
    std::lock_guard lock(mutex_);
    lastPage_ = page;
}

void SearchApiPeer::setBody(int page, std::string body) {
    std::lock_guard lock(mutex_);
    bodies_[page] = std::move(body);
}

void SearchApiPeer::answerWith(int page, int count, const std::string& status,
                               const std::vector<std::pair<std::string, std::string>>& headers,
                               const std::string& body) {
    std::lock_guard lock(mutex_);
    // Stored as a complete raw response, so the status line and headers are exactly what the test
    // gives.
    scripted_[page] = {count, EngineSimulator::rawResponse(status, headers, body)};
}

void SearchApiPeer::delay(int page, int ms) {
    std::lock_guard lock(mutex_);
    delays_[page] = ms;
}

std::vector<int> SearchApiPeer::pagesAsked() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

std::string SearchApiPeer::pageBody(int page) const {
    nlohmann::json results = nlohmann::json::array();
    // lastPage_ 0 means every page holds results. Past a nonzero last page the results array is
    // empty, but the JSON shape stays the same.
    if (lastPage_ == 0 || page <= lastPage_) {
        for (int entry = 1; entry <= pageSize_; ++entry) {
            const auto placed = placed_.find({page, entry});
            const std::string url = placed != placed_.end()
                                        ? placed->second
                                        : "https://result-" +
                                              std::to_string((page - 1) * pageSize_ + entry) +
                                              ".example/page";
            // Titles restart at 1 on each page, unlike the numbers in the URLs.
            results.push_back({{"url", url},
                               {"title", "Result " + std::to_string(entry)},
                               {"content", "A result about the phrase, \"quoted\" and long"}});
        }
    }
    nlohmann::json body;
    if (kind_ == Kind::Metasearch) {
        // number_of_results is always 0 here; only the results array changes.
        body = {{"query", "phrase"}, {"number_of_results", 0}, {"results", results}};
    } else {
        body = {{"type", "search"}, {"web", {{"type", "search"}, {"results", results}}}};
    }
    return body.dump();
}

std::optional<EngineSimulator::Answer> SearchApiPeer::answer(const RecordedRequest& request) {
    const auto json = [](const std::string& status, const std::string& body) {
        return EngineSimulator::Answer{
            EngineSimulator::rawResponse(status, {{"Content-Type", "application/json"}}, body)};
    };
    int page = 0;
    int delayMs = 0;
    EngineSimulator::Answer out;
    {
        std::lock_guard lock(mutex_);
        // The 404, 403 and 401 answers return before asked_ is updated, so pagesAsked lists only
        // requests that reached a page.
        if (kind_ == Kind::Metasearch) {
            if (!request.target.starts_with("/search?"))
                return json("404 Not Found", "{}");
            if (queryValue(request.target, "format") != "json")
                return EngineSimulator::Answer{EngineSimulator::rawResponse(
                    "403 Forbidden", {{"Content-Type", "text/html"}}, "<h1>Forbidden</h1>")};
            // atoi gives 0 for a missing or non-numeric pageno, so such a request is recorded as
            // page 0.
            page = std::atoi(queryValue(request.target, "pageno").c_str());
        } else {
            if (!request.target.starts_with("/res/v1/web/search?"))
                return json("404 Not Found", "{}");
            if (request.header("X-Subscription-Token") != token_)
                return json(
                    "401 Unauthorized",
                    R"({"type":"ErrorResponse","error":{"code":"SUBSCRIPTION_TOKEN_INVALID"}})");
            // offset counts pages from 0: offset=2 is page 3, and a missing offset is page 1.
            page = std::atoi(queryValue(request.target, "offset").c_str()) + 1;
        }
        asked_.push_back(page);
        if (auto it = delays_.find(page); it != delays_.end())
            delayMs = it->second;
        // A scripted reply is used count times. Once its count reaches 0, the page falls through
        // to a set body or the generated one.
        if (auto it = scripted_.find(page); it != scripted_.end() && it->second.count > 0) {
            --it->second.count;
            out.raw = it->second.raw;
        } else if (auto body = bodies_.find(page); body != bodies_.end()) {
            out = json("200 OK", body->second);
        } else {
            out = json("200 OK", pageBody(page));
        }
    }
    // Sleeping after the lock is released keeps setters and the bookkeeping of other requests from
    // waiting on this delay.
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return out;
}

} // namespace veltrop::test

// Search services that answer in JSON, on 127.0.0.1, written from their public API
// descriptions, for the tests and the benchmarks of the live ranking sources.
//
// Metasearch:  GET /search?q=<phrase>&format=json&pageno=<n> answers {"results": [{"url":
//              ...}, ...]}; without format=json it answers 403, as an instance that does
//              not offer the JSON format does.
// Web search:  GET /res/v1/web/search?q=<phrase>&count=20&offset=<page> with the token in
//              X-Subscription-Token answers {"web": {"results": [...]}}; a missing or other
//              token gets 401.
//
// Page n (from 1) holds pageSize results "https://result-<k>.example/page" numbered across
// pages, except where the test places other URLs; pages after lastPage hold none.
#pragma once

#include "tests/peers/engine_simulator.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace veltrop::test {

class SearchApiPeer {
public:
    enum class Kind { Metasearch, WebSearch };
    explicit SearchApiPeer(Kind kind, int pageSize = 10);
    ~SearchApiPeer();
    SearchApiPeer(const SearchApiPeer&) = delete;
    SearchApiPeer& operator=(const SearchApiPeer&) = delete;

    // "http://127.0.0.1:<port>"
    std::string base() const;
    // The token the web search accepts.
    void setToken(std::string token);
    // The entry-th result (from 1) of page n is url.
    void place(int page, int entry, std::string url);
    // Pages after this one hold no result (0: none ends).
    void setLastPage(int page);
    // Page n answers the bytes given as its body with status 200 (not JSON, say).
    void setBody(int page, std::string body);
    // Page n answers with the status, headers and body given, count times, then as usual.
    void answerWith(int page, int count, const std::string& status,
                    const std::vector<std::pair<std::string, std::string>>& headers,
                    const std::string& body = {});
    // Page n is answered after ms milliseconds.
    void delay(int page, int ms);

    // The page number each request asked for (pageno, or offset + 1), in order.
    std::vector<int> pagesAsked() const;
    std::vector<RecordedRequest> requests() const { return server_.requests(); }
    // The body of page n as it is served when nothing else is set for it.
    std::string pageBody(int page) const;

private:
    std::optional<EngineSimulator::Answer> answer(const RecordedRequest& request);

    Kind kind_;
    int pageSize_;
    mutable std::mutex mutex_;
    std::string token_ = "test-token";
    std::map<std::pair<int, int>, std::string> placed_;
    int lastPage_ = 0;
    std::map<int, std::string> bodies_;
    struct Scripted {
        int count = 0;
        std::string raw;
    };
    std::map<int, Scripted> scripted_;
    std::map<int, int> delays_;
    std::vector<int> asked_;
    EngineSimulator server_; // last: stops before the state it reads goes
};

// The value of a query parameter of a request target, as sent; empty when absent.
std::string queryValue(const std::string& target, const std::string& name);

} // namespace veltrop::test

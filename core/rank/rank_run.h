// The ranking run ("Rank Site"): every ticked engine in run order, page by page, until the
// site is found or the depth is reached.
#pragma once

#include "core/rank/ranking_page.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace veltrop {

struct Endpoints;
class Platform;

// How often one page of results is requested before its engine is given up. The engine
// then shows "Unable to rank - Try Later" and the counter 0.
inline constexpr int kRankAttemptsPerPage = 3;
// The longest one ranking request may take before it counts as a failed attempt.
inline constexpr long kRankRequestTimeoutMs = 30'000;
// The transcript keeps at most this many bytes of one response; the rest is not scanned.
inline constexpr std::size_t kRankTranscriptLimit = 16 * 1024 * 1024;

// What the run changes on the Ranking page, as it changes it. The page itself belongs to
// the run while it lasts; a front end shows these events.
class RankObserver {
public:
    virtual ~RankObserver() = default;
    virtual void phraseChanged(const std::string& /*phrase*/) {}
    virtual void captionChanged(RankEngine, const std::string& /*caption*/) {}
    virtual void ledChanged(RankEngine, bool /*lit*/) {}
    virtual void counterChanged(RankEngine, int /*position*/) {}
    virtual void requestUrlChanged(const std::string& /*url*/) {}
    virtual void transcriptChanged(const std::string& /*transcript*/) {}
};

// One ranking request.
class RankFetcher {
public:
    virtual ~RankFetcher() = default;
    // Performs a GET of url. The value of each response header, then each piece of the
    // body, goes to line() in the order received. A failure of the HTTP client, a status
    // other than 2xx included, is thrown as HttpError.
    virtual void get(const std::string& url, const std::function<void(std::string_view)>& line) = 0;
};

// The ranking client: the fetcher that every ranking request goes through, serving one
// run at a time.
class RankingClient {
public:
    explicit RankingClient(std::unique_ptr<RankFetcher> fetcher);
    // A run is using the client.
    bool busy() const { return busy_.load(); }

private:
    friend class RankRunGuard;
    std::unique_ptr<RankFetcher> fetcher_;
    std::atomic<bool> busy_{false};
};

enum class RankRunResult {
    Busy,      // another run was using the client; nothing was done
    Completed, // every ticked engine was checked
    EndedEarly // a failure that did not come from the HTTP client ended the run
};

// "Rank Site": writes the phrase back with "+" for blanks, then checks each engine that is
// ticked when the run starts, in run order, against its ranking endpoint. Messages (the
// InfoSeek request failure, a failure that ends the run) go to platform.showMessage.
RankRunResult rankSite(RankingPage& page, RankingClient& client, const Endpoints& endpoints,
                       Platform& platform, RankObserver& observer);

} // namespace veltrop

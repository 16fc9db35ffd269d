// The ranking run ("Rank Site"): every ticked engine in run order, page by page, until the
// site is found or the depth is reached.
#pragma once

#include "core/base/long_operation.h"
#include "core/rank/ranking_page_state.h"
#include "core/submit/http_client.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

// How often one page of results is requested before its engine is given up. The engine
// then shows "Unable to rank - Try Later" and the counter 0.
inline constexpr int kRankAttemptsPerPage = 3;
// The longest one ranking request may take before it counts as a failed attempt.
inline constexpr long kRankRequestTimeoutMs = 30'000;
// The transcript keeps at most this many bytes of one response; the rest is not scanned.
inline constexpr std::size_t kRankTranscriptLimit = std::size_t{16} * 1024 * 1024;

// What the run changes on the Ranking page, as it changes it, and the messages it shows.
// The run works on its own copy of the page; a front end shows these events on its own.
// Every call comes from the thread running the run.
class RankObserver {
public:
    virtual ~RankObserver() = default;
    // A message box with one OK button: returns when the user has closed it (the run
    // waits meanwhile).
    virtual void showMessage(const std::string& text) = 0;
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
    // other than 2xx included, is thrown as HttpError; a request made after cancel was
    // cancelled, or while it is, ends with HttpError(301, "Interrupted"). An https request
    // trusts certificates beyond the system's (those of the run's settings).
    virtual void get(const std::string& url, const std::function<void(std::string_view)>& line,
                     CancelSignal& cancel, const std::vector<CertificateFile>& certificates) = 0;
};

// The ranking client: the fetcher that every ranking request goes through, serving one
// run at a time.
class RankingClient {
public:
    explicit RankingClient(std::unique_ptr<RankFetcher> fetcher);
    // A run is using the client.
    bool busy() const { return busy_.load(); }
    // From any thread: ends the run using the client, its request in flight within 200 ms.
    // The engine being checked shows "Unable to rank - Try Later"; later engines are not
    // checked. No effect when no run is using the client.
    void cancelRun() { cancel_.cancel(); }

private:
    friend class RankRunGuard;
    std::unique_ptr<RankFetcher> fetcher_;
    std::atomic<bool> busy_{false};
    CancelSignal cancel_;
};

enum class RankRunResult {
    Busy,       // another run was using the client; nothing was done
    Completed,  // every ticked engine was checked
    EndedEarly, // a failure that did not come from the HTTP client ended the run
    Cancelled,  // cancelRun() ended it
};

struct RankRunOutcome {
    RankRunResult result = RankRunResult::Completed;
    RankingPageState page; // the run's copy of the page as the run left it
};

// "Rank Site" on a copy of the page: writes the phrase back with "+" for blanks, then
// checks each engine ticked on the copy, in run order, against its ranking endpoint in
// the settings. Every change goes to the observer as it is made, messages included (the
// InfoSeek request failure, a failure that ends the run); the page as the run left it is
// handed back.
RankRunOutcome rankSite(RankingPageState page, RankingClient& client,
                        const SettingsSnapshot& settings, RankObserver& observer);

} // namespace veltrop

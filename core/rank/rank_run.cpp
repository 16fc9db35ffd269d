/*
 * Ranks one site on each ticked engine of a copy of the Ranking page. rankSite takes the client
 * through RankRunGuard, which claims its busy flag atomically and resets its cancel signal, and
 * releases the flag on every return. For each ticked engine an EngineCheck requests result pages
 * through the fetcher, collects each response in the page's transcript, scans it with findRank and
 * reports each LED, caption and counter change to the observer. When a check returns false,
 * rankSite stops and reports Cancelled or EndedEarly, handing back the page as it stands.
 */
#include "core/rank/rank_run.h"

#include "core/base/settings.h"
#include "core/rank/find_rank.h"
#include "core/submit/form_encoding.h"
#include "core/submit/http_client.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace veltrop {

// Holds the client for one run; a second run finds it busy.
class RankRunGuard {
public:
    explicit RankRunGuard(RankingClient& client) : client_(client) {
        bool expected = false;
        // Sets busy only if it was false, so of two runs started together exactly one acquires;
        // the other sees acquired false and touches neither busy nor cancel.
        acquired_ = client_.busy_.compare_exchange_strong(expected, true);
        if (acquired_)
            client_.cancel_.reset();
    }
    ~RankRunGuard() {
        // Only the guard that acquired releases, so a Busy rejection never frees another run's
        // claim.
        if (acquired_)
            client_.busy_.store(false);
    }
    RankRunGuard(const RankRunGuard&) = delete;
    RankRunGuard& operator=(const RankRunGuard&) = delete;

    bool acquired() const { return acquired_; }
    RankFetcher& fetcher() { return *client_.fetcher_; }
    CancelSignal& cancel() { return client_.cancel_; }

private:
    RankingClient& client_;
    bool acquired_ = false;
};

RankingClient::RankingClient(std::unique_ptr<RankFetcher> fetcher) : fetcher_(std::move(fetcher)) {
    // Rejected here so that fetcher() can dereference without a check.
    if (!fetcher_)
        throw std::invalid_argument("a ranking client needs a fetcher");
}

namespace {

// The failure texts by which Yahoo answers a phrase it has no match for.
bool yahooNoMatch(std::string_view failureText) {
    // Exact matches only; any other HTTP failure text is treated as a failed attempt.
    return failureText == "151: 302 Found" || failureText == "151: 302 Moved Temporarily" ||
           failureText == "151: 302 Document Found";
}

// Checks one engine; the state of one engine's check is the offset p, the results on the
// pages scanned before, and the last scan's entry number.
class EngineCheck {
public:
    // Scanned: a page was read and scanned. Failed: an attempt failed and may be retried. NoMatch:
    // Yahoo has nothing for the phrase. RunEnded: a cancel or a non-HTTP failure.
    enum class Outcome { Scanned, Failed, NoMatch, RunEnded };

    EngineCheck(const RankEngineInfo& info, RankingPageState& page, RankFetcher& fetcher,
                CancelSignal& cancel, const std::vector<CertificateFile>& certificates,
                std::string endpoint, const std::string& site, const std::string& wirePhrase,
                RankObserver& observer)
        : info_(info), page_(page), row_(page.row(info.engine)), fetcher_(fetcher), cancel_(cancel),
          certificates_(certificates), endpoint_(std::move(endpoint)), site_(site),
          wirePhrase_(wirePhrase), observer_(observer) {}

    // Returns false when a failure or a cancel ended the whole run.
    bool run(int depth) {
        // Holds only the latest attempt's result, so a failure followed by a successful retry ends
        // with a normal result.
        bool lastFailed = false;
        bool noMatch = false;
        int failures = 0; // failed attempts at the page of offset p
        // Handles one attempt's outcome; returns true when the page loop goes on.
        const auto settle = [&](Outcome outcome) {
            lastFailed = outcome == Outcome::Failed;
            if (outcome == Outcome::NoMatch) {
                noMatch = true;
                return false;
            }
            if (outcome == Outcome::Failed)
                return ++failures < kRankAttemptsPerPage;
            failures = 0;
            return true;
        };

        if (!info_.followOn) {
            // Pages at offsets 0, pageSize, 2×pageSize… while below depth, stopping once found.
            // Example: pageSize 10, depth 30 requests offsets 0, 10 and 20; a find on the second
            // page stops there.
            while (p_ < depth) {
                const Outcome outcome = fetchPage(false);
                if (outcome == Outcome::RunEnded)
                    return endRun();
                if (!settle(outcome) || found_ > 0)
                    break;
            }
        } else {
            // The first page is requested with the first form even when depth is 0; the later ones
            // use the follow-on form, and the loop is skipped when the first page already found
            // the site.
            const Outcome first = fetchPage(false);
            if (first == Outcome::RunEnded)
                return endRun();
            if (settle(first)) {
                while (p_ < depth && found_ < 1) {
                    const Outcome outcome = fetchPage(true);
                    if (outcome == Outcome::RunEnded)
                        return endRun();
                    if (!settle(outcome))
                        break;
                }
            }
        }

        // Priority: Yahoo's no-match, then a last attempt that failed, then the engine's final
        // caption with the position.
        if (noMatch) {
            setCaption(std::string(kYahooNoMatch));
            setCounter(0);
        } else if (lastFailed) {
            // Given up, or the depth left no further attempt: the caption keeps saying so.
            setCaption(std::string(kRankUnable));
            setCounter(0);
        } else {
            setCaption(std::string(info_.finalCaption));
            // found_ is the position within the last page scanned and before_ counts results on
            // earlier pages. Example: pageSize 10, found at 4 on the third page: before_ is 20,
            // the counter 24.
            setCounter(found_ > 0 ? static_cast<int>(found_ + before_) : 0);
        }
        setLed(false);
        return true;
    }

private:
    Outcome fetchPage(bool followOnForm) {
        // Checked before every request, so no request starts after a cancel.
        if (cancel_.cancelled())
            return cancelled();
        setLed(true);
        const std::string_view prefix = followOnForm ? info_.laterBusyCaption : info_.busyCaption;
        // Example: p 20, pageSize 10 gives prefix + "21 to 30".
        setCaption(std::string(prefix) + std::to_string(p_ + 1) + " to " +
                   std::to_string(p_ + info_.pageSize));

        // Cleared per request, so findRank scans only this response and a failed attempt leaves
        // its partial response.
        page_.transcript.clear();
        const std::string url =
            wireSafeUrl(endpoint_ + rankRequestPath(info_.engine, p_, wirePhrase_, followOnForm));
        if (info_.engine == RankEngine::AltaVista || info_.engine == RankEngine::Lycos) {
            page_.lastUrl = url;
            observer_.requestUrlChanged(url);
        }

        try {
            fetcher_.get(
                url, [this](std::string_view line) { appendLine(line); }, cancel_, certificates_);
        } catch (const HttpError& e) {
            observer_.transcriptChanged(page_.transcript);
            // Tested first: a request ended by a cancel ends the run as cancelled instead of
            // counting as a failed attempt.
            if (cancel_.cancelled())
                return cancelled();
            if (info_.engine == RankEngine::Yahoo && yahooNoMatch(e.what())) {
                setLed(false);
                setCaption(std::string(kYahooNoMatch));
                return Outcome::NoMatch;
            }
            return requestFailed(e.what());
        } catch (const std::exception& e) {
            observer_.transcriptChanged(page_.transcript);
            if (cancel_.cancelled())
                return cancelled();
            // On the first page of the follow-on engines every failure is a request failure.
            if (info_.followOn && !followOnForm)
                return requestFailed(e.what());
            failureText_ = e.what();
            return Outcome::RunEnded;
        }
        observer_.transcriptChanged(page_.transcript);

        // p moves on even when found, but before_ grows only when not, so the position counts from
        // the first result.
        found_ = findRank(page_.transcript, info_.startMarker, info_.endMarker, site_);
        p_ += info_.pageSize;
        if (found_ <= 0)
            before_ += info_.pageSize;
        return Outcome::Scanned;
    }

    Outcome requestFailed(const std::string& failureText) {
        setLed(false);
        setCaption(std::string(kRankUnable));
        // Only InfoSeek shows the failure text; the other engines show it only in the caption.
        if (info_.engine == RankEngine::InfoSeek)
            observer_.showMessage("Error   : " + failureText);
        return Outcome::Failed;
    }

    // A failure that did not come from the HTTP client ends the run: the engine shows it
    // could not be ranked, and the failure text is shown.
    bool endRun() {
        setLed(false);
        setCaption(std::string(kRankUnable));
        setCounter(0);
        // A cancelled run ends without a message.
        if (!cancelledRun_)
            observer_.showMessage(failureText_);
        return false;
    }

    // A cancel ends the run as a failure does, without a message.
    Outcome cancelled() {
        cancelledRun_ = true;
        return Outcome::RunEnded;
    }

    void appendLine(std::string_view line) {
        std::string& t = page_.transcript;
        // Each line is counted with its CR LF; a line that would pass the limit is dropped.
        if (t.size() + line.size() + 2 > kRankTranscriptLimit)
            return;
        t.append(line);
        t.append("\r\n");
    }

    void setLed(bool lit) {
        row_.ledLit = lit;
        observer_.ledChanged(info_.engine, lit);
    }
    void setCaption(std::string caption) {
        row_.caption = std::move(caption);
        observer_.captionChanged(info_.engine, row_.caption);
    }
    void setCounter(int value) {
        row_.counter = value;
        observer_.counterChanged(info_.engine, value);
    }

    // References into rankSite's locals and the page; each EngineCheck lives within one loop pass
    // there, so they outlive it. The endpoint alone is owned.
    const RankEngineInfo& info_;
    RankingPageState& page_;
    RankEngineRow& row_;
    RankFetcher& fetcher_;
    CancelSignal& cancel_;
    const std::vector<CertificateFile>& certificates_;
    const std::string endpoint_;
    const std::string& site_;
    const std::string& wirePhrase_;
    RankObserver& observer_;
    std::int64_t p_ = 0;
    std::int64_t before_ = 0;
    int found_ = 0;
    std::string failureText_;
    bool cancelledRun_ = false;
};

} // namespace

RankRunOutcome rankSite(RankingPageState page, RankingClient& client,
                        const SettingsSnapshot& settings, RankObserver& observer) {
    RankRunGuard guard(client);
    if (!guard.acquired())
        return {RankRunResult::Busy, std::move(page)};

    const int depth = rankDepth(page.depth);
    // Kept in locals that outlive every EngineCheck, which holds references to them.
    const std::string site = page.site;
    // The phrase is written back in "+" form and shown, and the URL form is derived from that "+"
    // form.
    page.phrase = plusForBlanks(page.phrase);
    observer.phraseChanged(page.phrase);
    const std::string wirePhrase = rankPhraseForUrl(page.phrase);

    // Taken once before any engine runs; the loop reads this copy.
    std::array<bool, kRankEngineCount> ticked{};
    for (std::size_t i = 0; i < kRankEngineCount; ++i)
        ticked[i] = page.engines[i].ticked;

    const auto& endpoints = settings->endpoints.rank;
    const std::vector<CertificateFile> certificates = settings->webCertificateFiles();
    for (const auto& info : rankEngines()) {
        if (!ticked[static_cast<std::size_t>(info.engine)])
            continue;
        // An engine with no endpoint in the settings gets an empty one, so its URL is the request
        // path alone.
        const auto it = endpoints.find(std::string(info.name));
        EngineCheck check(info, page, guard.fetcher(), guard.cancel(), certificates,
                          it == endpoints.end() ? std::string() : it->second, site, wirePhrase,
                          observer);
        if (!check.run(depth)) {
            // Both end the run with false; the cancel signal tells them apart.
            const RankRunResult result =
                guard.cancel().cancelled() ? RankRunResult::Cancelled : RankRunResult::EndedEarly;
            return {result, std::move(page)};
        }
    }
    return {RankRunResult::Completed, std::move(page)};
}

} // namespace veltrop

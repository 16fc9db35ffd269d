// The engine steps of a submission run for an IndexNow engine. Everything around them
// (lists, counters, gauges, error log, sounds, Skip, Cancel, Pause and the request
// time-out) is the run's, as for every engine.
#include "core/base/ini_file.h"
#include "core/indexnow/indexnow.h"
#include "core/indexnow/indexnow_run.h"
#include "core/indexnow/post_memory.h"
#include "core/submit/form_encoding.h"
#include "core/submit/indexnow_request.h"
#include "core/submit/request.h"
#include "core/submit/submission_run.h"
#include "core/submit/web_fetch.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace veltrop {

std::string indexNowGetUrl(std::string_view endpoint, std::string_view url, std::string_view key,
                           std::string_view keyLocation) {
    std::string out(endpoint);
    out += endpoint.find('?') == std::string_view::npos ? '?' : '&';
    out += "url=" + formEncode(url) + "&key=" + formEncode(key);
    if (!keyLocation.empty())
        out += "&keyLocation=" + formEncode(keyLocation);
    return out;
}

void setIndexNowBatchRequest(SubmissionRequest& request, std::string_view endpoint,
                             const IndexNowBatch& batch, std::string_view key,
                             std::string_view keyLocation) {
    if (batch.urls.size() == 1) {
        request.method = "GET";
        request.actionUrl = indexNowGetUrl(endpoint, batch.urls.front(), key, keyLocation);
        // A GET carries no body, and so no content type.
        request.body.clear();
        request.contentType.clear();
    } else {
        request.method = "POST";
        request.actionUrl = std::string(endpoint);
        request.body = indexNowJson(batch, key, keyLocation);
        request.contentType = std::string(kIndexNowContentType);
    }
}

SubmissionRun::EngineEnd SubmissionRun::indexNowSteps(const std::string& engine,
                                                      const IniFile& definition,
                                                      RequestTimer& timer) {
    RunControl& c = *s_.control;
    const SiteRecord& site = site_;
    if (site.fullUrl.empty()) {
        noFullUrlEnd(); // as for every engine: no message
        return EngineEnd::EndedEarly;
    }
    results_.joinedDescription = descriptionOrDefault(site.joinedDescription());
    const std::shared_ptr<const Settings> now = s_.settings();
    const std::string endpoint = indexNowEndpoint(engine, definition, now->endpoints);
    SubmissionRequest request;
    request.homeUrl = definition.readString("SITE", "URL");
    request.method = "POST";
    request.actionUrl = endpoint;

    // An engine that cannot send ends as failed with what to do, and the other engines of
    // the run (the Major Engines choice holds the global one) go on.
    const auto endUnsent = [&](const std::string& text) {
        if (c.cancelRequested()) {
            cancelledDisplay();
            return EngineEnd::Cancelled;
        }
        setLamp(LampColour::Green);
        if (recordOutcome(text, request, c.skipRequested(), c.timedOut()))
            return EngineEnd::Cancelled;
        if (c.cancelRequested()) {
            cancelledDisplay();
            return EngineEnd::Cancelled;
        }
        return EngineEnd::Next;
    };
    // A site without a valid key sends nothing.
    std::optional<std::string> keyProblem;
    if (site.indexNowKey.empty())
        keyProblem = missingKeyMessage(site.fullUrl, indexNow_.choiceNames);
    else
        keyProblem = indexNowKeyProblem(site.indexNowKey);
    // A key location stored before its rule (or written into a profile by hand) is checked
    // here too: one that cannot serve the site would only earn a 422, and one that is not
    // UTF-8 would break the request's JSON.
    if (!keyProblem)
        keyProblem = keyLocationProblem(site.fullUrl, site.indexNowKeyLocation);
    if (keyProblem)
        return endUnsent(*keyProblem);

    std::string sitemapProblem;
    const IndexNowInputs* inputs = indexNowInputsOfSite(*now, sitemapProblem);
    if (inputs == nullptr)
        return endUnsent(sitemapProblem);

    const std::int64_t period = resendPeriodSeconds(now->indexNowResendHours);
    PostMemory memory(s_.dir);
    IndexNowSelection selection =
        selectIndexNowUrls(*inputs, site.fullUrl, endpoint, memory, std::time(nullptr), period,
                           site.indexNowKeyLocation);

    // The sitemap URLs that cannot be posted as written are listed, so the sitemap can be
    // mended.
    if (const auto lines = faultyUrlLines(selection, engine); !lines.empty())
        s_.errorLog.appendEntry(lines);

    if (c.cancelRequested()) {
        cancelledDisplay();
        return EngineEnd::Cancelled;
    }
    if (selection.urls.empty()) {
        recordNothingToSend(nothingToSendReason(selection, period, inputs->choiceNames));
        if (c.cancelRequested()) {
            cancelledDisplay();
            return EngineEnd::Cancelled;
        }
        return EngineEnd::Next;
    }

    const IndexNowPosting posting =
        postIndexNowBatches(request, endpoint, selection, memory, timer, *now);
    const std::optional<std::string>& failure = posting.failure;
    const std::size_t posted = posting.posted;
    const bool validationPending = posting.validationPending;

    bool cancelled = false;
    if (failure) {
        if (posted > 0)
            outcomeNote_ =
                postedNote(selection, posted, validationPending, period) + " before the failure";
        cancelled =
            recordOutcome(classifyIndexNowFailure(*failure, site.indexNowKeyLocation).failureText,
                          request, c.skipRequested(), c.timedOut());
    } else {
        outcomeNote_ = postedNote(selection, posted, validationPending, period);
        cancelled = recordOutcome(std::nullopt, request, c.skipRequested(), c.timedOut());
    }
    if (cancelled)
        return EngineEnd::Cancelled;
    if (c.cancelRequested()) {
        cancelledDisplay();
        return EngineEnd::Cancelled;
    }
    return EngineEnd::Next;
}

SubmissionRun::IndexNowPosting
SubmissionRun::postIndexNowBatches(SubmissionRequest& request, const std::string& endpoint,
                                   const IndexNowSelection& selection, PostMemory& memory,
                                   RequestTimer& timer, const Settings& now) {
    RunControl& c = *s_.control;
    const SiteRecord& site = site_;
    IndexNowPosting posting;
    for (const IndexNowBatch& batch : makeIndexNowBatches(selection.urls)) {
        setIndexNowBatchRequest(request, endpoint, batch, site.indexNowKey,
                                site.indexNowKeyLocation);
        posting.failure = send(request, timer, now);
        if (posting.failure && statusOfFailure(*posting.failure) == 429 && !c.skipRequested())
            posting.failure = sendAfterRetryWait(request, timer, now, std::move(posting.failure));
        if (posting.failure || c.skipRequested())
            break;
        posting.validationPending = posting.validationPending || lastStatus_ == 202;
        posting.posted += batch.urls.size();
        memory.record(endpoint, batch.urls, std::time(nullptr));
    }
    return posting;
}

std::optional<std::string> SubmissionRun::sendAfterRetryWait(const SubmissionRequest& request,
                                                             RequestTimer& timer,
                                                             const Settings& now,
                                                             std::optional<std::string> failure) {
    RunControl& c = *s_.control;
    // A short Retry-After (seconds, or a date soon enough) is waited for (Skip and Cancel
    // end the wait), then the request is made once more.
    const auto wait = retryAfterWait(retryAfter_, std::time(nullptr));
    if (!wait || *wait > kLongestRetryWaitSeconds)
        return failure;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(*wait);
    while (std::chrono::steady_clock::now() < until && !c.skipRequested())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (c.skipRequested())
        return failure;
    return send(request, timer, now);
}

const IndexNowInputs* SubmissionRun::indexNowInputsOfSite(const Settings& now,
                                                          std::string& problem) {
    // The run's own sitemap, or else the one the site's record names.
    const bool runSitemap = !indexNow_.sitemapSource.empty();
    const std::string& source = runSitemap ? indexNow_.sitemapSource : site_.indexNowSitemap;
    if (indexNow_.sitemap || (!runSitemap && !indexNow_.siteSitemaps) || source.empty())
        return &indexNow_;
    if (!siteSitemap_ || siteSitemap_->source != source) {
        RunControl& c = *s_.control;
        s_.observer->currentEngine(currentEngine_);
        setStatus("Reading Sitemap", true);
        const HttpRequest base = webRequestBase(now);
        SiteSitemap read{source, indexNow_, {}};
        try {
            // Through the run's client: Skip and Cancel end a fetch as they end a post.
            read.inputs.sitemap = readSitemap(source, httpSitemapFetch(base, &client_));
            s_.observer->sitemapRead(source, read.inputs.sitemap->size());
        } catch (const SitemapError& e) {
            problem = e.what();
            // A read that Skip or Cancel ended is not kept: the next engine reads again.
            if (c.skipRequested() || c.cancelRequested())
                return nullptr;
            read.problem = problem;
            s_.observer->showMessage(problem);
        }
        siteSitemap_ = std::move(read);
    }
    if (!siteSitemap_->problem.empty()) {
        problem = siteSitemap_->problem;
        return nullptr;
    }
    siteSitemap_->inputs.all = indexNow_.all || (!runSitemap && site_.indexNowAllUrls);
    return &siteSitemap_->inputs;
}

void SubmissionRun::recordNothingToSend(const std::string& reason) {
    const std::string& engine = currentEngine_;
    s_.errorLog.appendEntry({"IndexNow Not Sent: " + engine, reason});
    s_.observer->engineOutcome({currentSite_, engine, Outcome::Skipped, "", reason});
    waitWhilePaused();
    setStatus("Site Skipped", true);
    setLamp(LampColour::Red);
    addResult(false, "Skipped: " + engine, true);
}

} // namespace veltrop

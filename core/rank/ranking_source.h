// The live ranking sources: search services that answer in JSON, each described by a
// definition file, and the walk through their result pages that finds where a site stands.
#pragma once

#include "core/reports/keyring.h"
#include "core/submit/http_client.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrop {

class AppDir;
struct Settings;

// A ranking source's definition file ends so; the shipped ones lie in data/, where the
// user's own go beside them.
inline constexpr std::string_view kRankingSourceExtension = ".vrs";

// Where in an answer the result URLs are: the array of results (a JSON pointer) and,
// within each result, its URL (a JSON pointer relative to the result).
struct ResultPath {
    std::string array; // "/web/results"
    std::string url;   // "/url"
};

// The RESULTS value of a definition: either the short form "web.results[].url" (names
// separated by ".", the array marked by "[]") or two JSON pointers separated by a blank,
// "/web/results /url". Nothing when it is neither.
std::optional<ResultPath> parseResultPath(std::string_view text);

struct RankingSource {
    std::string name;
    // The request's URL; {phrase} becomes the key phrase, encoded for a query, {page} the
    // page's number and {instance} the source's instance address (a setting, without a
    // trailing "/").
    std::string url;
    std::string method = "GET";
    int firstPage = 1; // {page} of the first page
    int pageSize = 10; // results a page holds
    ResultPath results;
    // Header fields sent with every request (never a secret).
    std::vector<std::pair<std::string, std::string>> headers;
    // The header that carries the source's API key (the keyring's, or the setting
    // RankSource.<name>.Key); empty: the source takes no key.
    std::string keyHeader;
    // What the failure text adds when the source answers 401 or 403, and 403 alone.
    std::string unauthorizedHint;
    std::string forbiddenHint;
    std::string file; // the definition file it was read from

    bool needsInstance() const { return url.find("{instance}") != std::string::npos; }
};

// A definition file's text: an INI file with the section [SOURCE] (NAME, URL, METHOD,
// FIRSTPAGE, PAGESIZE, RESULTS, KEYHEADER, UNAUTHORIZED, FORBIDDEN) and an optional
// [HEADERS] (one header field a line). NAME defaults to fallbackName. Throws
// std::invalid_argument naming what is missing or wrong.
RankingSource parseRankingSource(const std::string& text, const std::string& fallbackName);

// Every definition in the data folder, sorted by name; a file that cannot be read or
// parsed is left out and its reason added to problems.
std::vector<RankingSource> loadRankingSources(const AppDir& dir,
                                              std::vector<std::string>* problems = nullptr);
// The one of that name (letter case does not matter), or nothing.
const RankingSource* findRankingSource(const std::vector<RankingSource>& sources,
                                       std::string_view name);

// The keyring item that keeps the API key of the named source.
KeyringItem rankingKeyItem(std::string_view source);
// The source's API key: the keyring's, otherwise the setting RankSource.<name>.Key.
std::optional<std::string> rankingSourceKey(const RankingSource& source, const Settings& settings);

// How a result counts as the site.
enum class SiteMatch {
    // The result's host is the site's host; "www." in front of either does not matter,
    // any other subdomain does.
    Host,
    // As Host, and the result's path starts with the site's path.
    Prefix,
};

// Whether a result URL is the site's. The site may be typed without its scheme
// ("www.example.com/shop"); hosts compare in lower case without port or trailing dot.
bool resultIsSite(std::string_view resultUrl, std::string_view site, SiteMatch match);
// The same with the site's host and path taken apart once, for many results.
class SiteMatcher {
public:
    SiteMatcher(std::string_view site, SiteMatch match);
    bool operator()(std::string_view resultUrl) const;

private:
    std::string host_;
    std::string path_;
    SiteMatch match_;
};

// The result URLs of one answer, in order, appended to urls. A result whose URL is
// missing or not a text keeps its place with an empty URL. Throws std::invalid_argument
// when the body is not JSON or has no array at the path.
void resultUrls(const RankingSource& source, std::string_view body, std::vector<std::string>& urls);

// One request of the walk and its answer, whatever its status.
struct SourceRequest {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
};
struct SourceAnswer {
    int status = 0;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};
class SourceFetcher {
public:
    virtual ~SourceFetcher() = default;
    // Throws HttpError when no answer came (network, time-out, cancel).
    virtual SourceAnswer fetch(const SourceRequest& request, CancelSignal& cancel) = 0;
};

// Through the program's HTTP client with the settings' proxy and request time-out.
class HttpSourceFetcher : public SourceFetcher {
public:
    explicit HttpSourceFetcher(const Settings& settings);
    SourceAnswer fetch(const SourceRequest& request, CancelSignal& cancel) override;

private:
    HttpRequest base_;
    HttpClient client_;
};

struct LiveRankQuery {
    std::string site;
    std::string phrase;
    int depth = 50; // results looked through, at least 1
    SiteMatch match = SiteMatch::Host;
    int pauseMs = 1000;        // between two requests
    int longestWaitMs = 10000; // a rate limit's wait beyond this fails the check
    std::string instance;      // {instance}
    std::string key;           // the API key, when the source takes one
};

struct LiveRank {
    enum class Outcome { Found, NotFound, Failed };
    Outcome outcome = Outcome::NotFound;
    int position = 0;    // Found: counted across pages from 1
    std::string url;     // Found: the result that is the site
    std::string failure; // Failed: what went wrong, for the user
    int pages = 0;       // pages fetched
    int results = 0;     // results looked through
};

// Walks the source's pages one at a time until the site is found, the depth is reached or
// a page has no results. A page that fails (no answer, a status other than 2xx, an answer
// that is not JSON or lacks the results) fails the whole check; a rate limit (429 or 503)
// whose wait (Retry-After, or the first value of X-RateLimit-Reset) is at most
// longestWaitMs is waited for, then the page asked again, at most three times. Cancelling
// ends the check as a failure.
LiveRank rankOnSource(const RankingSource& source, const LiveRankQuery& query,
                      SourceFetcher& fetcher, CancelSignal& cancel);

} // namespace veltrop

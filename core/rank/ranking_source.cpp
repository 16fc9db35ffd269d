/*
 * Reads ranking source definitions from INI files in the data folder and uses them to find a
 * site's position in a live search service's JSON results. loadRankingSources parses each file
 * with parseRankingSource, which turns its RESULTS value into two JSON pointers through
 * parseResultPath. rankOnSource then fills the URL template for each page and fetches it through a
 * SourceFetcher via fetchPage, which handles pauses, cancels and rate limits. It walks the result
 * URLs with a SiteMatcher until the site matches, the results run out or the depth is reached. API
 * keys come from the keyring before the settings.
 */
#include "core/rank/ranking_source.h"

#include "core/base/app_dir.h"
#include "core/base/file_limits.h"
#include "core/base/files.h"
#include "core/base/ini_file.h"
#include "core/base/settings.h"
#include "core/base/text.h"
#include "core/indexnow/indexnow.h"
#include "core/submit/form_encoding.h"
#include "core/submit/web_fetch.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <dirent.h>
#include <stdexcept>
#include <thread>

namespace veltrop {

namespace {

// The SOURCE section holds the source's keys; each entry of the HEADERS section becomes a request
// header.
constexpr std::string_view kSourceSection = "SOURCE";
constexpr std::string_view kHeaderSection = "HEADERS";
// The most bytes one answer may have.
constexpr std::uint64_t kAnswerLimit = std::uint64_t{8} * 1024 * 1024;
// How often a rate-limited page is asked again.
constexpr int kRateLimitRetries = 3;

// The name as a JSON pointer's reference token: "~" as "~0", "/" as "~1".
std::string pointerToken(std::string_view name) {
    // Escaping character by character means a "~" written for "/" is never escaped again: "a/b~c"
    // becomes "a~1b~0c".
    std::string out;
    for (char c : name) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

// Relies on the json_pointer constructor throwing for malformed text, such as a non-empty text not
// starting with "/" or a "~" not followed by 0 or 1; the empty text, meaning the whole document,
// passes.
bool validPointer(const std::string& text) {
    try {
        (void)nlohmann::json::json_pointer(text);
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// The whole text must be the number: "12" gives 12, while "12 ", "" or a value beyond int give
// nothing; a leading "-" is accepted, so callers check the range themselves.
std::optional<int> wholeNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Field names compare without regard to case and the first match wins; a missing header and an
// empty one both give an empty text.
std::string headerValue(const std::vector<std::pair<std::string, std::string>>& headers,
                        std::string_view name) {
    for (const auto& [field, value] : headers)
        if (iequals(field, name))
            return value;
    return {};
}

// The milliseconds a rate-limited answer asks to wait: Retry-After in seconds or as an HTTP
// date (read as the IndexNow run reads it), otherwise the first value of X-RateLimit-Reset;
// nothing when neither gives a time.
std::optional<long> rateLimitWaitMs(const SourceAnswer& answer) {
    if (const auto seconds =
            retryAfterWait(headerValue(answer.headers, "Retry-After"), std::time(nullptr)))
        return static_cast<long>(*seconds) * 1000;
    std::string value = headerValue(answer.headers, "X-RateLimit-Reset");
    // Only the part before the first comma counts, trimmed of blanks: "30, 60" gives 30 s, that is
    // 30000 ms; an empty or all-blank value gives nothing.
    value = value.substr(0, value.find(','));
    const auto first = value.find_first_not_of(' ');
    const auto last = value.find_last_not_of(' ');
    if (first == std::string::npos)
        return std::nullopt;
    // Negative numbers are refused, as is anything other than digits alone after trimming.
    if (const auto seconds = wholeNumber(std::string_view(value).substr(first, last - first + 1));
        seconds && *seconds >= 0)
        return static_cast<long>(*seconds) * 1000;
    return std::nullopt;
}

// Waits unless cancelled; false when cancelled.
bool pauseUnlessCancelled(long ms, const CancelSignal& cancel) {
    // Sleeps in slices of at most 20 ms so a cancel is noticed within about that time; the cancel
    // is checked before the first slice, so even a zero wait returns false once cancelled.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cancel.cancelled()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            until - now, std::chrono::milliseconds(20)));
    }
    return false;
}

std::string replaceAll(std::string text, std::string_view what, std::string_view with) {
    // Searching again after the inserted text keeps a replacement that itself contains what from
    // being replaced again.
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// The path of a URL (from the first "/" after the host, without query or fragment).
std::string_view urlPath(std::string_view url) {
    const auto scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    const auto slash = rest.find_first_of("/?#");
    if (slash == std::string_view::npos || rest[slash] != '/')
        return "/";
    rest = rest.substr(slash);
    return rest.substr(0, rest.find_first_of("?#"));
}

std::string_view withoutWww(std::string_view host) {
    return host.starts_with("www.") ? host.substr(4) : host;
}

// The host of an http or https URL (a text without "://" read as host and path) in lower
// case, without "www.", port or trailing dot; empty when there is none.
std::string comparedHost(std::string_view url) {
    const bool schemeless = url.find("://") == std::string_view::npos;
    const auto parts = splitUrl(schemeless ? "http://" + std::string(url) : std::string(url));
    if (!parts)
        return {};
    std::string_view host = parts->host;
    while (host.ends_with("."))
        host.remove_suffix(1);
    return std::string(withoutWww(host));
}

} // namespace

// Accepts two spellings. A text starting with "/" is two JSON pointers split at the first blank,
// array then URL, as in "/data/items /link". Otherwise it is a dotted path with one "[]":
// "data.items[].link" gives array "/data/items" and URL "/link", and an empty part before "[]"
// makes the answer itself the array.
std::optional<ResultPath> parseResultPath(std::string_view text) {
    ResultPath path;
    if (text.starts_with("/")) {
        const auto blank = text.find(' ');
        if (blank == std::string_view::npos)
            return std::nullopt;
        path.array = std::string(text.substr(0, blank));
        path.url = std::string(text.substr(blank + 1));
        // The URL pointer must not be empty, so it names a field inside each result rather than
        // the result itself.
        if (!path.url.starts_with("/") || !validPointer(path.array) || !validPointer(path.url))
            return std::nullopt;
        return path;
    }
    const auto marker = text.find("[]");
    // A second "[]" is refused, since only one level of results is walked.
    if (marker == std::string_view::npos || text.find("[]", marker + 2) != std::string_view::npos)
        return std::nullopt;
    // Turns "a.b" into "/a/b", escaping each name; an empty name, as in "a..b" or with a trailing
    // dot, makes the whole path invalid.
    const auto pointer = [](std::string_view names, std::string& out) {
        if (names.empty())
            return true;
        std::size_t from = 0;
        for (;;) {
            const auto dot = names.find('.', from);
            const auto name = names.substr(from, dot - from);
            if (name.empty())
                return false;
            out += "/" + pointerToken(name);
            if (dot == std::string_view::npos)
                return true;
            from = dot + 1;
        }
    };
    const std::string_view before = text.substr(0, marker);
    std::string_view after = text.substr(marker + 2);
    // The field after "[]" must follow a dot and be non-empty: "items[]" and "items[]link" are
    // both refused.
    if (!after.starts_with("."))
        return std::nullopt;
    after.remove_prefix(1);
    if (after.empty() || !pointer(before, path.array) || !pointer(after, path.url))
        return std::nullopt;
    return path;
}

RankingSource parseRankingSource(const std::string& text, const std::string& fallbackName) {
    // Every refusal throws std::invalid_argument with a text beginning "it" or "its", which
    // loadRankingSources appends to the file's path in its problem line.
    const IniFile ini = IniFile::fromText(text);
    if (!ini.sectionExists(kSourceSection))
        throw std::invalid_argument("it has no [SOURCE] section");
    RankingSource source;
    // NAME falls back to the file name without its extension; METHOD defaults to GET, which is
    // also the only method accepted below.
    source.name = ini.readString(kSourceSection, "NAME", fallbackName);
    source.url = ini.readString(kSourceSection, "URL");
    source.method = ini.readString(kSourceSection, "METHOD", "GET");
    if (source.url.empty())
        throw std::invalid_argument("it names no URL");
    // A URL may start with {instance} instead of a scheme, for sources whose address the user
    // sets; it must contain {phrase} so the query reaches the request.
    if (!source.url.starts_with("http://") && !source.url.starts_with("https://") &&
        !source.url.starts_with("{instance}"))
        throw std::invalid_argument("its URL is neither http nor https: " + source.url);
    if (source.url.find("{phrase}") == std::string::npos)
        throw std::invalid_argument("its URL has no {phrase}");
    if (source.method != "GET")
        throw std::invalid_argument("its METHOD is not GET: " + source.method);
    // An absent or empty key gives the fallback; anything else must be a whole number of at least
    // least, so FIRSTPAGE may be 0 while PAGESIZE must be 1 or more.
    const auto number = [&](std::string_view key, int fallback, int least) {
        const std::string value = ini.readString(kSourceSection, key);
        if (value.empty())
            return fallback;
        const auto n = wholeNumber(value);
        if (!n || *n < least)
            throw std::invalid_argument("its " + std::string(key) +
                                        " is not a whole number of at least " +
                                        std::to_string(least) + ": " + value);
        return *n;
    };
    source.firstPage = number("FIRSTPAGE", 1, 0);
    source.pageSize = number("PAGESIZE", 10, 1);
    const std::string results = ini.readString(kSourceSection, "RESULTS");
    const auto path = parseResultPath(results);
    if (!path)
        throw std::invalid_argument("its RESULTS is not a path to the result URLs: '" + results +
                                    "'");
    source.results = *path;
    for (const auto& [name, value] : ini.sectionViews(kHeaderSection))
        source.headers.emplace_back(std::string(name), std::string(value));
    source.keyHeader = ini.readString(kSourceSection, "KEYHEADER");
    source.unauthorizedHint = ini.readString(kSourceSection, "UNAUTHORIZED");
    source.forbiddenHint = ini.readString(kSourceSection, "FORBIDDEN");
    return source;
}

std::vector<RankingSource> loadRankingSources(const AppDir& dir,
                                              std::vector<std::string>* problems) {
    std::vector<RankingSource> sources;
    const std::string folder = dir.path(layout::kDataDir);
    DIR* d = ::opendir(folder.c_str());
    // A folder that cannot be opened gives no sources and no problem line.
    if (d == nullptr)
        return sources;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        // A file named by the extension alone is skipped, since it would leave an empty fallback
        // name.
        if (name.size() > kRankingSourceExtension.size() && name.ends_with(kRankingSourceExtension))
            names.push_back(name);
    }
    ::closedir(d);
    // Sorting the file names makes clashes deterministic: when two files give the same name,
    // without regard to case, the alphabetically first file is kept and the later one reported.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        try {
            RankingSource source =
                parseRankingSource(readFile(path, limits::kDataFileBytes),
                                   name.substr(0, name.size() - kRankingSourceExtension.size()));
            source.file = path;
            if (findRankingSource(sources, source.name) != nullptr)
                throw std::invalid_argument("another definition has the name " + source.name);
            sources.push_back(std::move(source));
        } catch (const std::exception& e) {
            // Any std::exception from reading or parsing lands here and drops only that file;
            // without a problems list it is dropped silently.
            if (problems != nullptr)
                problems->push_back("The ranking source " + path + " is left out: " + e.what());
        }
    }
    // The final order is by source name without regard to case, independent of the file names.
    std::sort(sources.begin(), sources.end(), [](const RankingSource& a, const RankingSource& b) {
        return icompare(a.name, b.name) < 0;
    });
    return sources;
}

// Matches without regard to case and returns the first hit; the pointer points into sources, so it
// is invalidated when that vector reallocates or is destroyed.
const RankingSource* findRankingSource(const std::vector<RankingSource>& sources,
                                       std::string_view name) {
    for (const auto& source : sources)
        if (iequals(source.name, name))
            return &source;
    return nullptr;
}

KeyringItem rankingKeyItem(std::string_view source) {
    // The source attribute is lower-cased so a key stored under one spelling of the name is found
    // under any other.
    return {"org.norvane.Veltrop.RankingSource", {{"source", asciiLower(source)}}};
}

std::optional<std::string> rankingSourceKey(const RankingSource& source, const Settings& settings) {
    // The keyring wins over the RankSource.<name>.Key setting, and an empty setting counts as no
    // key.
    if (auto stored = keyringSecret(rankingKeyItem(source.name)))
        return stored;
    std::string value = settings.rankSourceValue(source.name, "Key");
    if (value.empty())
        return std::nullopt;
    return value;
}

// Host and path of the site are reduced once here, so matching many result URLs only repeats the
// work on each result.
SiteMatcher::SiteMatcher(std::string_view site, SiteMatch match)
    : host_(comparedHost(site)), path_(urlPath(site)), match_(match) {}

bool SiteMatcher::operator()(std::string_view resultUrl) const {
    if (host_.empty() || comparedHost(resultUrl) != host_)
        return false;
    return match_ == SiteMatch::Host || urlPath(resultUrl).starts_with(path_);
}

bool resultIsSite(std::string_view resultUrl, std::string_view site, SiteMatch match) {
    return SiteMatcher(site, match)(resultUrl);
}

void resultUrls(const RankingSource& source, std::string_view body,
                std::vector<std::string>& urls) {
    // Parsing with exceptions off yields a discarded value for malformed JSON instead of throwing.
    const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (answer.is_discarded())
        throw std::invalid_argument("the answer is not JSON");
    const nlohmann::json::json_pointer arrayAt(source.results.array);
    const nlohmann::json::json_pointer urlAt(source.results.url);
    if (!answer.contains(arrayAt) || !answer.at(arrayAt).is_array())
        throw std::invalid_argument("the answer has no results at " + source.results.array);
    // Every array element adds exactly one entry, an empty text when it is not an object or its
    // URL field is missing or not a string, so results without a usable URL still take a position.
    // Entries are appended, so the caller clears urls between pages.
    for (const auto& result : answer.at(arrayAt)) {
        const nlohmann::json* url =
            result.is_object() && result.contains(urlAt) ? &result.at(urlAt) : nullptr;
        urls.push_back(url != nullptr && url->is_string() ? url->get<std::string>()
                                                          : std::string());
    }
}

HttpSourceFetcher::HttpSourceFetcher(const Settings& settings) : base_(webRequestBase(settings)) {}

SourceAnswer HttpSourceFetcher::fetch(const SourceRequest& request, CancelSignal& cancel) {
    // Starts from the request base built from the settings, then sets method, URL and headers; the
    // assignment replaces the base's header list rather than adding to it.
    HttpRequest http = base_;
    http.method = request.method;
    http.url = request.url;
    http.headers = request.headers;
    http.maxKeptBytes = kAnswerLimit;
    http.maxBodyBytes = kAnswerLimit;
    http.decodeBody = true;
    http.cancel = &cancel;
    SourceAnswer answer;
    HttpEvents events;
    // The header and body of an answer whose status is not 2xx only reach the events.
    events.header = [&answer](const std::string& field, const std::string& value) {
        answer.headers.emplace_back(field, value);
    };
    events.transfer = [&answer](std::uint64_t, std::string_view piece) {
        // A piece that would take the body past the limit is not appended.
        if (answer.body.size() + piece.size() <= kAnswerLimit)
            answer.body.append(piece);
    };
    try {
        const HttpResponse response = client_.perform(http, events);
        answer.status = response.status;
        answer.reason = response.reason;
    } catch (const HttpError& e) {
        // Only the failure that reports a non-2xx status becomes an answer; its description is
        // read as "status reason", so "429 Too Many Requests" gives status 429 and reason "Too
        // Many Requests", and a text not starting with digits gives status 0. Any other HTTP error
        // propagates to fetchPage.
        if (e.code() != kHttpStatusFailure)
            throw;
        const std::string& text = e.description();
        answer.status = wholeNumber(std::string_view(text).substr(0, text.find(' '))).value_or(0);
        answer.reason =
            text.find(' ') == std::string::npos ? std::string() : text.substr(text.find(' ') + 1);
    }
    return answer;
}

namespace {

// One page's answer, or why there is none.
struct PageFetch {
    // fetchPage sets either answer or failure, never both.
    std::optional<SourceAnswer> answer;
    std::string failure;
};

// Asks for one page after the pause in wait, and again while the source rate-limits it
// for a wait within the query's longest; wait is then the pause before the next request.
PageFetch fetchPage(const RankingSource& source, const SourceRequest& request,
                    const LiveRankQuery& query, SourceFetcher& fetcher, CancelSignal& cancel,
                    const std::string& pageName, long& wait) {
    // At most kRateLimitRetries requests go out per page: with 3, a third 429 or 503 ends the page
    // even when the wait asked is short.
    for (int attempt = 0;; ++attempt) {
        // rankOnSource passes 0 before the first page, so there only a cancel can stop the request
        // here.
        if (!pauseUnlessCancelled(wait, cancel))
            return {std::nullopt, "Cancelled."};
        SourceAnswer answer;
        try {
            answer = fetcher.fetch(request, cancel);
        } catch (const HttpError& e) {
            if (cancel.cancelled())
                return {std::nullopt, "Cancelled."};
            return {std::nullopt,
                    source.name + " did not answer for " + pageName + ": " + e.what()};
        }
        // Any answer restores the query's usual pause; a rate-limit wait set below lengthens only
        // the retry.
        wait = query.pauseMs;
        // Other statuses, 401 and 403 included, are returned as answers for rankOnSource to judge.
        if (answer.status != 429 && answer.status != 503)
            return {std::move(answer), {}};
        const auto asked = rateLimitWaitMs(answer);
        const std::string limited = source.name + " answered " + pageName + " with " +
                                    std::to_string(answer.status) + " " + answer.reason;
        if (!asked)
            return {std::nullopt, limited + ", naming no time to wait."};
        // The seconds shown are truncated to whole seconds: an asked wait of 1500 ms reads "1 s".
        if (*asked > query.longestWaitMs || attempt + 1 >= kRateLimitRetries)
            return {std::nullopt,
                    limited + ": it asks to wait " + std::to_string(*asked / 1000) + " s" +
                        (attempt + 1 >= kRateLimitRetries ? ", once more" : "") + "."};
        // The retry waits at least the usual pause even when the source asks for less.
        wait = std::max<long>(*asked, query.pauseMs);
    }
}

} // namespace

LiveRank rankOnSource(const RankingSource& source, const LiveRankQuery& query,
                      SourceFetcher& fetcher, CancelSignal& cancel) {
    LiveRank rank;
    // Failing clears position and URL but keeps pages and results, so a failure still tells how
    // far the walk got; the lambda returns a copy of rank.
    const auto fail = [&rank](std::string text) {
        rank.outcome = LiveRank::Outcome::Failed;
        rank.position = 0;
        rank.url.clear();
        rank.failure = std::move(text);
        return rank;
    };
    // Missing settings fail before any request is sent.
    if (source.needsInstance() && query.instance.empty())
        return fail("No instance address is set for " + source.name + ": set RankSource." +
                    source.name + ".Instance to its address.");
    if (!source.keyHeader.empty() && query.key.empty())
        return fail("No API key is stored for " + source.name +
                    ": store it (veltrop-cli rank key --source \"" + source.name +
                    "\") or set RankSource." + source.name + ".Key.");
    std::string instance = query.instance;
    // Trailing slashes are dropped so a template such as "{instance}/search?q={phrase}" does not
    // get a double slash.
    while (instance.ends_with("/"))
        instance.pop_back();
    SourceRequest request;
    request.method = source.method;
    request.headers = source.headers;
    if (!source.keyHeader.empty())
        request.headers.emplace_back(source.keyHeader, query.key);
    const std::string phrase = formEncode(query.phrase);
    // A depth of zero or less is treated as 1, so at least the first result is checked.
    const int depth = std::max(query.depth, 1);
    const SiteMatcher isSite(query.site, query.match);
    std::vector<std::string> urls;
    long wait = 0; // before the next request
    // Results are counted across pages until the site matches, a page is empty or depth results
    // are counted. The page number sent is firstPage plus the index: with FIRSTPAGE 0 the pages
    // asked are 0, 1, 2, with the default 1 they are 1, 2, 3, while pageName counts from 1 for
    // messages either way.
    for (int page = 0; rank.results < depth; ++page) {
        request.url = replaceAll(
            replaceAll(replaceAll(source.url, "{instance}", instance), "{phrase}", phrase),
            "{page}", std::to_string(source.firstPage + page));
        const std::string pageName = "page " + std::to_string(page + 1);
        PageFetch fetched = fetchPage(source, request, query, fetcher, cancel, pageName, wait);
        if (!fetched.answer)
            return fail(std::move(fetched.failure));
        const SourceAnswer& answer = *fetched.answer;
        // Every answer fetchPage returns is counted, even one refused just below.
        ++rank.pages;
        const std::string answered = source.name + " answered " + pageName + " with " +
                                     std::to_string(answer.status) + " " + answer.reason;
        if (answer.status == 401 || answer.status == 403) {
            // A 403 uses the forbidden hint when the file has one; otherwise 401 and 403 both use
            // the unauthorized hint, and with no hint the message ends in a period.
            std::string hint = answer.status == 403 && !source.forbiddenHint.empty()
                                   ? source.forbiddenHint
                                   : source.unauthorizedHint;
            return fail(answered + (hint.empty() ? "." : ": " + hint));
        }
        if (answer.status < 200 || answer.status > 299)
            return fail(answered + ".");
        // A successful answer may carry rate-limit headers too; a wait within the longest allowed
        // becomes the pause before the next page, never below the usual pause.
        if (const auto asked = rateLimitWaitMs(answer); asked && *asked <= query.longestWaitMs)
            wait = std::max<long>(*asked, query.pauseMs);
        urls.clear();
        try {
            resultUrls(source, answer.body, urls);
        } catch (const std::invalid_argument& e) {
            return fail("The answer of " + source.name + " to " + pageName +
                        " cannot be read: " + e.what() + ".");
        }
        if (urls.empty())
            break; // the results end before the depth
        // Trace with depth 15 and ten results per page: page 1 counts results 1 to 10, and page 2
        // stops after its fifth, so a site as the 13th result gets position 13 and one as the 17th
        // is not found.
        for (const std::string& url : urls) {
            if (rank.results >= depth)
                break;
            ++rank.results;
            if (isSite(url)) {
                rank.outcome = LiveRank::Outcome::Found;
                rank.position = rank.results;
                rank.url = url;
                return rank;
            }
        }
    }
    // Reached when the results end early or depth results were counted without a match.
    rank.outcome = LiveRank::Outcome::NotFound;
    return rank;
}

} // namespace veltrop

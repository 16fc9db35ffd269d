// IndexNow: telling search engines about new and changed pages. One endpoint receives
// the URLs of a site's host together with the site's key; the engines that take part
// share what one of them receives. The key proves the site's ownership: a text file named
// after the key, holding exactly the key, at the root of the host (or at the key
// location the site names).
//
// An IndexNow engine is an engine whose definition file says [SITE] KIND=IndexNow; its
// [SITE] ACTION is the endpoint, unless the settings name one for the engine.
#pragma once

#include "core/base/engine_names.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class IniFile;
struct Endpoints;

inline constexpr std::string_view kIndexNowKind = "IndexNow";
inline constexpr std::string_view kIndexNowContentType = "application/json; charset=utf-8";
// The most URLs one request carries.
inline constexpr std::size_t kIndexNowBatchLimit = 10000;
// The global endpoint and the engine that ships with it: the first IndexNow engine.
inline constexpr std::string_view kGlobalIndexNowEngine = engine_names::kIndexNowEngines[0].first;
inline constexpr std::string_view kGlobalIndexNowEndpoint =
    engine_names::kIndexNowEngines[0].second;

// Whether a definition file describes an IndexNow engine.
bool isIndexNowDefinition(const IniFile& definition);
// The endpoint of an IndexNow engine: the setting for it when there is one, otherwise
// the definition file's [SITE] ACTION.
std::string indexNowEndpoint(std::string_view engine, const IniFile& definition,
                             const Endpoints& endpoints);

// A key is 8 to 128 of a-z, A-Z, 0-9 and "-".
bool isValidIndexNowKey(std::string_view key);
// "The IndexNow key must be ..." when the key is not valid; nothing when it is.
std::optional<std::string> indexNowKeyProblem(std::string_view key);
// A new random key of 32 hexadecimal digits, from the system's random source.
std::string generateIndexNowKey();

// The parts of an http or https URL the protocol needs.
struct UrlParts {
    std::string scheme;    // "http" or "https", lower-cased
    std::string authority; // host with its port, as written (user information left out)
    std::string host;      // the host without the port, lower-cased
};
// Nothing when the URL is not an absolute http or https URL with a host.
std::optional<UrlParts> splitUrl(std::string_view url);
// The host of such a URL as written (not lower-cased, its port left out); nothing when
// splitUrl gives nothing.
std::optional<std::string_view> urlHost(std::string_view url);

// The scheme and authority of such a URL as written, up to the end of the authority
// ("https://user@Host:8443" of "https://user@Host:8443/a"); empty when splitUrl gives
// nothing.
std::string_view schemeAndAuthority(std::string_view url);
// Whether url begins with that scheme and authority, followed by the end of the authority
// ("/", "?", "#" or the end of url): then it has the same host. False when it is empty.
bool beginsWithAuthority(std::string_view url, std::string_view schemeAndAuthority);
// Where the key file of a site must stand: the key location when given, otherwise
// <scheme>://<host>/<key>.txt of the site's full URL. Nothing when the site's URL has no
// host.
std::optional<std::string> keyFileUrl(std::string_view siteUrl, std::string_view key,
                                      std::string_view keyLocation);
// Why a key location cannot serve the site at siteUrl, or nothing when it can (an empty one
// always can: the key file then stands at the root). It must be an absolute http or https
// URL on the site's own host; http for an https site is fine.
std::optional<std::string> keyLocationProblem(std::string_view siteUrl,
                                              std::string_view keyLocation);
// The folder a key location covers: its path up to and including the last "/" ("/" for
// "https://h/k.txt", "/keys/" for "https://h/keys/k.txt"). A key file proves the site's
// ownership only of the URLs in its folder and below. "/" when it has no path.
std::string_view keyLocationFolder(std::string_view keyLocation);
// Whether url (of the key location's host) lies in that folder or below: its path begins
// with the folder, and holds no "." or ".." segment and no backslash, which browsers
// resolve to another path.
// authorityEnd is where the URL's scheme and authority end when the caller has read it
// already (npos: the URL is read here).
bool inKeyLocationFolder(std::string_view url, std::string_view folder,
                         std::size_t authorityEnd = std::string_view::npos);

// One request to an endpoint: the URLs of one host, at most kIndexNowBatchLimit. The URLs
// are views of the texts the batches were made from.
struct IndexNowBatch {
    std::string host;
    std::vector<std::string_view> urls;
};
// Groups URLs by host (in the order hosts first appear) and cuts each group into requests
// of at most limit URLs. URLs that are not http or https URLs with a host are left out.
std::vector<IndexNowBatch> makeIndexNowBatches(std::span<const std::string_view> urls,
                                               std::size_t limit = kIndexNowBatchLimit);

// A string as a JSON string literal (quotes included).
std::string jsonString(std::string_view text);
// Appends that literal to out.
void appendJsonString(std::string& out, std::string_view text);
// {"host":…,"key":…,"keyLocation":…,"urlList":[…]}; keyLocation only when not empty.
std::string indexNowJson(const IndexNowBatch& batch, std::string_view key,
                         std::string_view keyLocation);

// What an endpoint's answer means.
struct IndexNowAnswer {
    bool posted = false;
    std::string note;        // posted: "key validation pending" for 202
    std::string failureText; // not posted: what went wrong and what to do
};
// The answer of a request that returned with status (2xx).
IndexNowAnswer classifyIndexNowStatus(int status);
// The answer of a request that failed with the client's failure text; a status answer
// ("151: 403 Forbidden") is explained by the protocol's meaning of the status. A 422
// answer names the key location when the site has one.
IndexNowAnswer classifyIndexNowFailure(std::string_view failureText,
                                       std::string_view keyLocation = {});
// The status inside a client's failure text for a status answer ("151: 429 …"), or 0.
int statusOfFailure(std::string_view failureText);
// The seconds a Retry-After value asks to wait at now (seconds since 1970): its number of
// seconds, or the time until its HTTP date (0 for a date already past); nothing for
// anything else.
std::optional<std::int64_t> retryAfterWait(std::string_view value, std::int64_t now);
// The longest Retry-After the run waits for before trying once more.
inline constexpr int kLongestRetryWaitSeconds = 30;

} // namespace veltrop

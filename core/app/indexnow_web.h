// The IndexNow pieces that reach the web: checking that a site serves its key file, and
// fetching sitemaps, through the program's HTTP client.
#pragma once

#include "core/indexnow/sitemap.h"
#include "core/submit/http_client.h"

#include <string>
#include <string_view>

namespace veltrop {

struct Settings;

// A request through the proxy of the settings, as the run sends its requests.
HttpRequest webRequestBase(const Settings& settings);

// The body of a GET of url, at most maxBytes of it (HttpResponse::truncated tells when
// there was more); proxy, user agent and trusted certificates come from base. Throws
// HttpError.
HttpResponse fetchUrl(const HttpRequest& base, const std::string& url, std::size_t maxBytes);

struct KeyCheck {
    bool holdsKey = false;
    std::string url;     // where the key file was looked for
    std::string message; // what the check found, and what to do when it failed
};
// "Check key": fetches the key file (the key location, or <scheme>://<host>/<key>.txt of
// the site's URL) and tells whether it holds exactly the key (one line end after it
// allowed). The key must be valid; a failure of the request is a finding, not an error.
KeyCheck checkIndexNowKey(std::string_view siteUrl, std::string_view key,
                          std::string_view keyLocation, const HttpRequest& base);

// Fetches sitemaps through the program's HTTP client with the proxy, user agent and
// trusted certificates of base; a failed request becomes a SitemapError naming the URL.
SitemapFetch httpSitemapFetch(const HttpRequest& base);

} // namespace veltrop

// Fetching a document from the web through the program's HTTP client, with the proxy of
// the settings: a site's IndexNow key file, and sitemaps (from the command line before a
// run, and from the run's own thread in the desktop program).
#pragma once

#include "core/indexnow/sitemap.h"
#include "core/submit/http_client.h"

#include <cstddef>
#include <string>

namespace veltrop {

struct Settings;

// A request through the proxy of the settings, trusting the certificates they name, as the
// run sends its requests, that ends once the server has sent nothing for the settings'
// request time-out.
HttpRequest webRequestBase(const Settings& settings);

// The body of a GET of url, of at most maxBytes: a larger one ends the request as soon as
// it is announced or its bytes pass the limit (HttpError 63, naming the limit). A body sent gzip-
// or deflate-encoded is decoded, and the limit counts the decoded bytes. Up to 5 redirections
// within the site are followed (the same host or its www. variant, never from https to http);
// one elsewhere, or one more, throws HttpError 151 naming where it pointed. Proxy, user agent
// and trusted certificates come from base. With a client, the request goes through it, so whatever
// ends that client's requests (a run's Cancel and Skip) ends this one too; without, through a
// client of its own. Throws HttpError.
HttpResponse fetchUrl(const HttpRequest& base, const std::string& url, std::size_t maxBytes,
                      HttpClient* client = nullptr);

// Fetches sitemaps as fetchUrl does (client as there: it must outlive the fetch); a failed
// request becomes a SitemapError naming the URL.
SitemapFetch httpSitemapFetch(const HttpRequest& base, HttpClient* client = nullptr);

} // namespace veltrop

#include "core/submit/web_fetch.h"

#include "core/base/settings.h"

namespace veltrop {

HttpRequest webRequestBase(const Settings& settings) {
    HttpRequest base;
    base.proxyServer = settings.proxyServer;
    base.proxyPort = settings.proxyPortNumber();
    return base;
}

HttpResponse fetchUrl(const HttpRequest& base, const std::string& url, std::size_t maxBytes,
                      HttpClient* client) {
    HttpRequest request = base;
    request.method = "GET";
    request.url = url;
    request.body.clear();
    request.localFile.clear();
    request.maxKeptBytes = maxBytes;
    if (client != nullptr)
        return client->perform(request);
    HttpClient own;
    return own.perform(request);
}

SitemapFetch httpSitemapFetch(const HttpRequest& base, HttpClient* client) {
    return [base, client](const std::string& url, std::size_t maxBytes) {
        try {
            HttpResponse response = fetchUrl(base, url, maxBytes + 1, client);
            return std::move(response.body);
        } catch (const HttpError& e) {
            throw SitemapError("The sitemap " + url + " could not be fetched: " + e.what());
        }
    };
}

} // namespace veltrop

#include "core/submit/web_fetch.h"

#include "core/base/files.h"
#include "core/base/settings.h"
#include "core/base/text.h"

#include <algorithm>
#include <cstdint>

namespace veltrop {

HttpRequest webRequestBase(const Settings& settings) {
    HttpRequest base;
    base.proxyServer = settings.proxyServer;
    base.proxyPort = settings.proxyPortNumber();
    // A download may take longer than a post, but a server that sends nothing for the
    // request time-out ends it. A time-out that is not a number sets no limit here (a run
    // refuses to start with it).
    try {
        base.idleTimeoutMs = std::max<std::int32_t>(settings.requestTimeOutMs(), 0);
    } catch (const ConvertError&) {
        base.idleTimeoutMs = 0;
    }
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
    request.maxBodyBytes = maxBytes;
    request.decodeBody = true;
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
            if (e.code() == kHttpTooLarge)
                throw SitemapError("The sitemap " + url + " is larger than " + sizeText(maxBytes));
            throw SitemapError("The sitemap " + url + " could not be fetched: " + e.what());
        }
    };
}

} // namespace veltrop

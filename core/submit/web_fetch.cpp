#include "core/submit/web_fetch.h"

#include "core/base/files.h"
#include "core/base/settings.h"
#include "core/base/text.h"
#include "core/url/web_url.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace veltrop {

HttpRequest webRequestBase(const Settings& settings) {
    HttpRequest base;
    base.proxyServer = settings.proxyServer;
    base.proxyPort = settings.proxyPortNumber();
    base.extraCertificates = settings.webCertificateFiles();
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

namespace {

// The redirections a download follows, one after another.
constexpr int kMaxRedirects = 5;

struct UrlSite {
    std::string scheme; // "http" or "https"
    std::string host;   // lower case, without the port
    std::string origin; // scheme://authority, as written
};

// Read as a browser reads it; nothing for a URL readWebUrl finds a fault in.
std::optional<UrlSite> siteOf(std::string_view url) {
    WebUrl read = readWebUrl(url);
    if (read.fault != UrlFault::None)
        return std::nullopt;
    return UrlSite{std::move(read.scheme), std::move(read.host),
                   std::string(url.substr(0, read.authorityEnd))};
}

// Location resolved against the URL it came from: absolute, scheme-relative or
// host-relative ("/path"); anything else relative to the folder of the URL.
std::string resolveLocation(const std::string& from, const UrlSite& fromSite,
                            const std::string& location) {
    if (location.find("://") != std::string::npos)
        return location;
    if (location.starts_with("//"))
        return fromSite.scheme + ":" + location;
    if (location.starts_with('/'))
        return fromSite.origin + location;
    std::string base = from.substr(0, from.find_first_of("?#"));
    const auto slash = base.rfind('/');
    if (slash == std::string::npos || slash < fromSite.origin.size())
        base = fromSite.origin + "/";
    else
        base.resize(slash + 1);
    return base + location;
}

// The same site: the same host, or its www. variant; never from https back to http.
bool sameSite(const UrlSite& first, const UrlSite& from, const UrlSite& to) {
    if (from.scheme == "https" && to.scheme != "https")
        return false;
    return to.host == first.host || to.host == "www." + first.host ||
           first.host == "www." + to.host;
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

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
    std::optional<HttpClient> own;
    if (client == nullptr)
        client = &own.emplace();
    const std::optional<UrlSite> first = siteOf(url);
    for (int hops = 0;; ++hops) {
        std::string location;
        HttpEvents events;
        events.connected = [&](int, const std::string&) { location.clear(); };
        events.header = [&](const std::string& field, const std::string& value) {
            if (asciiLower(field) == "location")
                location = value;
        };
        try {
            return client->perform(request, events);
        } catch (const HttpError& e) {
            const int status = std::atoi(e.description().c_str());
            if (e.code() != kHttpStatusFailure || !isRedirect(status) || location.empty() || !first)
                throw;
            const std::optional<UrlSite> from = siteOf(request.url);
            const std::string target = resolveLocation(request.url, *from, location);
            const std::optional<UrlSite> to = siteOf(target);
            if (!to || !sameSite(*first, *from, *to))
                throw HttpError(kHttpStatusFailure, e.description() + ", to " + target +
                                                        ": a redirect to another site is not "
                                                        "followed");
            if (hops == kMaxRedirects)
                throw HttpError(kHttpStatusFailure,
                                e.description() + ", to " + target + ": more than " +
                                    std::to_string(kMaxRedirects) + " redirects");
            request.url = target;
        }
    }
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

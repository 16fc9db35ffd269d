/*
 * Decides whether a string is an http or https URL that a browser and libcurl read alike, and
 * takes its scheme, host, port and the positions of its host and authority. readWebUrl first
 * refuses blanks, control bytes and bytes isUtf8 rejects. It then splits the scheme, authority and
 * host by hand and checks the host's characters. Finally libcurl parses the URL and must find the
 * same scheme and host. Each refusal returns a WebUrl carrying only a fault and, for some
 * Unreadable cases, a detail.
 */
#include "core/url/web_url.h"

#include "core/base/text.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace veltrop {

namespace {

struct CurlUrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringFree {
    void operator()(char* s) const { curl_free(s); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlFree>;
using CurlString = std::unique_ptr<char, CurlStringFree>;

// Builds a fresh WebUrl, so a refused URL carries none of the fields filled in before its fault
// was found.
WebUrl faulty(UrlFault fault, std::string detail = {}) {
    WebUrl out;
    out.fault = fault;
    out.detail = std::move(detail);
    return out;
}

// True for every byte up to and including the space, and for 0x7f.
bool blankOrControl(unsigned char byte) {
    return byte <= ' ' || byte == 0x7f;
}

} // namespace

bool isUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // The lead byte fixes the sequence length and the allowed range of the second byte, and
        // every later byte must be a plain continuation byte. E0 80 80 is refused because after E0
        // the second byte must be at least A0, and ED A0 80 because after ED it must be at most
        // 9F. Leads C0, C1, F5 and above, and stray continuation bytes, reach the else branch.
        std::size_t length;
        unsigned char low = 0x80; // the range of the second byte
        unsigned char high = 0xbf;
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            if (c == 0xe0)
                low = 0xa0; // overlong
            else if (c == 0xed)
                high = 0x9f; // surrogates
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            if (c == 0xf0)
                low = 0x90; // overlong
            else if (c == 0xf4)
                high = 0x8f; // above U+10FFFF
        } else {
            return false;
        }
        // The length test comes first, so a sequence cut off by the end is refused before any byte
        // past the end is read.
        if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high)
            return false;
        for (std::size_t i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xbf)
                return false;
        }
        p += length;
    }
    return true;
}

std::string_view urlFaultText(UrlFault fault) {
    switch (fault) {
    case UrlFault::None:
        return {};
    case UrlFault::BlankOrControl:
        return "with a blank or a control character";
    case UrlFault::NotUtf8:
        return "not valid UTF-8";
    case UrlFault::NotFull:
        return "not a full URL";
    case UrlFault::Backslash:
        return "with a backslash before its path, where browsers end the host";
    case UrlFault::Unreadable:
        return "not a valid URL";
    }
    // Reached only for a value outside the named faults.
    return {};
}

WebUrl readWebUrl(std::string_view url) {
    for (const char c : url) {
        if (blankOrControl(static_cast<unsigned char>(c)))
            return faulty(UrlFault::BlankOrControl);
    }
    if (!isUtf8(url))
        return faulty(UrlFault::NotUtf8);

    // The parts as written: the scheme, "://", the authority up to the path, the query or
    // the fragment, and in it the host after any user information and before any port.
    const auto colon = url.find("://");
    if (colon == std::string_view::npos)
        return faulty(UrlFault::NotFull);
    WebUrl out;
    out.scheme = asciiLower(url.substr(0, colon));
    if (out.scheme != "http" && out.scheme != "https")
        return faulty(UrlFault::NotFull);
    const std::size_t authorityBegin = colon + 3;
    out.authorityEnd = url.find_first_of("/?#", authorityBegin);
    if (out.authorityEnd == std::string_view::npos)
        out.authorityEnd = url.size();
    const std::string_view authority =
        url.substr(authorityBegin, out.authorityEnd - authorityBegin);
    if (authority.find('\\') != std::string_view::npos)
        return faulty(UrlFault::Backslash);
    const auto at = authority.rfind('@');
    out.hostBegin = authorityBegin + (at == std::string_view::npos ? 0 : at + 1);
    std::string_view host = url.substr(out.hostBegin, out.authorityEnd - out.hostBegin);
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        host = host.substr(0, close == std::string_view::npos ? host.size() : close + 1);
    } else if (const auto port = host.rfind(':'); port != std::string_view::npos) {
        host = host.substr(0, port);
    }
    out.hostEnd = out.hostBegin + host.size();
    if (host.empty())
        return faulty(UrlFault::NotFull);

    // Letters, digits, "-", "." and "_" (and the bytes of other letters, which the host's
    // IDN form spells in ASCII): a browser refuses a name with "%", "<", "|" and the like,
    // some of which the parser lets through. An IPv6 address in brackets is the parser's.
    if (!host.starts_with('[') && !std::all_of(host.begin(), host.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        }))
        return faulty(UrlFault::Unreadable, "a character no host name holds");

    // The parser's reading must agree.
    const CurlUrl parsed(curl_url());
    // A null here means libcurl could not allocate its handle, so it is reported as bad_alloc.
    if (!parsed)
        throw std::bad_alloc();
    const std::string text(url);
    if (const CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0);
        rc != CURLUE_OK)
        return faulty(UrlFault::Unreadable, curl_url_strerror(rc));
    // Copies one part out of the parser and frees libcurl's string. A part the parser does not
    // give, such as a port that was not written, reads as empty.
    const auto part = [&](CURLUPart which) {
        char* value = nullptr;
        if (curl_url_get(parsed.get(), which, &value, 0) != CURLUE_OK)
            return std::string();
        const CurlString owned(value);
        return std::string(value);
    };
    const std::string scheme = asciiLower(part(CURLUPART_SCHEME));
    const std::string parsedHost = asciiLower(part(CURLUPART_HOST));
    out.host = asciiLower(host);
    // Both sides are lower-cased, so only letter case may differ. Any other difference means
    // libcurl reads a host other than the one checked above.
    if (scheme != out.scheme || parsedHost != out.host)
        return faulty(UrlFault::Unreadable, "the host reads as " +
                                                (parsedHost.empty() ? "nothing" : parsedHost) +
                                                ", not as written");
    // The positions set above are returned only with an accepted URL.
    out.port = part(CURLUPART_PORT);
    return out;
}

} // namespace veltrop

// Sitemaps as a source of URLs to submit: a sitemap (<urlset>) or a sitemap index
// (<sitemapindex>) whose sitemaps are read in turn, each from a URL or a file, plain or
// gzip-compressed. Every document is limited in size, and a malformed one is refused with
// a message that names it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

struct SitemapUrl {
    std::string loc;
    std::optional<std::int64_t> lastmod; // seconds since 1970; nothing when absent or unreadable
    // A lastmod was given but is not a W3C date-time (a time without its zone is not one).
    bool lastmodUnreadable = false;

    bool operator==(const SitemapUrl&) const = default;
};

struct SitemapLimits {
    std::size_t maxBytes =
        std::size_t{50} * 1024 * 1024; // one document, uncompressed (and compressed)
    std::size_t maxUrls = 1000000;     // all documents together
    std::size_t maxSitemaps = 1000;    // sitemaps one index may name
};

// A sitemap that cannot be used; what() is the message for the user.
class SitemapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fetches the bytes of an http or https URL, at most maxBytes + 1 of them (one more tells
// that the document is too large). Throws SitemapError when it cannot.
using SitemapFetch = std::function<std::string(const std::string& url, std::size_t maxBytes)>;

// "1 URL", "2 URLs": n and the noun, in the plural unless n is 1.
std::string countOf(std::size_t n, std::string_view noun);

// Whether the source names a URL (http:// or https://) rather than a file.
bool isUrlSource(std::string_view source);

// The bytes of a gzip stream unpacked; throws SitemapError (naming source) when they are
// not gzip or unpack to more than maxBytes.
std::string gunzip(std::string_view bytes, std::size_t maxBytes, std::string_view source);

// What one document holds: page URLs (a sitemap) or sitemap URLs (an index).
struct SitemapDocument {
    bool isIndex = false;
    std::vector<SitemapUrl> entries;
};
// Parses one document (gzip is recognised by its first bytes). Throws SitemapError.
SitemapDocument parseSitemap(std::string_view bytes, std::string_view source,
                             const SitemapLimits& limits = {});

// Reads the sitemap at source (a URL or a file) and, for an index, every sitemap it names
// (an index inside an index is refused). The URLs in document order, each once.
std::vector<SitemapUrl> readSitemap(const std::string& source, const SitemapFetch& fetch,
                                    const SitemapLimits& limits = {});

} // namespace veltrop

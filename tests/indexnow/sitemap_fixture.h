// Sitemaps for the tests: a <urlset> of entries, bytes gzip-compressed, and a fixture that
// reads sitemaps from its folder and its local site.
#pragma once

#include "core/indexnow/sitemap.h"
#include "core/submit/web_fetch.h"
#include "tests/support/indexnow_peer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include <ostream>

namespace veltrop {

inline void PrintTo(const SitemapUrl& url, std::ostream* out) {
    *out << url.loc << " (lastmod " << (url.lastmod ? std::to_string(*url.lastmod) : "none") << ")";
}

} // namespace veltrop

namespace veltrop::test {

inline std::string gzipped(const std::string& text) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A sitemap whose <url> elements hold the items.
inline std::string urlset(const std::vector<std::string>& items) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (const auto& item : items)
        xml += "  <url>" + item + "</url>\n";
    return xml + "</urlset>\n";
}

class Sitemaps : public ::testing::Test {
protected:
    std::vector<SitemapUrl> read(const std::string& source, SitemapLimits limits = {}) {
        return readSitemap(source, httpSitemapFetch({}), limits);
    }
    // The message a sitemap is refused with; "(no error)" when it is read.
    std::string errorOf(const std::string& source, SitemapLimits limits = {}) {
        try {
            read(source, limits);
        } catch (const SitemapError& e) {
            return e.what();
        }
        return "(no error)";
    }

    TempDir dir;
    IndexNowPeer site;
};

} // namespace veltrop::test

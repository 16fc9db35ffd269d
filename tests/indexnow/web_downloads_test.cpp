// Sitemaps and key files as web servers send them: bodies with a Content-Encoding.
#include "core/app/indexnow_web.h"
#include "core/indexnow/sitemap.h"
#include "core/submit/web_fetch.h"

#include "tests/peers/engine_simulator.h"
#include "tests/support/content_encoding.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

using test::EngineSimulator;

constexpr const char* kKey = "0123456789abcdef";

std::string encodedAnswer(const char* encoding, const std::string& body) {
    return EngineSimulator::rawResponse("200 OK", {{"Content-Encoding", encoding}},
                                        test::contentEncoded(encoding, body));
}

TEST(WebDownloads, EncodedSitemapsAndKeyFilesAreDecoded) {
    const std::string sitemap = "<urlset><url><loc>https://s.example/a</loc></url>"
                                "<url><loc>https://s.example/b</loc></url></urlset>";
    for (const char* encoding : {"gzip", "deflate"}) {
        SCOPED_TRACE(encoding);
        EngineSimulator server;
        server.setRawAnswer("/sitemap.xml", encodedAnswer(encoding, sitemap));
        server.setRawAnswer(std::string("/") + kKey + ".txt",
                            encodedAnswer(encoding, std::string(kKey) + "\n"));
        const HttpRequest base;
        try {
            const auto urls = readSitemap(server.url("/sitemap.xml"), httpSitemapFetch(base));
            EXPECT_EQ(urls, (std::vector<SitemapUrl>{{"https://s.example/a", std::nullopt},
                                                     {"https://s.example/b", std::nullopt}}));
        } catch (const SitemapError& e) {
            ADD_FAILURE() << e.what();
        }
        const KeyCheck check = checkIndexNowKey(server.url("/"), kKey, "", base);
        EXPECT_TRUE(check.holdsKey) << check.message;
    }
}

// A few kilobytes on the wire that decode beyond the limit are refused as a plain body of
// that size would be.
TEST(WebDownloads, TheLimitCountsTheDecodedBytes) {
    const std::string big = "<urlset>" + std::string(2 << 20, ' ') + "</urlset>";
    EngineSimulator server;
    server.setRawAnswer("/sitemap.xml", encodedAnswer("deflate", big));
    server.setRawAnswer(std::string("/") + kKey + ".txt",
                        encodedAnswer("deflate", kKey + std::string(8000, '\n')));
    SitemapLimits limits;
    limits.maxBytes = 1 << 20;
    const HttpRequest base;
    try {
        readSitemap(server.url("/sitemap.xml"), httpSitemapFetch(base), limits);
        ADD_FAILURE() << "read";
    } catch (const SitemapError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The sitemap " + server.url("/sitemap.xml") + " is larger than 1 MB");
    }
    const KeyCheck check = checkIndexNowKey(server.url("/"), kKey, "", base);
    EXPECT_FALSE(check.holdsKey);
    EXPECT_NE(
        check.message.find("(63: the server sent a body of more than the 4096 bytes allowed)"),
        std::string::npos)
        << check.message;
}

} // namespace
} // namespace veltrop

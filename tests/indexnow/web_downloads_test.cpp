// Sitemaps and key files as web servers send them: bodies with a Content-Encoding, and
// redirections within the site.
#include "core/app/indexnow_web.h"
#include "core/indexnow/sitemap.h"
#include "core/submit/web_fetch.h"

#include "tests/peers/engine_simulator.h"
#include "tests/support/content_encoding.h"
#include "tests/support/indexnow_peer.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

using test::EngineSimulator;
using test::IndexNowPeer;

// The same 16-character value names the key file at the server root and is that file's content.
constexpr const char* kKey = "0123456789abcdef";

// A raw 200 response with the Content-Encoding header set and the body encoded to match, so the
// sitemap or key can only be read once the client decodes it.
std::string encodedAnswer(const char* encoding, const std::string& body) {
    return EngineSimulator::rawResponse("200 OK", {{"Content-Encoding", encoding}},
                                        test::contentEncoded(encoding, body));
}

// A fresh server serves both files for each encoding in turn; the sitemap has no lastmod, so both
// expected entries hold nullopt.
TEST(WebDownloads, EncodedSitemapsAndKeyFilesAreDecoded) {
    const std::string sitemap = "<urlset><url><loc>https://s.example/a</loc></url>"
                                "<url><loc>https://s.example/b</loc></url></urlset>";
    for (const char* encoding : {"gzip", "deflate"}) {
        SCOPED_TRACE(encoding);
        EngineSimulator server;
        server.setRawAnswer("/sitemap.xml", encodedAnswer(encoding, sitemap));
        // The key file ends in a newline, and holdsKey is still expected, so a trailing line end
        // does not spoil the key.
        server.setRawAnswer(std::string("/") + kKey + ".txt",
                            encodedAnswer(encoding, std::string(kKey) + "\n"));
        const HttpRequest base;
        try {
            // The read is wrapped so that a SitemapError becomes a failure showing its message,
            // and the key check for this encoding still runs.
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
    // 2 << 20 is 2,097,152 spaces, twice the 1 << 20 (1,048,576) limit set below; a run of spaces
    // deflates to very little, so only the decoded size can break the limit.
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
        // Reached only when the oversized body was accepted.
        ADD_FAILURE() << "read";
    } catch (const SitemapError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The sitemap " + server.url("/sitemap.xml") + " is larger than 1 MB");
    }
    const KeyCheck check = checkIndexNowKey(server.url("/"), kKey, "", base);
    EXPECT_FALSE(check.holdsKey);
    // Only this fragment is matched, since the rest of the message is not fixed by the test.
    EXPECT_NE(
        check.message.find("(63: the server sent a body of more than the 4096 bytes allowed)"),
        std::string::npos)
        << check.message;
}

// A 301 with only a Location header and an empty body; the location may be a path on the same
// server or a full URL.
std::string redirectTo(const std::string& location) {
    return EngineSimulator::rawResponse("301 Moved Permanently", {{"Location", location}}, "");
}

// A moved sitemap or key file is followed within the site (the same host, or from http to
// https); a redirection elsewhere, or one too many, is refused naming where it pointed.
TEST(WebDownloads, RedirectsAreFollowedWithinTheSiteOnly) {
    const std::string sitemap = "<urlset><url><loc>https://s.example/a</loc></url></urlset>";
    // Its certificate is added to base below, so the fetch that follows a redirect to this peer
    // can verify it.
    IndexNowPeer secure(true);
    secure.putFile("sitemap.xml", sitemap);
    secure.putFile(std::string(kKey) + ".txt", kKey);
    EngineSimulator server;
    server.setRawAnswer("/sitemap.xml", EngineSimulator::rawResponse("200 OK", {}, sitemap));
    // The relative redirect leads straight to the served sitemap; the absolute one chains through
    // it, so the read takes two hops.
    server.setRawAnswer("/moved/sitemap.xml", redirectTo("/sitemap.xml"));
    server.setRawAnswer("/absolute/sitemap.xml", redirectTo(server.url("/moved/sitemap.xml")));
    server.setRawAnswer("/secure/sitemap.xml", redirectTo(secure.url("/sitemap.xml")));
    // This names the same port under the host localhost, and the case expects a refusal, so it
    // counts as another site even though it reaches this server.
    const std::string elsewhere =
        "http://localhost:" + std::to_string(server.port()) + "/sitemap.xml";
    server.setRawAnswer("/elsewhere/sitemap.xml", redirectTo(elsewhere));
    // Redirects to itself without end; the expected refusal names it as the last location after
    // more than 5 redirects.
    server.setRawAnswer("/loop/sitemap.xml", redirectTo("/loop/sitemap.xml"));
    // A browser goes to localhost: the backslash ends the host. It is no URL of the site.
    const std::string backslashed =
        "http://localhost\\@127.0.0.1:" + std::to_string(server.port()) + "/sitemap.xml";
    server.setRawAnswer("/backslash/sitemap.xml", redirectTo(backslashed));
    // The key file also answers with a redirect to the other peer, which the final key check must
    // follow.
    server.setRawAnswer(std::string("/") + kKey + ".txt",
                        redirectTo(secure.url("/") + kKey + ".txt"));
    HttpRequest base;
    base.extraCertificates = {{IndexNowPeer::certificate(), "CAFile"}};

    struct Case {
        const char* path;
        std::string refusal; // empty: the sitemap is read
    } cases[] = {
        {"/moved/sitemap.xml", ""},
        {"/absolute/sitemap.xml", ""},
        {"/secure/sitemap.xml", ""},
        {"/elsewhere/sitemap.xml", "151: 301 Moved Permanently, to " + elsewhere +
                                       ": a redirect to another site is not followed"},
        {"/backslash/sitemap.xml", "151: 301 Moved Permanently, to " + backslashed +
                                       ": a redirect to another site is not followed"},
        {"/loop/sitemap.xml", "151: 301 Moved Permanently, to " + server.url("/loop/sitemap.xml") +
                                  ": more than 5 redirects"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            // For a refused case the message begins with the URL first asked for, not the last
            // hop, and then names the location that was refused.
            const auto urls = readSitemap(server.url(c.path), httpSitemapFetch(base));
            EXPECT_EQ(c.refusal, "");
            EXPECT_EQ(urls, (std::vector<SitemapUrl>{{"https://s.example/a", std::nullopt}}));
        } catch (const SitemapError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "The sitemap " + server.url(c.path) + " could not be fetched: " + c.refusal);
        }
    }
    const KeyCheck check = checkIndexNowKey(server.url("/"), kKey, "", base);
    EXPECT_TRUE(check.holdsKey) << check.message;
}

} // namespace
} // namespace veltrop

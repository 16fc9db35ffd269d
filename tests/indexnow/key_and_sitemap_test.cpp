// The key check against a local site, and sitemaps read from files and from a local site.
#include "core/app/indexnow_web.h"
#include "core/indexnow/key_file.h"
#include "tests/indexnow/sitemap_fixture.h"
#include "tests/support/indexnow_peer.h"

#include <gtest/gtest.h>

namespace veltrop::test {
namespace {

// The key used throughout; each key file the peer serves is named after it, plus ".txt".
constexpr const char* kKey = "0123456789abcdef";

TEST(KeyCheck, FindsTheKeyOrSaysWhatTheSiteServes) {
    // One peer holds every variant: a default file at the site root and one file under each
    // folder, which a case names as its explicit location.
    IndexNowPeer site;
    site.putFile("0123456789abcdef.txt", kKey);
    site.putFile("eol/0123456789abcdef.txt", std::string(kKey) + "\r\n");
    site.putFile("wrong/0123456789abcdef.txt", "fedcba9876543210");
    site.putFile("page.html", "<!DOCTYPE html><html><body>Not found</body></html>");
    // The three leading bytes are the ones the expected message below reports as a byte-order
    // mark, so that invisible prefix must be named rather than quoted.
    site.putFile("bom/0123456789abcdef.txt", "\xEF\xBB\xBF" + std::string(kKey) + "\r\n");
    site.putFile("lines/0123456789abcdef.txt", std::string(kKey) + "\n\n");
    // An empty body must get its own wording, not an empty pair of quotes.
    site.putFile("empty/0123456789abcdef.txt", "");
    const struct {
        std::string location;
        bool holds;
        std::string says;
    } cases[] = {
        {"", true, " holds the key."},
        {site.url("/eol/0123456789abcdef.txt"), true, " holds the key."},
        {site.url("/wrong/0123456789abcdef.txt"), false,
         " does not hold the key 0123456789abcdef: it holds \"fedcba9876543210\"."},
        {site.url("/missing.txt"), false, " could not be fetched (151: 404 Not Found)."},
        {site.url("/page.html"), false,
         " is an HTML page, not the key: the site does not serve the file."},
        // What cannot be seen between quotes is named.
        {site.url("/bom/0123456789abcdef.txt"), false,
         " does not hold the key 0123456789abcdef: it holds a byte-order mark, then "
         "\"0123456789abcdef\", then a line end (CR LF)."},
        {site.url("/lines/0123456789abcdef.txt"), false,
         " does not hold the key 0123456789abcdef: it holds \"0123456789abcdef\", then a line "
         "end (LF), then a line end (LF)."},
        {site.url("/empty/0123456789abcdef.txt"), false,
         " does not hold the key 0123456789abcdef: it holds nothing: the file is empty."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const KeyCheck check = checkIndexNowKey(site.url("/shop/"), kKey, c.location, {});
        EXPECT_EQ(check.holdsKey, c.holds);
        EXPECT_EQ(check.url, c.location.empty() ? site.url("/0123456789abcdef.txt") : c.location);
        // The message must hold the checked URL immediately followed by the case's verdict, so the
        // verdict always refers to the exact URL that was fetched.
        EXPECT_NE(check.message.find(check.url + c.says), std::string::npos) << check.message;
        if (!c.holds) {
            // Every failing case here reached the server, so the advice to upload the file
            // applies. Contrast the certificate and connection tests below, where it must be
            // absent.
            EXPECT_NE(check.message.find("Upload the key file"), std::string::npos);
        }
    }
    // With key "short", the root file holds the 16-character key, not "short", so the check must
    // not report the key as held.
    EXPECT_FALSE(checkIndexNowKey(site.url("/"), "short", "", {}).holdsKey);
}

TEST(KeyCheck, OverHttpsWithTheSitesCertificateTrusted) {
    // Built with true, this peer is the one whose certificate has to be trusted before the fetch
    // can succeed.
    IndexNowPeer site(true);
    site.putFile("0123456789abcdef.txt", kKey);
    HttpRequest base;
    base.extraCertificates = {{IndexNowPeer::certificate(), "CAFile"}};
    EXPECT_TRUE(checkIndexNowKey(site.url("/"), kKey, "", base).holdsKey);
    // Without it the certificate is not trusted and the check says so.
    const KeyCheck untrusted = checkIndexNowKey(site.url("/"), kKey, "", {});
    EXPECT_FALSE(untrusted.holdsKey);
    // The failure carries the transport's numeric code in parentheses, as 151 does for the 404 in
    // the first test.
    EXPECT_NE(untrusted.message.find("could not be fetched (60: "), std::string::npos)
        << untrusted.message;
    // The file was never reached: the certificate is what to mend, not the file.
    EXPECT_NE(untrusted.message.find("the site's certificate"), std::string::npos)
        << untrusted.message;
    // Advising an upload here would send the user to mend a file the check never saw.
    EXPECT_EQ(untrusted.message.find("Upload"), std::string::npos) << untrusted.message;
}

TEST(KeyCheck, AFailedConnectionIsNoReasonToUploadTheFile) {
    // The URL is kept past the peer's lifetime so the check targets a port that is no longer
    // listening.
    std::string url;
    {
        IndexNowPeer gone;
        url = gone.url("/");
    } // stopped: its port refuses the connection
    const KeyCheck check = checkIndexNowKey(url, kKey, "", {});
    EXPECT_FALSE(check.holdsKey);
    EXPECT_NE(check.message.find("The connection failed, so the file itself was not checked"),
              std::string::npos)
        << check.message;
    // As with the certificate failure, a refused connection says nothing about the file, so no
    // upload advice appears.
    EXPECT_EQ(check.message.find("Upload"), std::string::npos) << check.message;
}

TEST(KeyFile, HoldsTheKeyAlone) {
    TempDir dir;
    writeIndexNowKeyFile(dir.file("k.txt"), kKey);
    // Exact equality means the written file holds only the key's bytes, with no trailing line end,
    // which is the form the first key test accepts.
    EXPECT_EQ(readBytes(dir.file("k.txt")), kKey);
}

TEST_F(Sitemaps, PlainFileWithLastmod) {
    // Three entries: a padded loc with a lastmod, a loc with an escaped ampersand, and a repeat of
    // the first URL.
    writeBytes(
        dir.file("sitemap.xml"),
        urlset({"<loc> https://s.example/a </loc><lastmod>2026-12-17</lastmod>",
                "<loc>https://s.example/b?x=1&amp;y=2</loc>", "<loc>https://s.example/a</loc>"}));
    // Padding around the loc is trimmed and &amp; becomes &. The repeated /a is dropped, and the
    // first occurrence keeps its lastmod, so two URLs remain in order of first appearance.
    EXPECT_EQ(read(dir.file("sitemap.xml")),
              (std::vector<SitemapUrl>{{"https://s.example/a", 1797465600},
                                       {"https://s.example/b?x=1&y=2", std::nullopt}}));
}

TEST_F(Sitemaps, ALastmodThatIsNoW3cDateTimeIsMarkedUnreadable) {
    const struct {
        std::string lastmod;
        std::optional<std::int64_t> time;
        bool unreadable;
    } cases[] = {
        {"2026-12-17", 1797465600, false},
        {"2026-12-17T00:00:00Z", 1797465600, false},
        {"2026-12-17T01:00+01:00", 1797465600, false},
        {"", std::nullopt, false},
        {"2026-12-17T10:20:30", std::nullopt, true}, // a time without its zone
        {"2026-12-17T10:20", std::nullopt, true},
        {"yesterday", std::nullopt, true},
        {"17/12/2026", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastmod);
        writeBytes(dir.file("sitemap.xml"),
                   urlset({"<loc>https://s.example/a</loc><lastmod>" + c.lastmod + "</lastmod>"}));
        const auto urls = read(dir.file("sitemap.xml"));
        ASSERT_EQ(urls.size(), 1u);
        EXPECT_EQ(urls[0].lastmod, c.time);
        EXPECT_EQ(urls[0].lastmodUnreadable, c.unreadable);
    }
}

TEST_F(Sitemaps, IndexOfPlainAndGzipSitemapsFromTheSite) {
    site.putFile("one.xml", urlset({"<loc>https://s.example/1</loc>"}));
    site.putFile("two.xml.gz", gzipped(urlset({"<loc>https://s.example/2</loc>",
                                               "<loc>https://s.example/3</loc>"})));
    // The index is served by the same peer, and its loc entries point back to it, mixing a plain
    // sitemap and a gzip one.
    site.putFile("sitemap.xml",
                 "<?xml version=\"1.0\"?><sitemapindex "
                 "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"><sitemap><loc>" +
                     site.url("/one.xml") + "</loc></sitemap><sitemap><loc>" +
                     site.url("/two.xml.gz") + "</loc></sitemap></sitemapindex>");
    const auto urls = read(site.url("/sitemap.xml"));
    // Both children are fetched and their URLs concatenated in index order: 1 from one.xml, then 2
    // and 3 from the unpacked two.xml.gz.
    ASSERT_EQ(urls.size(), 3u);
    EXPECT_EQ(urls[0].loc, "https://s.example/1");
    EXPECT_EQ(urls[2].loc, "https://s.example/3");
    // A gzip file on disk reads the same.
    writeBytes(dir.file("s.xml.gz"), gzipped(urlset({"<loc>https://s.example/z</loc>"})));
    EXPECT_EQ(read(dir.file("s.xml.gz")).at(0).loc, "https://s.example/z");
}

TEST_F(Sitemaps, MalformedAndOversizedOnesAreRefusedWithAMessage) {
    writeBytes(dir.file("broken.xml"), "<urlset><url><loc>https://s.example/</loc></urlset>");
    writeBytes(dir.file("html.xml"), "<html><body>hello</body></html>");
    writeBytes(dir.file("noloc.xml"), urlset({"<lastmod>2026-01-01</lastmod>"}));
    // Keeping only the first 30 bytes cuts the gzip stream short.
    writeBytes(dir.file("cut.xml.gz"),
               gzipped(urlset({"<loc>https://s.example/</loc>"})).substr(0, 30));
    // One hundred entries of about 30 bytes of loc alone exceed the 4096-byte limit set below,
    // before any decompression.
    writeBytes(dir.file("big.xml"),
               urlset(std::vector<std::string>(100, "<loc>https://s.example/</loc>")));
    // A long run of the same letter compresses well, so the packed file stays small while its
    // unpacked size passes the limit. That is why its message speaks of unpacking.
    writeBytes(dir.file("bomb.xml.gz"),
               gzipped(urlset({"<loc>https://s.example/" + std::string(200000, 'a') + "</loc>"})));
    // The inner document is itself an index, and an index may not list another index.
    writeBytes(dir.file("nested.xml"), "<sitemapindex><sitemap><loc>" + site.url("/inner.xml") +
                                           "</loc></sitemap></sitemapindex>");
    site.putFile("inner.xml", "<sitemapindex/>");
    // Only maxBytes is lowered, to 4096, which the messages show as "4 KB".
    SitemapLimits small;
    small.maxBytes = 4096;
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {"broken.xml", " is not well-formed XML: Start-end tags mismatch at byte "},
        {"html.xml",
         " is not a sitemap: its root element is <html>, not <urlset> or <sitemapindex>"},
        {"noloc.xml", " has a <url> without a <loc> at byte "},
        {"cut.xml.gz", " is not a valid gzip file: "},
        {"big.xml", " is larger than 4 KB"},
        {"bomb.xml.gz", " unpacks to more than 4 KB"},
        {"nested.xml", "/inner.xml is a sitemap index inside the index "},
        {"missing.xml", " cannot be read: "},
    };
    for (const auto& c : cases) {
        const std::string message = errorOf(dir.file(c.file), small);
        // An rfind from position 0 only matches at the start, so this asserts that every message
        // begins with "The sitemap ".
        EXPECT_EQ(message.rfind("The sitemap ", 0), 0u) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // A remote 404 is reported as a fetch failure with the transport's code, and the call uses the
    // default limits.
    EXPECT_NE(errorOf(site.url("/none.xml")).find("could not be fetched: 151: 404 Not Found"),
              std::string::npos);
}

} // namespace
} // namespace veltrop::test

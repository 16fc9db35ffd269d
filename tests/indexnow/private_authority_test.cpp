// Sitemaps and key files from a site whose certificate comes from a private certificate
// authority, as web servers send them (moved, gzip-encoded): fetched once the CAFile
// setting names the authority's certificate, and never through a certificate file that
// cannot be read.
#include "core/app/indexnow_web.h"
#include "core/base/settings.h"
#include "core/indexnow/sitemap.h"
#include "core/submit/web_fetch.h"

#include "tests/support/indexnow_peer.h"
#include "tests/support/test_authority.h"
#include "tests/support/tls_web_peer.h"

#include <gtest/gtest.h>

namespace veltrop::test {
namespace {

constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kSitemap = "<urlset><url><loc>https://s.example/a</loc></url>"
                                 "<url><loc>https://s.example/b</loc></url></urlset>";

class PrivateAuthority : public ::testing::Test {
protected:
    PrivateAuthority() : site(authority.server()) {
        // The sitemap has moved twice, and the key file once; both go gzip-encoded.
        site.putFile("sitemap.xml", kSitemap, TlsWebPeer::Encoding::Gzip);
        site.redirect("moved/sitemap.xml", site.url("/old/sitemap.xml"), 302);
        site.redirect("old/sitemap.xml", "/sitemap.xml");
        site.putFile(std::string("keys/") + kKey + ".txt", std::string(kKey) + "\n",
                     TlsWebPeer::Encoding::Gzip);
        site.redirect(std::string(kKey) + ".txt", std::string("/keys/") + kKey + ".txt");
    }

    // The sitemap's URLs, or the failure's text.
    std::string readSitemapWith(const Settings& settings) {
        try {
            const auto urls = readSitemap(site.url("/moved/sitemap.xml"),
                                          httpSitemapFetch(webRequestBase(settings)));
            std::string text;
            for (const auto& url : urls)
                text += url.loc + " ";
            return text;
        } catch (const SitemapError& e) {
            return e.what();
        }
    }

    TestAuthority authority;
    TlsWebPeer site;
};

TEST_F(PrivateAuthority, TheCertificateFileSettingDecidesWhetherTheSiteIsTrusted) {
    const std::string unreadable = "the certificate file named by the setting CAFile cannot be "
                                   "read (/nonexistent/authority.pem: No such file or directory)";
    struct Case {
        const char* what;
        std::string caFile;
        bool trusted;
        std::string failure; // the start of the failure's text, after the URL
    };
    const Case cases[] = {
        {"no setting", "", false, "60: SSL certificate problem"},
        {"another authority", IndexNowPeer::certificate(), false, "60: SSL certificate problem"},
        {"the site's authority", authority.certificate(), true, ""},
        {"a file that cannot be read", "/nonexistent/authority.pem", false, "77: " + unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings;
        settings.caFile = c.caFile;
        const std::size_t before = site.requests().size();

        const std::string sitemap = readSitemapWith(settings);
        const KeyCheck check = checkIndexNowKey(site.url("/"), kKey, "", webRequestBase(settings));
        if (c.trusted) {
            EXPECT_EQ(sitemap, "https://s.example/a https://s.example/b ");
            EXPECT_TRUE(check.holdsKey) << check.message;
            const std::vector<std::string> all = site.requests();
            const std::vector<std::string> requests(all.begin() + static_cast<long>(before),
                                                    all.end());
            EXPECT_EQ(requests,
                      (std::vector<std::string>{"GET /moved/sitemap.xml", "GET /old/sitemap.xml",
                                                "GET /sitemap.xml", "GET /0123456789abcdef.txt",
                                                "GET /keys/0123456789abcdef.txt"}));
            continue;
        }
        const std::string fetched =
            "The sitemap " + site.url("/moved/sitemap.xml") + " could not be fetched: " + c.failure;
        EXPECT_EQ(sitemap.rfind(fetched, 0), 0u) << sitemap;
        EXPECT_FALSE(check.holdsKey);
        EXPECT_NE(check.message.find("could not be fetched (" + c.failure), std::string::npos)
            << check.message;
        // An unreadable file is the setting's fault, not the site's certificate's.
        const bool blamesTheSite =
            check.message.find("the site's certificate") != std::string::npos;
        EXPECT_EQ(blamesTheSite, c.caFile != "/nonexistent/authority.pem") << check.message;
        if (c.caFile == "/nonexistent/authority.pem") {
            EXPECT_EQ(sitemap, fetched);
            EXPECT_EQ(site.requests().size(), before); // refused before a connection was made
        }
    }
}

// A plain http download makes no secure connection, so it never reads the certificate file.
TEST(CertificateFile, APlainDownloadGoesThroughWhateverTheFileHolds) {
    IndexNowPeer plain;
    plain.putFile("sitemap.xml", kSitemap);
    Settings settings;
    settings.caFile = "/nonexistent/authority.pem";
    try {
        EXPECT_EQ(readSitemap(plain.url("/sitemap.xml"), httpSitemapFetch(webRequestBase(settings)))
                      .size(),
                  2u);
    } catch (const SitemapError& e) {
        ADD_FAILURE() << e.what();
    }
}

} // namespace
} // namespace veltrop::test

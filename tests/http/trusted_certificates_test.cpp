#include "core/submit/trusted_certificates.h"
#include "tests/support/indexnow_peer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace veltrop {
namespace {

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// One HTTPS request to the peer (its certificate is the test certificate) with the given
// system bundle and extra file; CURLE_OK when the certificate was trusted.
CURLcode fetchTrusting(const std::string& url, const std::string& extra,
                       const std::string& systemBundle) {
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr); // only the bundle and the file decide here
    trustExtraCertificates(e, extra, systemBundle);
    const CURLcode code = curl_easy_perform(e);
    curl_easy_cleanup(e);
    return code;
}

TEST(TrustedCertificates, TheExtraFileAddsToTheSystemBundleInsteadOfReplacingIt) {
    test::IndexNowPeer peer(/*https=*/true);
    const std::string url = peer.url("/indexnow?url=x&key=y");
    const std::string testCert = test::IndexNowPeer::certificate();
    const std::string publicCas = systemCertificateBundle();
    ASSERT_FALSE(publicCas.empty());
    ASSERT_TRUE(std::filesystem::exists(publicCas)) << publicCas;

    struct Case {
        const char* what;
        std::string extra;
        std::string systemBundle;
        bool trusted;
    };
    const Case cases[] = {
        {"the peer's certificate given as the extra file", testCert, publicCas, true},
        {"the peer's certificate in the system bundle, another extra file", publicCas, testCert,
         true},
        {"no system bundle, the extra file alone", testCert, "", true},
        {"neither holds the peer's certificate", publicCas, publicCas, false},
    };
    for (const Case& c : cases) {
        const CURLcode code = fetchTrusting(url, c.extra, c.systemBundle);
        if (c.trusted)
            EXPECT_EQ(code, CURLE_OK) << c.what << ": " << curl_easy_strerror(code);
        else
            EXPECT_EQ(code, CURLE_PEER_FAILED_VERIFICATION) << c.what;
    }
}

TEST(TrustedCertificates, AnUnreadableExtraFileFailsWithLibcurlsMessage) {
    test::IndexNowPeer peer(/*https=*/true);
    const CURLcode code = fetchTrusting(peer.url("/indexnow"), "/nonexistent/extra.pem",
                                        test::IndexNowPeer::certificate());
    EXPECT_EQ(code, CURLE_SSL_CACERT_BADFILE);
}

} // namespace
} // namespace veltrop

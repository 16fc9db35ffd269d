/*
 * Tests that certificate files handed to trustExtraCertificates add to the authorities a libcurl
 * handle trusts instead of replacing the system bundle. Each case makes one HTTPS request to a
 * test peer whose certificate is the test certificate. fetchTrusting turns the extra paths into
 * CertificateFile entries, prepares an easy handle, applies the trust settings and returns the
 * transfer's result code. The second test expects a file that cannot be read to raise HttpError
 * naming the setting it came from, before any connection is made.
 */
#include "core/submit/http_client.h"
#include "core/submit/trusted_certificates.h"
#include "tests/support/indexnow_peer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace veltrop {
namespace {

// Returning size * count tells libcurl that every byte was taken; a smaller return would end the
// transfer with a write error, and the body itself is never needed.
size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// One HTTPS request to the peer (its certificate is the test certificate) with the given
// system bundle and extra files; CURLE_OK when the certificate was trusted.
CURLcode fetchTrusting(const std::string& url, const std::vector<std::string>& extra,
                       const std::string& systemBundle) {
    // Every extra path is tagged with the setting name "CAFile", so an unreadable one would be
    // reported under that name.
    std::vector<CertificateFile> files;
    files.reserve(extra.size());
    for (const std::string& path : extra)
        files.push_back({path, "CAFile"});
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &discard);
    // An empty proxy string stops libcurl from taking a proxy from the environment, so the request
    // goes straight to the local peer.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr); // only the bundle and the files decide here
    // If trusting the files throws, the handle is freed before the exception is passed on, so that
    // path does not leak it.
    try {
        trustExtraCertificates(e, files, systemBundle);
    } catch (...) {
        curl_easy_cleanup(e);
        throw;
    }
    const CURLcode code = curl_easy_perform(e);
    curl_easy_cleanup(e);
    return code;
}

// The system bundle and the extra files are swapped between cases: the peer must be trusted
// whenever either one holds its certificate, and in no other case.
TEST(TrustedCertificates, TheExtraFilesAddToTheSystemBundleInsteadOfReplacingIt) {
    test::IndexNowPeer peer(/*https=*/true);
    const std::string url = peer.url("/indexnow?url=x&key=y");
    const std::string testCert = test::IndexNowPeer::certificate();
    // The platform's bundle of public authorities stands in as a file that does not hold the test
    // certificate; it must exist, or the untrusted case would fail for the wrong reason.
    const std::string publicCas = systemCertificateBundle();
    ASSERT_FALSE(publicCas.empty());
    ASSERT_TRUE(std::filesystem::exists(publicCas)) << publicCas;

    struct Case {
        const char* what;
        std::vector<std::string> extra;
        std::string systemBundle;
        bool trusted;
    };
    const Case cases[] = {
        {"the peer's certificate given as the extra file", {testCert}, publicCas, true},
        {"the peer's certificate in the system bundle, another extra file",
         {publicCas},
         testCert,
         true},
        {"no system bundle, the extra file alone", {testCert}, "", true},
        {"the peer's certificate in the second of two files",
         {publicCas, testCert},
         publicCas,
         true},
        {"neither holds the peer's certificate", {publicCas}, publicCas, false},
    };
    for (const Case& c : cases) {
        const CURLcode code = fetchTrusting(url, c.extra, c.systemBundle);
        // A refused certificate has to show up as CURLE_PEER_FAILED_VERIFICATION, not as some
        // other error such as a failed connection.
        if (c.trusted)
            EXPECT_EQ(code, CURLE_OK) << c.what << ": " << curl_easy_strerror(code);
        else
            EXPECT_EQ(code, CURLE_PEER_FAILED_VERIFICATION) << c.what;
    }
}

// A file that cannot be read is named with the setting that names it, before any
// connection is made, whichever of the files it is.
TEST(TrustedCertificates, AnUnreadableFileIsNamedWithItsSetting) {
    const std::string testCert = test::IndexNowPeer::certificate();
    CURL* e = curl_easy_init();
    // The readable file comes first and the missing one second, so the error must name the setting
    // of the file that failed, not of the first file.
    const std::vector<CertificateFile> files{{testCert, "CAFile"},
                                             {"/nonexistent/extra.pem", "SMTPCAFile"}};
    try {
        trustExtraCertificates(e, files, testCert);
        ADD_FAILURE() << "trusted";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.code(), kHttpCertificateFile);
        EXPECT_EQ(error.description(),
                  "the certificate file named by the setting SMTPCAFile cannot be read "
                  "(/nonexistent/extra.pem: No such file or directory)");
    }
    curl_easy_cleanup(e);
}

} // namespace
} // namespace veltrop

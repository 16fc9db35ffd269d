#include "core/submit/trusted_certificates.h"

#include "core/base/file_limits.h"
#include "core/base/files.h"
#include "core/submit/http_client.h"

#include <optional>

namespace veltrop {
namespace {

// A certificate file, or nothing when it cannot be read. One larger than any bundle of
// certificates fails the request (the transfer library would read it whole).
std::optional<std::string> readWhole(const std::string& path) {
    try {
        return readFile(path, limits::kCertificateFileBytes);
    } catch (const FileTooLarge& e) {
        throw HttpError(CURLE_SSL_CACERT_BADFILE, e.what());
    } catch (const IoError&) {
        return std::nullopt;
    }
}

} // namespace

std::string systemCertificateBundle() {
    static const std::string bundle = [] {
        std::string path;
        if (CURL* probe = curl_easy_init()) {
            char* cainfo = nullptr;
            if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &cainfo) == CURLE_OK && cainfo)
                path = cainfo;
            curl_easy_cleanup(probe);
        }
        return path;
    }();
    return bundle;
}

void trustExtraCertificates(CURL* handle, const std::string& pemFile,
                            const std::string& systemBundle) {
    std::optional<std::string> extra = readWhole(pemFile);
    if (!extra) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, pemFile.c_str());
        return;
    }
    // The system's bundle first; a missing one leaves the file alone (libcurl still looks in
    // the system's certificate folder where it was built with one).
    std::string pem = systemBundle.empty() ? std::string() : readWhole(systemBundle).value_or("");
    if (!pem.empty() && pem.back() != '\n')
        pem += '\n';
    pem += *extra;
    curl_blob blob{pem.data(), pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
}

} // namespace veltrop

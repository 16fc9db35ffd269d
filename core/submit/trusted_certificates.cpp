#include "core/submit/trusted_certificates.h"

#include <fstream>
#include <iterator>
#include <optional>

namespace veltrop {
namespace {

std::optional<std::string> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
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

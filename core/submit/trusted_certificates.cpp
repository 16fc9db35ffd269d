#include "core/submit/trusted_certificates.h"

#include "core/base/file_limits.h"
#include "core/base/files.h"
#include "core/submit/http_client.h"

namespace veltrop {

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

void trustExtraCertificates(CURL* handle, const std::vector<CertificateFile>& files,
                            const std::string& systemBundle) {
    if (files.empty())
        return;
    // The user's files are read first: one that cannot be read ends the request with a
    // message that says which setting to mend, rather than the transfer library's own.
    std::string extra;
    for (const CertificateFile& file : files) {
        try {
            std::string pem = readFile(file.path, limits::kCertificateFileBytes);
            if (!pem.empty() && pem.back() != '\n')
                pem += '\n';
            extra += pem;
        } catch (const IoError& e) {
            throw HttpError(kHttpCertificateFile, "the certificate file named by the setting " +
                                                      file.setting + " cannot be read (" +
                                                      e.what() + ")");
        }
    }
    // The system's bundle first; a missing one leaves the files alone (libcurl still looks
    // in the system's certificate folder where it was built with one).
    std::string pem;
    if (!systemBundle.empty()) {
        try {
            pem = readFile(systemBundle, limits::kCertificateFileBytes);
        } catch (const IoError&) {
        }
    }
    if (!pem.empty() && pem.back() != '\n')
        pem += '\n';
    pem += extra;
    curl_blob blob{pem.data(), pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
}

} // namespace veltrop

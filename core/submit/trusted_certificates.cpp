#include "core/submit/trusted_certificates.h"

#include "core/base/file_limits.h"
#include "core/base/files.h"
#include "core/submit/http_client.h"

#include <mutex>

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

namespace {

// The text of the system's bundle, ended by a line end ("" when it cannot be read). Read once
// for each path: a run that trusts an extra file asks for it at every request.
std::string bundleText(const std::string& path) {
    static std::mutex guard;
    static std::string readPath;
    static std::string readText;
    if (path.empty())
        return {};
    const std::lock_guard<std::mutex> lock(guard);
    if (path != readPath) {
        std::string text;
        try {
            text = readFile(path, limits::kCertificateFileBytes);
        } catch (const IoError&) {
        }
        if (!text.empty() && text.back() != '\n')
            text += '\n';
        readPath = path;
        readText = std::move(text);
    }
    return readText;
}

} // namespace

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
    std::string pem = bundleText(systemBundle);
    pem += extra;
    curl_blob blob{pem.data(), pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
}

} // namespace veltrop

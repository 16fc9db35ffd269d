// Certificates a connection trusts beyond the system's: PEM files the user names (a private
// certificate authority of the network, of a mail server or of an engine). libcurl's CAINFO
// option would replace the system's bundle with such a file, so every server with a public
// certificate would then fail; this hands libcurl the system's bundle and the files together.
#pragma once

#include "core/base/settings.h"

#include <curl/curl.h>

#include <string>
#include <vector>

namespace veltrop {

// The bundle of certificate authorities the transfer library trusts by default ("" when
// it was built without one).
std::string systemCertificateBundle();

// Makes `handle` trust the certificates of `files` as well as those of `systemBundle`
// (nothing changes when files is empty). A file that cannot be read, or one larger than
// any bundle, throws HttpError(kHttpCertificateFile) naming the setting and the file, before
// anything is sent.
void trustExtraCertificates(CURL* handle, const std::vector<CertificateFile>& files,
                            const std::string& systemBundle = systemCertificateBundle());

} // namespace veltrop

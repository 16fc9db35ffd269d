// Certificates a connection trusts beyond the system's: a PEM file the user names (a
// private certificate authority of a mail server or of an engine). libcurl's CAINFO option
// would replace the system's bundle with that file, so every server with a public
// certificate would then fail; this hands libcurl the system's bundle and the file together.
#pragma once

#include <curl/curl.h>

#include <string>

namespace veltrop {

// The bundle of certificate authorities the transfer library trusts by default ("" when
// it was built without one).
std::string systemCertificateBundle();

// Makes `handle` trust the certificates of `pemFile` as well as those of `systemBundle`.
// A file that cannot be read is handed to libcurl as it is, so the transfer fails with
// libcurl's own message naming the file.
void trustExtraCertificates(CURL* handle, const std::string& pemFile,
                            const std::string& systemBundle = systemCertificateBundle());

} // namespace veltrop

// The site's IndexNow key file: writing it for the user to upload, and checking that the
// site serves it.
#pragma once

#include "core/submit/http_client.h"

#include <string>
#include <string_view>

namespace veltrop {

// Writes the key file (the key alone) atomically. Throws IoError.
void writeIndexNowKeyFile(const std::string& path, std::string_view key);

// The body of a GET of url, at most maxBytes of it (HttpResponse::truncated tells when
// there was more); proxy, user agent and trusted certificates come from base. Throws
// HttpError.
HttpResponse fetchUrl(const HttpRequest& base, const std::string& url, std::size_t maxBytes);

struct KeyCheck {
    bool holdsKey = false;
    std::string url;     // where the key file was looked for
    std::string message; // what the check found, and what to do when it failed
};
// "Check key": fetches the key file (the key location, or <scheme>://<host>/<key>.txt of
// the site's URL) and tells whether it holds exactly the key (one line end after it
// allowed). The key must be valid; a failure of the request is a finding, not an error.
KeyCheck checkIndexNowKey(std::string_view siteUrl, std::string_view key,
                          std::string_view keyLocation, const HttpRequest& base);

} // namespace veltrop

// The IndexNow key check that reaches the web: whether a site serves its key file. The
// fetching itself (also of sitemaps) is core/submit/web_fetch.h, included here for callers.
#pragma once

#include "core/submit/http_client.h"
#include "core/submit/web_fetch.h"

#include <string>
#include <string_view>

namespace veltrop {

struct KeyCheck {
    bool holdsKey = false;
    std::string url;     // where the key file was looked for
    std::string message; // what the check found, and what to do when it failed
};
// "Check key": fetches the key file (the key location, or <scheme>://<host>/<key>.txt of
// the site's URL) and tells whether it holds exactly the key (one line end after it
// allowed). The key must be valid; a failure of the request is a finding, not an error.
// A failed check names the front end's step that writes the key file (writeStep).
inline constexpr std::string_view kCliKeyFileStep = "veltrop-cli indexnow key write FILE";
KeyCheck checkIndexNowKey(std::string_view siteUrl, std::string_view key,
                          std::string_view keyLocation, const HttpRequest& base,
                          std::string_view writeStep = kCliKeyFileStep);

} // namespace veltrop

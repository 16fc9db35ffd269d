// The IndexNow request of a single URL: a GET of the endpoint with the URL and the key
// (and the key location, when the site names one) in its query.
#pragma once

#include <string>
#include <string_view>

namespace veltrop {

// <endpoint>?url=<url>&key=<key>[&keyLocation=<location>], every value form-encoded.
std::string indexNowGetUrl(std::string_view endpoint, std::string_view url, std::string_view key,
                           std::string_view keyLocation);

} // namespace veltrop

// Bodies as a web server sends them with a Content-Encoding: gzip or deflate (zlib).
#pragma once

#include <string>
#include <string_view>

namespace veltrop::test {

// "gzip" or "deflate": the bytes encoded that way.
std::string contentEncoded(std::string_view encoding, std::string_view bytes);

} // namespace veltrop::test

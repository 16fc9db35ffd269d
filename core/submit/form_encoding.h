// Encoding of texts that the user typed on their way into a form body or a URL query.
#pragma once

#include <string>
#include <string_view>

namespace veltrop {

// application/x-www-form-urlencoded: A-Z a-z 0-9 * - . _ stay, a blank becomes "+",
// every other byte "%XX" with upper-case hex digits.
std::string formEncode(std::string_view text);

// A URL as it may go on the wire: blanks, CR, LF and the other control bytes become
// "%XX"; everything else stays as written.
std::string wireSafeUrl(std::string_view url);

} // namespace veltrop

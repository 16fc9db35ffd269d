/*
 * Percent-encodes typed text for form bodies and queries, and escapes only blanks and control
 * bytes in URLs that go on the wire.
 */
#include "core/submit/form_encoding.h"

namespace veltrop {

namespace {
constexpr char kHex[] = "0123456789ABCDEF";

void appendEscaped(std::string& out, unsigned char c) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}
} // namespace

std::string formEncode(std::string_view text) {
    // Written into a buffer sized for the worst case (every byte escaped), then cut.
    std::string out(text.size() * 3, '\0');
    char* w = out.data();
    for (const char ch : text) {
        // Unsigned, so a byte above 0x7F such as 0xE9 splits into nibbles 14 and 9 and becomes
        // "%E9".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '*' || c == '-' || c == '.' || c == '_') {
            *w++ = ch;
        } else if (c == ' ') {
            *w++ = '+';
        } else {
            *w++ = '%';
            *w++ = kHex[c >> 4];
            *w++ = kHex[c & 0x0F];
        }
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return out;
}

std::string wireSafeUrl(std::string_view url) {
    std::string out;
    out.reserve(url.size());
    for (const char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        // Covers space, CR, LF and the other control bytes; a space becomes "%20" here, not "+".
        if (c <= 0x20 || c == 0x7F)
            appendEscaped(out, c);
        else
            out += ch;
    }
    return out;
}

} // namespace veltrop

// Text helpers shared by every subsystem: letter-case rules, line splitting, the
// 255-byte line cut and the whole-number conversion with its message.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

// Lower-cases the letters A to Z only; every other byte stays as it is.
std::string asciiLower(std::string_view text);
bool iequals(std::string_view a, std::string_view b);
// Lower-cased (A to Z) with every blank left out: "Scrub The Web" gives "scrubtheweb".
std::string foldedWithoutBlanks(std::string_view text);
// Three-way comparison without regard to the letter case of A to Z.
int icompare(std::string_view a, std::string_view b);
// Sorts alphabetically without regard to letter case; equal entries keep their order.
void sortCaseInsensitive(std::vector<std::string>& items);
// Inserts into a list kept sorted by sortCaseInsensitive, after any equal entries; returns
// the row it went to.
std::size_t insertSorted(std::vector<std::string>& items, std::string item);

// Splits text into lines: CR, LF or CR LF end a line; a final line break gives no
// empty item; an empty line inside the text is an empty item.
std::vector<std::string> splitLines(std::string_view text);
// Calls each(line) for every line of text as splitLines cuts them, the line a view into
// text without its line end.
template <class Each> void forEachLine(std::string_view text, Each each) {
    std::size_t start = 0;
    std::size_t lf = text.find('\n'); // the first LF at or after start
    while (start < text.size()) {
        if (lf < start)
            lf = text.find('\n', start);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        // A CR before it ends the line too.
        if (const auto cr = text.substr(0, end).find('\r', start); cr != std::string_view::npos)
            end = cr;
        each(text.substr(start, end - start));
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

// The longest prefix of text that is at most maxBytes long and does not end inside
// a UTF-8 sequence.
std::string_view cutUtf8(std::string_view text, std::size_t maxBytes);

// Replaces every CR and LF by a blank, so a value cannot open a new line in a
// line-oriented file.
std::string singleLine(std::string_view text);

// A text that the whole-number conversion refused; what() is the message shown to the
// user: "'<text>' is not a valid integer value".
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(std::string_view text);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Whole-number conversion: optional leading blanks, an optional sign, then decimal
// digits or "0x"/"0X"/"$" and hexadecimal digits, and nothing after them. Values
// outside the 32-bit signed range are refused.
std::optional<std::int32_t> parseInt32(std::string_view text);
// As parseInt32, but throws ConvertError with the user-facing message.
std::int32_t toInt32(std::string_view text);
// Decimal only: an optional sign and decimal digits, with no blank before or after them
// and no hexadecimal form. Values outside the 32-bit signed range are refused.
std::optional<std::int32_t> parseDecimalInt32(std::string_view text);
// As parseDecimalInt32, but throws ConvertError with the user-facing message.
std::int32_t toDecimalInt32(std::string_view text);

} // namespace veltrop

#include "core/base/text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace veltrop {

namespace {
char lowerByte(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = lowerByte(c);
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    if (a == b) // the common case, one memcmp
        return true;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerByte(a[i]) != lowerByte(b[i]))
            return false;
    return true;
}

std::string foldedWithoutBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ')
            out += lowerByte(c);
    return out;
}

int icompare(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(lowerByte(a[i]));
        const auto y = static_cast<unsigned char>(lowerByte(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

void sortCaseInsensitive(std::vector<std::string>& items) {
    const auto before = [](const std::string& a, const std::string& b) {
        return icompare(a, b) < 0;
    };
    // Lists are mostly stored in order already (the catalogue ships sorted): one pass
    // tells, and the sort is left out.
    if (std::is_sorted(items.begin(), items.end(), before))
        return;
    // Each name folded once into one buffer, then positions sorted by plain byte
    // comparison of the folded names (the same order as icompare) and the names put in
    // that order in place: no copy of the list, little fresh memory.
    std::size_t total = 0;
    for (const std::string& item : items)
        total += item.size();
    std::string folded;
    folded.reserve(total);
    std::vector<std::uint32_t> starts;
    starts.reserve(items.size() + 1);
    for (const std::string& item : items) {
        starts.push_back(static_cast<std::uint32_t>(folded.size()));
        for (char c : item)
            folded += lowerByte(c);
    }
    starts.push_back(static_cast<std::uint32_t>(folded.size()));
    const auto key = [&](std::uint32_t i) {
        return std::string_view(folded).substr(starts[i], starts[i + 1] - starts[i]);
    };
    std::vector<std::uint32_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    // order[k] is the position whose name goes to k: follow each cycle once.
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (order[k] == k)
            continue;
        std::string held = std::move(items[k]);
        std::size_t at = k;
        while (order[at] != k) {
            const std::size_t from = order[at];
            items[at] = std::move(items[from]);
            order[at] = static_cast<std::uint32_t>(at);
            at = from;
        }
        items[at] = std::move(held);
        order[at] = static_cast<std::uint32_t>(at);
    }
}

std::size_t insertSorted(std::vector<std::string>& items, std::string item) {
    auto at = std::upper_bound(
        items.begin(), items.end(), item,
        [](const std::string& a, const std::string& b) { return icompare(a, b) < 0; });
    const auto row = static_cast<std::size_t>(at - items.begin());
    items.insert(at, std::move(item));
    return row;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    forEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::string_view cutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    // Step back over continuation bytes so the cut falls before the lead byte of the
    // sequence it would otherwise split. Give up after three steps: the text is then
    // not UTF-8 and a plain cut is as good as any.
    for (int steps = 0; end > 0 && steps < 3; ++steps) {
        const auto c = static_cast<unsigned char>(text[end]);
        if ((c & 0xC0) != 0x80)
            break;
        --end;
    }
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        end = maxBytes;
    return text.substr(0, end);
}

std::string singleLine(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

ConvertError::ConvertError(std::string_view text)
    : std::runtime_error("'" + std::string(text) + "' is not a valid integer value"), text_(text) {}

namespace {

// Reads a whole number from text[i] on: an optional sign, then in hexadecimal digits
// after "$", "0x" or "0X" when hex is allowed, otherwise decimal digits; nothing after.
std::optional<std::int32_t> readWholeNumber(std::string_view text, std::size_t i, bool hex) {
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (hex && i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (hex && i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return std::nullopt;
    std::int64_t value = 0;
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

} // namespace

std::optional<std::int32_t> parseInt32(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    return readWholeNumber(text, i, true);
}

std::optional<std::int32_t> parseDecimalInt32(std::string_view text) {
    return readWholeNumber(text, 0, false);
}

std::int32_t toInt32(std::string_view text) {
    if (auto v = parseInt32(text))
        return *v;
    throw ConvertError(text);
}

std::int32_t toDecimalInt32(std::string_view text) {
    if (auto v = parseDecimalInt32(text))
        return *v;
    throw ConvertError(text);
}

} // namespace veltrop

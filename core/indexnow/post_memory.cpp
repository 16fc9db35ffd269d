#include "core/indexnow/post_memory.h"

#include "core/base/app_dir.h"
#include "core/base/files.h"
#include "core/base/text.h"

#include <algorithm>
#include <ctime>
#include <map>

namespace veltrop {

namespace {

std::optional<std::int64_t> digits(std::string_view text) {
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t v = 0;
    for (char c : text)
        v = v * 10 + (c - '0');
    return v;
}

} // namespace

PostMemory::PostMemory(const AppDir& dir)
    : dirPath_(dir.path(layout::kSitesDir)), path_(dir.path(kIndexNowMemoryFile)) {
    const auto text = readFileIfExists(path_);
    if (!text)
        return;
    for (const auto& line : splitLines(*text)) {
        const auto tab1 = line.find('\t');
        const auto tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos)
            continue;
        const auto when = digits(std::string_view(line).substr(0, tab1));
        if (!when)
            continue;
        auto& slot = posted_[line.substr(tab1 + 1)]; // endpoint TAB url
        slot = std::max(slot, *when);
    }
}

std::string PostMemory::keyOf(std::string_view endpoint, std::string_view url) {
    std::string key;
    key.reserve(endpoint.size() + url.size() + 1);
    key += endpoint;
    key += '\t';
    key += url;
    return key;
}

std::optional<std::int64_t> PostMemory::lastPosted(std::string_view endpoint,
                                                   std::string_view url) const {
    const auto it = posted_.find(keyOf(endpoint, url));
    if (it == posted_.end())
        return std::nullopt;
    return it->second;
}

void PostMemory::record(std::string_view endpoint, std::span<const std::string> urls,
                        std::int64_t when) {
    // A tab or line break would break the store's lines; such an endpoint or URL cannot
    // have been posted as written anyway.
    if (endpoint.find_first_of("\t\r\n") != std::string_view::npos)
        return;
    for (const auto& url : urls)
        if (url.find_first_of("\t\r\n") == std::string::npos)
            posted_[keyOf(endpoint, url)] = when;
}

void PostMemory::save() const {
    // Sorted, so the file does not change when the memory does not.
    std::map<std::string_view, std::int64_t> sorted(posted_.begin(), posted_.end());
    std::string text;
    for (const auto& [key, when] : sorted) {
        text += std::to_string(when);
        text += '\t';
        text += key;
        text += "\r\n";
    }
    ensureDir(dirPath_);
    writeFileAtomic(path_, text);
}

std::int64_t resendPeriodSeconds(std::string_view hours) {
    const auto v = parseInt32(hours);
    const int h = v && *v >= 0 ? *v : kDefaultResendHours;
    return static_cast<std::int64_t>(h) * 3600;
}

std::optional<std::int64_t> parseW3cDateTime(std::string_view text) {
    const auto number = [&](std::size_t at, std::size_t len) -> std::optional<int> {
        if (at + len > text.size())
            return std::nullopt;
        const auto v = digits(text.substr(at, len));
        if (!v)
            return std::nullopt;
        return static_cast<int>(*v);
    };
    std::tm tm{};
    tm.tm_mday = 1;
    const auto year = number(0, 4);
    if (!year)
        return std::nullopt;
    tm.tm_year = *year - 1900;
    std::size_t at = 4;
    if (at < text.size()) {
        const auto month = text[at] == '-' ? number(at + 1, 2) : std::nullopt;
        if (!month || *month < 1 || *month > 12)
            return std::nullopt;
        tm.tm_mon = *month - 1;
        at += 3;
    }
    if (at < text.size()) {
        const auto day = text[at] == '-' ? number(at + 1, 2) : std::nullopt;
        if (!day || *day < 1 || *day > 31)
            return std::nullopt;
        tm.tm_mday = *day;
        at += 3;
    }
    std::int64_t offset = 0;
    if (at < text.size()) {
        if (text[at] != 'T')
            return std::nullopt;
        const auto hour = number(at + 1, 2);
        const auto minute =
            at + 3 < text.size() && text[at + 3] == ':' ? number(at + 4, 2) : std::nullopt;
        if (!hour || !minute || *hour > 23 || *minute > 59)
            return std::nullopt;
        tm.tm_hour = *hour;
        tm.tm_min = *minute;
        at += 6;
        if (at < text.size() && text[at] == ':') {
            const auto second = number(at + 1, 2);
            if (!second || *second > 60)
                return std::nullopt;
            tm.tm_sec = *second;
            at += 3;
            if (at < text.size() && text[at] == '.') {
                ++at;
                const std::size_t start = at;
                while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                    ++at;
                if (at == start)
                    return std::nullopt;
            }
        }
        // A time needs its zone: "Z" or +hh:mm / -hh:mm.
        if (at >= text.size())
            return std::nullopt;
        if (text[at] == 'Z') {
            ++at;
        } else if (text[at] == '+' || text[at] == '-') {
            const auto zh = number(at + 1, 2);
            const auto zm =
                at + 3 < text.size() && text[at + 3] == ':' ? number(at + 4, 2) : std::nullopt;
            if (!zh || !zm || *zh > 23 || *zm > 59)
                return std::nullopt;
            offset = (*zh * 60 + *zm) * 60 * (text[at] == '+' ? 1 : -1);
            at += 6;
        } else {
            return std::nullopt;
        }
    }
    if (at != text.size())
        return std::nullopt;
    return static_cast<std::int64_t>(timegm(&tm)) - offset;
}

} // namespace veltrop

#include "core/indexnow/post_memory.h"

#include "core/base/app_dir.h"
#include "core/base/crlf_lines.h"
#include "core/base/file_limits.h"
#include "core/base/files.h"
#include "core/base/text.h"

#include <algorithm>
#include <charconv>
#include <functional>

namespace veltrop {

namespace {

std::optional<std::int64_t> digits(std::string_view text) {
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::int64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Whether text holds a tab or a line break, which would break the store's lines.
bool breaksLine(std::string_view text) {
    // The three are below CR: one comparison for every other byte.
    return std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) <= '\r' && (c == '\t' || c == '\r' || c == '\n');
    });
}

// The days from 1970-01-01 to the first of that month (proleptic Gregorian calendar).
std::int64_t daysSince1970(int year, int month) {
    const int y = month <= 2 ? year - 1 : year;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5; // from March 1
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

} // namespace

PostMemory::PostMemory(const AppDir& dir)
    : dirPath_(dir.path(layout::kSitesDir)), path_(dir.path(kIndexNowMemoryFile)) {
    auto text = readFileIfExists(path_, limits::kPostMemoryBytes);
    if (!text || text->empty())
        return;
    const std::string_view all = texts_.emplace_back(std::move(*text));
    // About one post in 60 bytes: room for them without growing the index step by step.
    posts_.reserve(all.size() / 60 + 1);
    postIndex_.reserve(all.size() / 60 + 1);
    std::size_t lastEndpoint = PositionIndex::npos;
    forEachLine(all, [&](std::string_view line) {
        const auto tab1 = line.find('\t');
        const auto tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos)
            return;
        const auto when = digits(line.substr(0, tab1));
        if (!when)
            return;
        const std::string_view endpoint = line.substr(tab1 + 1, tab2 - tab1 - 1);
        const std::string_view url = line.substr(tab2 + 1);
        // The lines of one endpoint mostly follow each other.
        if (lastEndpoint == PositionIndex::npos || endpoints_[lastEndpoint] != endpoint) {
            lastEndpoint = endpointNumber(endpoint);
            if (lastEndpoint == PositionIndex::npos)
                lastEndpoint = addEndpoint(endpoint);
        }
        const std::size_t hash = hashOf(lastEndpoint, url);
        const std::size_t at = find(lastEndpoint, url, hash);
        if (at != PositionIndex::npos) {
            posts_[at].when = std::max(posts_[at].when, *when);
            return;
        }
        postIndex_.add(hash, posts_.size());
        posts_.push_back({lastEndpoint, url, *when});
    });
}

std::string_view PostMemory::keep(std::string_view text) {
    constexpr std::size_t kBlock = 64 * 1024;
    if (texts_.empty() || texts_.back().capacity() - texts_.back().size() < text.size())
        texts_.emplace_back().reserve(std::max(kBlock, text.size()));
    std::string& block = texts_.back();
    const std::size_t at = block.size();
    block += text; // within its capacity: the bytes already kept stay where they are
    return std::string_view(block).substr(at, text.size());
}

std::size_t PostMemory::endpointNumber(std::string_view endpoint) const {
    return endpointIndex_.find(std::hash<std::string_view>{}(endpoint),
                               [&](std::size_t i) { return endpoints_[i] == endpoint; });
}

std::size_t PostMemory::addEndpoint(std::string_view endpoint) {
    endpointIndex_.add(std::hash<std::string_view>{}(endpoint), endpoints_.size());
    endpoints_.push_back(endpoint);
    return endpoints_.size() - 1;
}

std::size_t PostMemory::hashOf(std::size_t endpoint, std::string_view url) {
    return std::hash<std::string_view>{}(url) ^ (endpoint * 0x9E3779B97F4A7C15ULL);
}

std::size_t PostMemory::find(std::size_t endpoint, std::string_view url, std::size_t hash) const {
    return postIndex_.find(hash, [&](std::size_t i) {
        return posts_[i].endpoint == endpoint && posts_[i].url == url;
    });
}

std::size_t PostMemory::findNext(std::size_t endpoint, std::string_view url,
                                 std::size_t& next) const {
    std::size_t at = next;
    if (at >= posts_.size() || posts_[at].endpoint != endpoint || posts_[at].url != url)
        at = find(endpoint, url, hashOf(endpoint, url));
    if (at != PositionIndex::npos)
        next = at + 1;
    return at;
}

PostMemory::EndpointPosts PostMemory::postsTo(std::string_view endpoint) const {
    EndpointPosts posts;
    posts.endpoint_ = endpointNumber(endpoint);
    if (posts.endpoint_ != PositionIndex::npos)
        posts.memory_ = this;
    return posts;
}

std::optional<std::int64_t> PostMemory::EndpointPosts::lastPosted(std::string_view url) const {
    if (memory_ == nullptr)
        return std::nullopt;
    const std::size_t at = memory_->findNext(endpoint_, url, next_);
    if (at == PositionIndex::npos)
        return std::nullopt;
    return memory_->posts_[at].when;
}

std::optional<std::int64_t> PostMemory::lastPosted(std::string_view endpoint,
                                                   std::string_view url) const {
    return postsTo(endpoint).lastPosted(url);
}

void PostMemory::record(std::string_view endpoint, std::span<const std::string_view> urls,
                        std::int64_t when) {
    // A tab or line break would break the store's lines; such an endpoint or URL cannot
    // have been posted as written anyway.
    if (breaksLine(endpoint))
        return;
    std::size_t number = endpointNumber(endpoint);
    if (number == PositionIndex::npos)
        number = addEndpoint(keep(endpoint));
    std::size_t next = 0;
    for (const std::string_view url : urls) {
        if (breaksLine(url))
            continue;
        const std::size_t at = findNext(number, url, next);
        if (at != PositionIndex::npos) {
            posts_[at].when = when;
            continue;
        }
        postIndex_.add(hashOf(number, url), posts_.size());
        posts_.push_back({number, keep(url), when});
    }
}

void PostMemory::save() const {
    ensureDir(dirPath_);
    CrlfFile file(path_);
    char number[24];
    for (const Post& post : posts_) {
        const auto end = std::to_chars(number, number + sizeof number, post.when).ptr;
        file.line({std::string_view(number, static_cast<std::size_t>(end - number)), "\t",
                   endpoints_[post.endpoint], "\t", post.url});
    }
    file.close();
}

std::int64_t resendPeriodSeconds(std::string_view hours) {
    const auto v = parseInt32(hours);
    const int h = v && *v >= 0 ? *v : kDefaultResendHours;
    return static_cast<std::int64_t>(h) * 3600;
}

std::optional<std::int64_t> parseW3cDateTime(std::string_view text) {
    // The number of the two digits at at; -1 when they are not both there.
    const auto two = [&](std::size_t at) {
        if (at + 2 > text.size())
            return -1;
        const unsigned high = static_cast<unsigned char>(text[at]) - '0';
        const unsigned low = static_cast<unsigned char>(text[at + 1]) - '0';
        return high < 10 && low < 10 ? static_cast<int>(high * 10 + low) : -1;
    };
    const auto digit = [&](std::size_t at) {
        return at < text.size() && text[at] >= '0' && text[at] <= '9';
    };
    // Whether text holds c at at.
    const auto is = [&](std::size_t at, char c) { return at < text.size() && text[at] == c; };
    int month = 1;
    int day = 1;
    std::int64_t seconds = 0; // into the day
    const int century = two(0);
    const int yearOfCentury = two(2);
    if (century < 0 || yearOfCentury < 0)
        return std::nullopt;
    const int year = century * 100 + yearOfCentury;
    std::size_t at = 4;
    if (at < text.size()) {
        month = is(at, '-') ? two(at + 1) : -1;
        if (month < 1 || month > 12)
            return std::nullopt;
        at += 3;
    }
    if (at < text.size()) {
        day = is(at, '-') ? two(at + 1) : -1;
        if (day < 1 || day > 31)
            return std::nullopt;
        at += 3;
    }
    std::int64_t offset = 0;
    if (at < text.size()) {
        if (text[at] != 'T')
            return std::nullopt;
        const int hour = two(at + 1);
        const int minute = is(at + 3, ':') ? two(at + 4) : -1;
        if (hour < 0 || minute < 0 || hour > 23 || minute > 59)
            return std::nullopt;
        seconds = hour * 3600 + minute * 60;
        at += 6;
        if (is(at, ':')) {
            const int second = two(at + 1);
            if (second < 0 || second > 60)
                return std::nullopt;
            seconds += second;
            at += 3;
            if (is(at, '.')) {
                ++at;
                const std::size_t start = at;
                while (digit(at))
                    ++at;
                if (at == start)
                    return std::nullopt;
            }
        }
        // A time needs its zone: "Z" or +hh:mm / -hh:mm.
        if (is(at, 'Z')) {
            ++at;
        } else if (is(at, '+') || is(at, '-')) {
            const int zh = two(at + 1);
            const int zm = is(at + 3, ':') ? two(at + 4) : -1;
            if (zh < 0 || zm < 0 || zh > 23 || zm > 59)
                return std::nullopt;
            offset = (zh * 60 + zm) * 60 * (text[at] == '+' ? 1 : -1);
            at += 6;
        } else {
            return std::nullopt;
        }
    }
    if (at != text.size())
        return std::nullopt;
    // A day past the end of its month runs on into the next, as a second 60 does into
    // the next minute.
    return daysSince1970(year, month) * 86400 + (day - 1) * 86400 + seconds - offset;
}

} // namespace veltrop

#include "core/indexnow/post_memory.h"

#include "core/base/app_database.h"
#include "core/base/app_dir.h"
#include "core/base/file_limits.h"
#include "core/base/files.h"
#include "core/base/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <vector>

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

// The days from 1970-01-01 to the first of that month (proleptic Gregorian calendar).
std::int64_t daysSince1970(int year, int month) {
    const int y = month <= 2 ? year - 1 : year;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5; // from March 1
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

// The number of the count digits at at (the first may be a blank where pad is set); -1
// when they are not there.
int digitsAt(std::string_view text, std::size_t at, std::size_t count, bool pad = false) {
    if (at + count > text.size())
        return -1;
    int v = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c == ' ' && pad && i == at)
            continue;
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// 1 to 12 for the month's three letters at at ("Jan"), 0 when they are not one.
int monthAt(std::string_view text, std::size_t at) {
    static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 0; m < 12; ++m)
        if (text.substr(at, 3) == kMonths[m])
            return m + 1;
    return 0;
}

// "hh:mm:ss" at at, in seconds into the day; -1 when it is not there.
std::int64_t timeOfDayAt(std::string_view text, std::size_t at) {
    if (text.size() < at + 8 || text[at + 2] != ':' || text[at + 5] != ':')
        return -1;
    const int hour = digitsAt(text, at, 2);
    const int minute = digitsAt(text, at + 3, 2);
    const int second = digitsAt(text, at + 6, 2);
    if (hour < 0 || minute < 0 || second < 0 || hour > 23 || minute > 59 || second > 60)
        return -1;
    return hour * 3600 + minute * 60 + second;
}

bool isDayName(std::string_view name, bool full) {
    static constexpr std::string_view kDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                 "Friday", "Saturday", "Sunday"};
    for (const std::string_view day : kDays)
        if (name == (full ? day : day.substr(0, 3)))
            return true;
    return false;
}

} // namespace

PostMemory::PostMemory(const AppDir& dir) : db_(openAppDatabase(dir)) {
    const std::string oldFile = dir.path(kOldIndexNowMemoryFile);
    if (fileExists(oldFile))
        takeOver(oldFile, dir.path(kTakenOverIndexNowMemoryFile));
}

void PostMemory::takeOver(const std::string& oldFile, const std::string& newName) {
    // Read before the transaction, so that other programs' writes wait only for the rows.
    const auto text = readFileIfExists(oldFile, limits::kPostMemoryBytes);
    Database::Transaction transaction(db_);
    // Another program may have taken it over while this one read it.
    if (!text || !fileExists(oldFile))
        return;
    Statement addEndpoint = db_.prepare(
        "INSERT INTO indexnow_endpoints(address) VALUES(?1) ON CONFLICT(address) DO NOTHING");
    Statement findEndpoint = db_.prepare("SELECT id FROM indexnow_endpoints WHERE address = ?1");
    Statement addPost = db_.prepare(
        "INSERT INTO indexnow_posts(endpoint, url, posted) VALUES(?1, ?2, ?3) "
        "ON CONFLICT(endpoint, url) DO UPDATE SET posted = max(posted, excluded.posted)");
    std::string lastEndpoint;
    std::int64_t lastId = 0;
    forEachLine(*text, [&](std::string_view line) {
        const auto tab1 = line.find('\t');
        const auto tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos)
            return;
        const auto when = digits(line.substr(0, tab1));
        if (!when)
            return;
        const std::string_view endpoint = line.substr(tab1 + 1, tab2 - tab1 - 1);
        // The lines of one endpoint mostly follow each other.
        if (lastEndpoint.empty() || endpoint != lastEndpoint) {
            addEndpoint.bind(1, endpoint).run();
            findEndpoint.bind(1, endpoint);
            findEndpoint.step();
            lastId = findEndpoint.int64(0);
            findEndpoint.reset();
            lastEndpoint = endpoint;
        }
        addPost.bind(1, lastId).bind(2, line.substr(tab2 + 1)).bind(3, *when).run();
    });
    transaction.commit();
    // Taken over: renamed, so that no later start reads it again. A start that ends
    // before the rename takes it over once more, which changes nothing (the latest time
    // counts).
    if (std::rename(oldFile.c_str(), newName.c_str()) != 0 && errno != ENOENT)
        throw IoError(oldFile, errno);
}

std::optional<std::int64_t> PostMemory::endpointId(std::string_view endpoint) const {
    Statement find = db_.prepare("SELECT id FROM indexnow_endpoints WHERE address = ?1");
    find.bind(1, endpoint);
    if (!find.step())
        return std::nullopt;
    return find.int64(0);
}

PostMemory::EndpointPosts PostMemory::postsTo(std::string_view endpoint) const {
    EndpointPosts posts;
    if (const auto id = endpointId(endpoint)) {
        posts.memory_ = this;
        posts.endpoint_ = *id;
    }
    return posts;
}

void PostMemory::EndpointPosts::read() const {
    // Kept only once whole: a read that fails leaves nothing half-read behind.
    std::string urls;
    std::vector<Post> posts;
    PositionIndex index;
    Statement rows =
        memory_->db_.prepare("SELECT url, posted FROM indexnow_posts WHERE endpoint = ?1");
    rows.bind(1, endpoint_);
    while (rows.step()) {
        const std::string_view url = rows.text(0);
        index.add(std::hash<std::string_view>{}(url), posts.size());
        posts.push_back({urls.size(), url.size(), rows.int64(1)});
        urls += url;
    }
    urls_ = std::move(urls);
    posts_ = std::move(posts);
    index_ = std::move(index);
    read_ = true;
}

std::optional<std::int64_t> PostMemory::EndpointPosts::lastPosted(std::string_view url) const {
    if (memory_ == nullptr)
        return std::nullopt;
    if (!read_)
        read();
    const std::size_t at = index_.find(std::hash<std::string_view>{}(url), [&](std::size_t i) {
        return std::string_view(urls_).substr(posts_[i].at, posts_[i].size) == url;
    });
    if (at == PositionIndex::npos)
        return std::nullopt;
    return posts_[at].when;
}

std::optional<std::int64_t> PostMemory::lastPosted(std::string_view endpoint,
                                                   std::string_view url) const {
    return postsTo(endpoint).lastPosted(url);
}

void PostMemory::record(std::string_view endpoint, std::span<const std::string_view> urls,
                        std::int64_t when) {
    Database::Transaction transaction(db_);
    db_.prepare("INSERT INTO indexnow_endpoints(address) VALUES(?1) "
                "ON CONFLICT(address) DO NOTHING")
        .bind(1, endpoint)
        .run();
    const std::int64_t id = *endpointId(endpoint);
    Statement add =
        db_.prepare("INSERT INTO indexnow_posts(endpoint, url, posted) "
                    "VALUES(?1, ?2, ?3) "
                    "ON CONFLICT(endpoint, url) DO UPDATE SET posted = excluded.posted");
    add.bind(1, id).bind(3, when);
    // In the table's order: each row goes next to the one before, on a page at hand.
    std::vector<std::string_view> sorted(urls.begin(), urls.end());
    std::sort(sorted.begin(), sorted.end());
    for (const std::string_view url : sorted)
        add.bind(2, url).run();
    transaction.commit();
}

std::size_t PostMemory::size() const {
    Statement count = db_.prepare("SELECT count(*) FROM indexnow_posts");
    count.step();
    return static_cast<std::size_t>(count.int64(0));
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

std::optional<std::int64_t> parseHttpDate(std::string_view text) {
    int day = -1;
    int month = 0;
    int year = -1;
    std::int64_t seconds = -1;
    const std::size_t comma = text.find(',');
    if (comma == 3 && text.size() == 29) {
        // "Sun, 06 Nov 1994 08:49:37 GMT"
        if (!isDayName(text.substr(0, 3), false) || text.substr(3, 2) != ", " || text[7] != ' ' ||
            text[11] != ' ' || text[16] != ' ' || text.substr(25) != " GMT")
            return std::nullopt;
        day = digitsAt(text, 5, 2);
        month = monthAt(text, 8);
        year = digitsAt(text, 12, 4);
        seconds = timeOfDayAt(text, 17);
    } else if (comma != std::string_view::npos && text.size() == comma + 24) {
        // "Sunday, 06-Nov-94 08:49:37 GMT"; a two-digit year is taken from 1970 to 2069.
        const std::string_view rest = text.substr(comma);
        if (!isDayName(text.substr(0, comma), true) || rest[1] != ' ' || rest[4] != '-' ||
            rest[8] != '-' || rest[11] != ' ' || rest.substr(20) != " GMT")
            return std::nullopt;
        day = digitsAt(rest, 2, 2);
        month = monthAt(rest, 5);
        const int yy = digitsAt(rest, 9, 2);
        year = yy < 0 ? -1 : yy < 70 ? 2000 + yy : 1900 + yy;
        seconds = timeOfDayAt(rest, 12);
    } else if (comma == std::string_view::npos && text.size() == 24) {
        // "Sun Nov  6 08:49:37 1994"
        if (!isDayName(text.substr(0, 3), false) || text[3] != ' ' || text[7] != ' ' ||
            text[10] != ' ' || text[19] != ' ')
            return std::nullopt;
        month = monthAt(text, 4);
        day = digitsAt(text, 8, 2, true);
        seconds = timeOfDayAt(text, 11);
        year = digitsAt(text, 20, 4);
    }
    if (day < 1 || day > 31 || month == 0 || year < 0 || seconds < 0)
        return std::nullopt;
    return daysSince1970(year, month) * 86400 + (day - 1) * 86400 + seconds;
}

} // namespace veltrop

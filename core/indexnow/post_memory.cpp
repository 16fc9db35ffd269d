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
#include <map>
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

// Reads a W3C date and time from its start, one field after the other.
struct DateCursor {
    std::string_view text;
    std::size_t at = 0;

    bool atEnd() const { return at >= text.size(); }
    bool is(char c) const { return at < text.size() && text[at] == c; }
    // Takes c when it comes next.
    bool take(char c) {
        if (!is(c))
            return false;
        ++at;
        return true;
    }
    // Takes the two digits that come next when their number lies within [low, high].
    std::optional<int> number(int low, int high) {
        if (at + 2 > text.size())
            return std::nullopt;
        const unsigned tens = static_cast<unsigned char>(text[at]) - '0';
        const unsigned ones = static_cast<unsigned char>(text[at + 1]) - '0';
        if (tens >= 10 || ones >= 10)
            return std::nullopt;
        const int value = static_cast<int>(tens * 10 + ones);
        if (value < low || value > high)
            return std::nullopt;
        at += 2;
        return value;
    }
    // The separator, then two digits within [low, high].
    std::optional<int> after(char separator, int low, int high) {
        return take(separator) ? number(low, high) : std::nullopt;
    }
    // "hh:mm", as minutes.
    std::optional<int> hoursAndMinutes() {
        const std::optional<int> hour = number(0, 23);
        const std::optional<int> minute = hour ? after(':', 0, 59) : std::nullopt;
        if (!minute)
            return std::nullopt;
        return *hour * 60 + *minute;
    }
};

// The time after "T": hh:mm, then :ss and a fraction of at least one digit, when given;
// as seconds into the day (the fraction dropped).
std::optional<std::int64_t> timeOfDay(DateCursor& c) {
    const std::optional<int> minutes = c.hoursAndMinutes();
    if (!minutes)
        return std::nullopt;
    std::int64_t seconds = std::int64_t{*minutes} * 60;
    if (!c.is(':'))
        return seconds;
    const std::optional<int> second = c.after(':', 0, 60);
    if (!second)
        return std::nullopt;
    seconds += *second;
    if (c.take('.')) {
        const std::size_t start = c.at;
        while (!c.atEnd() && c.text[c.at] >= '0' && c.text[c.at] <= '9')
            ++c.at;
        if (c.at == start)
            return std::nullopt;
    }
    return seconds;
}

// A time needs its zone: "Z" or +hh:mm / -hh:mm; the zone's offset from UTC in seconds.
std::optional<std::int64_t> zoneOffset(DateCursor& c) {
    if (c.take('Z'))
        return 0;
    const int sign = c.is('+') ? 1 : c.is('-') ? -1 : 0;
    if (sign == 0)
        return std::nullopt;
    ++c.at;
    const std::optional<int> minutes = c.hoursAndMinutes();
    if (!minutes)
        return std::nullopt;
    return std::int64_t{*minutes} * 60 * sign;
}

// The highest number a URL has; 0 when none has one. The URLs numbered last have their
// run of numbers with the highest first.
std::int64_t highestNumber(const Database& db) {
    Statement last = db.prepare("SELECT coalesce((SELECT last FROM indexnow_posted "
                                "ORDER BY first DESC LIMIT 1), 0)");
    last.step();
    return last.int64(0);
}

// Gives the URLs of one endpoint their numbers within a write transaction: a URL the
// database has keeps its own, a new one gets the next.
class UrlNumbering {
public:
    // next: the number the first new URL gets (by default one past the highest).
    UrlNumbering(const Database& db, std::int64_t endpoint, std::int64_t next = 0)
        : insert_(db.prepare("INSERT INTO indexnow_urls(endpoint, url, id) VALUES(?1, ?2, ?3) "
                             "ON CONFLICT(endpoint, url) DO NOTHING")),
          find_(db.prepare("SELECT id FROM indexnow_urls WHERE endpoint = ?1 AND url = ?2")),
          db_(db), next_(next > 0 ? next : highestNumber(db) + 1) {
        insert_.bind(1, endpoint);
        find_.bind(1, endpoint);
    }
    // The URL's number, given now when the database has none for it.
    std::int64_t number(std::string_view url) {
        insert_.bind(2, url).bind(3, next_).run();
        added_ = db_.changes() == 1;
        if (added_)
            return next_++;
        return *find(url);
    }
    // Whether the last number given was new.
    bool added() const { return added_; }
    // The number of a URL the database holds; nothing for another.
    std::optional<std::int64_t> find(std::string_view url) {
        find_.bind(2, url);
        std::optional<std::int64_t> number;
        if (find_.step())
            number = find_.int64(0);
        find_.reset();
        return number;
    }
    // The first number given here; those given since follow it.
    std::int64_t firstNew() const { return first_; }
    // The number the next new URL gets.
    std::int64_t next() const { return next_; }

private:
    Statement insert_;
    Statement find_;
    const Database& db_;
    std::int64_t next_;
    const std::int64_t first_ = next_;
    bool added_ = false;
};

// The runs of numbers in numbers (ascending, each once), first to last.
template <class Each> void forEachRun(std::span<const std::int64_t> numbers, Each each) {
    for (std::size_t first = 0; first < numbers.size();) {
        std::size_t last = first;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1)
            ++last;
        each(numbers[first], numbers[last]);
        first = last + 1;
    }
}

// Puts numbers in ascending order, each once. Numbers are given one after the other, so
// those of one post mostly lie close together: then they are marked in a table of their
// span and read back in order, in linear time; else sorted.
void ascendingOnce(std::vector<std::int64_t>& numbers) {
    if (numbers.empty())
        return;
    const auto [low, high] = std::minmax_element(numbers.begin(), numbers.end());
    const std::int64_t first = *low;
    const auto span = static_cast<std::uint64_t>(*high - first) + 1;
    if (span / 8 > numbers.size()) {
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        return;
    }
    std::vector<bool> given(static_cast<std::size_t>(span));
    for (const std::int64_t n : numbers)
        given[static_cast<std::size_t>(n - first)] = true;
    numbers.clear();
    for (std::size_t i = 0; i < given.size(); ++i)
        if (given[i])
            numbers.push_back(first + static_cast<std::int64_t>(i));
}

} // namespace

std::optional<std::int64_t> UrlNumbers::find(std::string_view url) const {
    const std::size_t at = index_.find(std::hash<std::string_view>{}(url), [&](std::size_t i) {
        return std::string_view(text_).substr(entries_[i].at, entries_[i].size) == url;
    });
    if (at == PositionIndex::npos)
        return std::nullopt;
    return entries_[at].number;
}

void UrlNumbers::add(std::string_view url, std::int64_t number) {
    index_.add(std::hash<std::string_view>{}(url), entries_.size());
    entries_.push_back({text_.size(), url.size(), number});
    text_ += url;
    highest_ = std::max(highest_, number);
}

UrlNumbers UrlNumbers::read(const Database& db, std::int64_t endpoint) {
    UrlNumbers numbers;
    // Numbers are given one after the other: the highest bounds the endpoint's URLs, so
    // the index is made once, not grown step by step.
    const auto bound = static_cast<std::size_t>(highestNumber(db));
    numbers.entries_.reserve(bound);
    numbers.index_.reserve(bound);
    Statement query = db.prepare("SELECT url, id FROM indexnow_urls WHERE endpoint = ?1");
    query.bind(1, endpoint);
    while (query.step())
        numbers.add(query.text(0), query.int64(1));
    return numbers;
}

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
    std::string lastEndpoint;
    std::optional<UrlNumbering> numbering;
    std::int64_t firstNew = 0;
    std::map<std::int64_t, std::int64_t> latest; // time by number, the latest of the file's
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
            // The URLs of every endpoint are numbered on from those before.
            const std::int64_t next = numbering ? numbering->next() : 0;
            numbering.emplace(db_, addEndpoint(endpoint), next);
            if (firstNew == 0)
                firstNew = numbering->firstNew();
            lastEndpoint = endpoint;
        }
        std::int64_t& time = latest[numbering->number(line.substr(tab2 + 1))];
        time = std::max(time, *when);
    });
    // A URL the database had keeps a later time of its own.
    Statement current = db_.prepare("SELECT last, posted FROM indexnow_posted WHERE first <= ?1 "
                                    "ORDER BY first DESC LIMIT 1");
    // New numbers that follow each other with one time are written as one run.
    std::vector<std::int64_t> run;
    std::int64_t runTime = 0;
    const auto flush = [&] {
        if (!run.empty())
            setPosted(run, runTime);
        run.clear();
    };
    for (const auto& [number, when] : latest) {
        if (number < firstNew) {
            current.bind(1, number);
            const bool later =
                current.step() && current.int64(0) >= number && current.int64(1) >= when;
            current.reset();
            if (later)
                continue;
        }
        if (run.empty() || number != run.back() + 1 || when != runTime)
            flush();
        run.push_back(number);
        runTime = when;
    }
    flush();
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

std::int64_t PostMemory::addEndpoint(std::string_view endpoint) {
    db_.prepare("INSERT INTO indexnow_endpoints(address) VALUES(?1) "
                "ON CONFLICT(address) DO NOTHING")
        .bind(1, endpoint)
        .run();
    return *endpointId(endpoint);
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
    // Kept only once whole: a read that fails leaves nothing half-read behind. The URLs
    // and the runs of times are read each in one pass of its table, and matched by number
    // here.
    UrlNumbers numbers = UrlNumbers::read(memory_->db_, endpoint_);
    const std::int64_t highest = numbers.highest();
    std::vector<std::int64_t> posted(static_cast<std::size_t>(highest) + 1, kNever);
    Statement runs = memory_->db_.prepare(
        "SELECT first, last, posted FROM indexnow_posted WHERE first <= ?1 AND last >= 1");
    runs.bind(1, highest);
    while (runs.step()) {
        const std::int64_t time = runs.int64(2);
        for (std::int64_t n = std::max<std::int64_t>(runs.int64(0), 1),
                          end = std::min(runs.int64(1), highest);
             n <= end; ++n)
            posted[static_cast<std::size_t>(n)] = time;
    }
    numbers_ = std::move(numbers);
    posted_ = std::move(posted);
    read_ = true;
}

std::optional<std::int64_t> PostMemory::EndpointPosts::lastPosted(std::string_view url) const {
    if (memory_ == nullptr)
        return std::nullopt;
    if (!read_)
        read();
    const std::optional<std::int64_t> number = numbers_.find(url);
    if (!number || *number < 0 || static_cast<std::uint64_t>(*number) >= posted_.size())
        return std::nullopt;
    const std::int64_t posted = posted_[static_cast<std::size_t>(*number)];
    if (posted == kNever)
        return std::nullopt;
    return posted;
}

std::optional<std::int64_t> PostMemory::lastPosted(std::string_view endpoint,
                                                   std::string_view url) const {
    return postsTo(endpoint).lastPosted(url);
}

const UrlNumbers* PostMemory::numbersFor(std::int64_t endpoint, std::size_t count) {
    if (const auto found = numbers_.find(endpoint); found != numbers_.end())
        return &found->second;
    // Reading every URL's number costs about what looking up a few of them one by one
    // does: worth it only for a post of many against the memory's size.
    if (count * 4 < static_cast<std::size_t>(highestNumber(db_)))
        return nullptr;
    return &numbers_.emplace(endpoint, UrlNumbers::read(db_, endpoint)).first->second;
}

void PostMemory::setPosted(std::span<const std::int64_t> numbers, std::int64_t when) {
    Statement before = db_.prepare("SELECT first, last, posted FROM indexnow_posted "
                                   "WHERE first < ?1 ORDER BY first DESC LIMIT 1");
    Statement inside = db_.prepare("SELECT last, posted FROM indexnow_posted "
                                   "WHERE first BETWEEN ?1 AND ?2 ORDER BY first DESC LIMIT 1");
    Statement cut = db_.prepare("UPDATE indexnow_posted SET last = ?2 WHERE first = ?1");
    Statement drop = db_.prepare("DELETE FROM indexnow_posted WHERE first BETWEEN ?1 AND ?2");
    Statement add =
        db_.prepare("INSERT INTO indexnow_posted(first, last, posted) VALUES(?1, ?2, ?3)");
    forEachRun(numbers, [&](std::int64_t first, std::int64_t last) {
        // The runs the new one overlaps give way to it: one that begins before it ends
        // before it, and what lies beyond it of one that ends after it stays as it was.
        std::optional<std::pair<std::int64_t, std::int64_t>> beyond; // last and time
        before.bind(1, first);
        if (before.step() && before.int64(1) >= first) {
            const std::int64_t start = before.int64(0);
            const std::int64_t end = before.int64(1);
            const std::int64_t posted = before.int64(2);
            before.reset();
            cut.bind(1, start).bind(2, first - 1).run();
            if (end > last)
                beyond.emplace(end, posted);
        } else {
            before.reset();
        }
        inside.bind(1, first).bind(2, last);
        if (inside.step() && inside.int64(0) > last)
            beyond.emplace(inside.int64(0), inside.int64(1));
        inside.reset();
        drop.bind(1, first).bind(2, last).run();
        add.bind(1, first).bind(2, last).bind(3, when).run();
        if (beyond)
            add.bind(1, last + 1).bind(2, beyond->first).bind(3, beyond->second).run();
    });
}

void PostMemory::record(std::string_view endpoint, std::span<const std::string_view> urls,
                        std::int64_t when) {
    Database::Transaction transaction(db_);
    const std::int64_t id = addEndpoint(endpoint);
    const UrlNumbers* known = numbersFor(id, urls.size());
    std::vector<std::int64_t> again; // numbers of the URLs posted
    again.reserve(urls.size());
    std::vector<std::string_view> rest; // URLs whose numbers were not read
    for (const std::string_view url : urls) {
        if (const auto number = known ? known->find(url) : std::nullopt)
            again.push_back(*number);
        else
            rest.push_back(url);
    }
    // In the table's order: each new row goes next to the one before, on a page at hand.
    std::sort(rest.begin(), rest.end());
    rest.erase(std::unique(rest.begin(), rest.end()), rest.end());
    if (!rest.empty()) {
        UrlNumbering numbering(db_, id);
        for (const std::string_view url : rest) {
            // Without the numbers read, a URL is mostly one the memory holds.
            const std::optional<std::int64_t> held = known ? std::nullopt : numbering.find(url);
            again.push_back(held ? *held : numbering.number(url));
        }
    }
    ascendingOnce(again);
    setPosted(again, when);
    transaction.commit();
}

std::size_t PostMemory::size() const {
    Statement count = db_.prepare("SELECT count(*) FROM indexnow_urls");
    count.step();
    return static_cast<std::size_t>(count.int64(0));
}

std::int64_t resendPeriodSeconds(std::string_view hours) {
    const auto v = parseInt32(hours);
    const int h = v && *v >= 0 ? *v : kDefaultResendHours;
    return static_cast<std::int64_t>(h) * 3600;
}

std::optional<std::int64_t> parseW3cDateTime(std::string_view text) {
    DateCursor c{text};
    const std::optional<int> century = c.number(0, 99);
    const std::optional<int> yearOfCentury = c.number(0, 99);
    if (!century || !yearOfCentury)
        return std::nullopt;
    const int year = *century * 100 + *yearOfCentury;
    std::optional<int> month = 1;
    std::optional<int> day = 1;
    std::optional<std::int64_t> seconds = 0; // into the day
    std::optional<std::int64_t> offset = 0;
    if (!c.atEnd())
        month = c.after('-', 1, 12);
    if (month && !c.atEnd())
        day = c.after('-', 1, 31);
    if (month && day && !c.atEnd()) {
        seconds = c.take('T') ? timeOfDay(c) : std::nullopt;
        offset = seconds ? zoneOffset(c) : std::nullopt;
    }
    if (!month || !day || !seconds || !offset || !c.atEnd())
        return std::nullopt;
    // A day past the end of its month runs on into the next, as a second 60 does into
    // the next minute.
    return daysSince1970(year, *month) * 86400 + std::int64_t{*day - 1} * 86400 + *seconds -
           *offset;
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
    return daysSince1970(year, month) * 86400 + std::int64_t{day - 1} * 86400 + seconds;
}

} // namespace veltrop

// The memory of what was posted when: per endpoint and URL, the time of the last post an
// IndexNow endpoint accepted. A run leaves out URLs posted within the resend period (search
// engines answer repeated submissions with 429), and a sitemap's lastmod is compared with
// it. Kept in the application folder's database (sites/veltrop.db): one row numbers each
// endpoint and URL, and one row holds the time of each run of numbers posted together;
// each accepted request is recorded in one transaction, so runs at once on one folder all
// keep what they posted.
#pragma once

#include "core/base/database.h"
#include "core/base/position_index.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class AppDir;

// Where earlier versions of the program kept the memory, one line per endpoint and URL:
//   <seconds since 1970, UTC> TAB <endpoint> TAB <URL>
// The first use of the memory takes such a file over into the database and renames it
// (kTakenOverIndexNowMemoryFile); nothing reads it afterwards.
inline constexpr std::string_view kOldIndexNowMemoryFile = "sites/vlxindexnow.vlx";
inline constexpr std::string_view kTakenOverIndexNowMemoryFile = "sites/vlxindexnow.vlx.imported";
// The resend period when the setting is empty or not a number.
inline constexpr int kDefaultResendHours = 24;

// The URLs of one endpoint as the memory holds them, each with its number in the
// database, found by their text.
class UrlNumbers {
public:
    // The number of url; nothing when it is not here.
    std::optional<std::int64_t> find(std::string_view url) const;
    // Adds a URL that find does not find.
    void add(std::string_view url, std::int64_t number);
    // The highest number here; 0 when empty.
    std::int64_t highest() const { return highest_; }
    // The URLs the database holds for the endpoint.
    static UrlNumbers read(const Database& db, std::int64_t endpoint);

private:
    struct Entry {
        std::size_t at; // the URL's bytes in text_
        std::size_t size;
        std::int64_t number;
    };
    std::string text_;
    std::vector<Entry> entries_;
    PositionIndex index_; // positions in entries_, by URL
    std::int64_t highest_ = 0;
};

class PostMemory {
public:
    // Opens the memory of the application folder (the database is made when missing) and
    // takes over the file of an earlier version when there is one: its lines go into the
    // database in one transaction (lines not in the file's form are dropped; of several
    // for one endpoint and URL, and of the file's and the database's, the latest time
    // counts), then the file is renamed. Throws IoError when the database or the file
    // cannot be read or written.
    explicit PostMemory(const AppDir& dir);

    // The posts to one endpoint, for looking up many URLs (a run's sitemap) without a
    // query each: the first look-up reads them all, as the memory holds them then. Valid
    // while the memory lives where it is (not moved).
    class EndpointPosts {
    public:
        // When url was last posted to the endpoint, in seconds since 1970; nothing when never.
        std::optional<std::int64_t> lastPosted(std::string_view url) const;

    private:
        friend class PostMemory;
        void read() const;

        const PostMemory* memory_ = nullptr; // null: never posted to the endpoint
        std::int64_t endpoint_ = 0;
        mutable bool read_ = false;
        mutable UrlNumbers numbers_;
        // When posted, by number; kNever for a number without its time.
        mutable std::vector<std::int64_t> posted_;
        static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();
    };
    EndpointPosts postsTo(std::string_view endpoint) const;

    // When url was last posted to endpoint, in seconds since 1970; nothing when never.
    std::optional<std::int64_t> lastPosted(std::string_view endpoint, std::string_view url) const;
    // Records that the endpoint accepted the URLs at when: one transaction, which waits
    // for another program's write to end (up to the database's busy time-out). A URL
    // remembered already has only its time rewritten. A record of many URLs against the
    // memory's size reads the numbers of all the endpoint's URLs, for it and later ones.
    void record(std::string_view endpoint, std::span<const std::string_view> urls,
                std::int64_t when);
    // The number of endpoints and URLs remembered.
    std::size_t size() const;

private:
    std::optional<std::int64_t> endpointId(std::string_view endpoint) const;
    std::int64_t addEndpoint(std::string_view endpoint);
    void takeOver(const std::string& oldFile, const std::string& newName);
    // The URLs remembered for the endpoint with their numbers, read at the first record of
    // count URLs that are many against the memory's size; null until then.
    const UrlNumbers* numbersFor(std::int64_t endpoint, std::size_t count);
    // Sets the time of the URLs numbered numbers (ascending, each once) to when.
    void setPosted(std::span<const std::int64_t> numbers, std::int64_t when);

    Database db_;
    std::map<std::int64_t, UrlNumbers> numbers_; // by endpoint
};

// The resend period setting in seconds: a whole number of hours, 0 or more; the default
// when the text is not one.
std::int64_t resendPeriodSeconds(std::string_view hours);

// A W3C date-time as sitemaps write lastmod ("2026-12-17", "2026-12-17T10:20:30+01:00",
// "2026-12-17T10:20Z", fractions of a second allowed), in seconds since 1970; nothing
// when the text is not one.
std::optional<std::int64_t> parseW3cDateTime(std::string_view text);

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT", or one of the two older forms
// "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994"), in seconds since
// 1970; nothing when the text is not one.
std::optional<std::int64_t> parseHttpDate(std::string_view text);

} // namespace veltrop

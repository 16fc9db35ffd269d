// The memory of what was posted when: per endpoint and URL, the time of the last post an
// IndexNow endpoint accepted. A run leaves out URLs posted within the resend period (search
// engines answer repeated submissions with 429), and a sitemap's lastmod is compared with
// it. Kept in sites/vlxindexnow.vlx, one line per endpoint and URL:
//   <seconds since 1970, UTC> TAB <endpoint> TAB <URL>
// ended by CR LF, and replaced atomically whenever it changes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace veltrop {

class AppDir;

inline constexpr std::string_view kIndexNowMemoryFile = "sites/vlxindexnow.vlx";
// The resend period when the setting is empty or not a number.
inline constexpr int kDefaultResendHours = 24;

class PostMemory {
public:
    // Reads the store of the application folder (empty when there is none). Lines that are
    // not in the store's form are dropped. Throws IoError when it cannot be read.
    explicit PostMemory(const AppDir& dir);

    // When url was last posted to endpoint, in seconds since 1970; nothing when never.
    std::optional<std::int64_t> lastPosted(std::string_view endpoint, std::string_view url) const;
    void record(std::string_view endpoint, std::span<const std::string> urls, std::int64_t when);
    // Writes the store atomically (the sites folder is created when missing).
    void save() const;
    std::size_t size() const { return posted_.size(); }

private:
    static std::string keyOf(std::string_view endpoint, std::string_view url);

    std::string dirPath_;
    std::string path_;
    std::unordered_map<std::string, std::int64_t> posted_; // endpoint TAB url -> time
};

// The resend period setting in seconds: a whole number of hours, 0 or more; the default
// when the text is not one.
std::int64_t resendPeriodSeconds(std::string_view hours);

// A W3C date-time as sitemaps write lastmod ("2026-12-17", "2026-12-17T10:20:30+01:00",
// "2026-12-17T10:20Z", fractions of a second allowed), in seconds since 1970; nothing
// when the text is not one.
std::optional<std::int64_t> parseW3cDateTime(std::string_view text);

} // namespace veltrop

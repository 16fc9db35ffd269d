// The memory of what was posted when: per endpoint and URL, the time of the last post an
// IndexNow endpoint accepted. A run leaves out URLs posted within the resend period (search
// engines answer repeated submissions with 429), and a sitemap's lastmod is compared with
// it. Kept in sites/vlxindexnow.vlx, one line per endpoint and URL:
//   <seconds since 1970, UTC> TAB <endpoint> TAB <URL>
// ended by CR LF, and replaced atomically whenever it changes.
#pragma once

#include "core/base/position_index.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class AppDir;

inline constexpr std::string_view kIndexNowMemoryFile = "sites/vlxindexnow.vlx";
// The resend period when the setting is empty or not a number.
inline constexpr int kDefaultResendHours = 24;

class PostMemory {
public:
    // Reads the store of the application folder (empty when there is none). Lines that are
    // not in the store's form are dropped; of several lines for one endpoint and URL the
    // latest time counts. Throws IoError when it cannot be read.
    explicit PostMemory(const AppDir& dir);
    // The texts of endpoints and URLs are kept in storage the memory owns: a copy would
    // point into the original's. Moving keeps that storage where it is.
    PostMemory(const PostMemory&) = delete;
    PostMemory& operator=(const PostMemory&) = delete;
    PostMemory(PostMemory&&) = default;
    PostMemory& operator=(PostMemory&&) = default;

    // The posts to one endpoint, for looking up many URLs (fastest in the order they were
    // recorded); valid while the memory lives and records nothing new.
    class EndpointPosts {
    public:
        // When url was last posted to the endpoint, in seconds since 1970; nothing when never.
        std::optional<std::int64_t> lastPosted(std::string_view url) const;

    private:
        friend class PostMemory;
        const PostMemory* memory_ = nullptr;
        std::size_t endpoint_ = 0;     // its number in the memory; memory_ null: never posted to
        mutable std::size_t next_ = 0; // where the post after the last one found stands
    };
    EndpointPosts postsTo(std::string_view endpoint) const;

    // When url was last posted to endpoint, in seconds since 1970; nothing when never.
    std::optional<std::int64_t> lastPosted(std::string_view endpoint, std::string_view url) const;
    void record(std::string_view endpoint, std::span<const std::string_view> urls,
                std::int64_t when);
    // Writes the store atomically (the sites folder is created when missing): the lines in
    // the order they were read, then those recorded since in the order of recording, so the
    // file does not change when the memory does not.
    void save() const;
    std::size_t size() const { return posts_.size(); }

private:
    struct Post {
        std::size_t endpoint; // position in endpoints_
        std::string_view url; // in texts_
        std::int64_t when;
    };

    std::string_view keep(std::string_view text);
    std::size_t endpointNumber(std::string_view endpoint) const; // npos when unknown
    std::size_t addEndpoint(std::string_view endpoint);
    // The position in posts_ of the post of url to endpoint; npos when none.
    std::size_t find(std::size_t endpoint, std::string_view url, std::size_t hash) const;
    // The same, trying first the post at next: the URLs of a run mostly come in the order
    // of the store (the order of an earlier run). next becomes the position after the one
    // found.
    std::size_t findNext(std::size_t endpoint, std::string_view url, std::size_t& next) const;
    static std::size_t hashOf(std::size_t endpoint, std::string_view url);

    std::string dirPath_;
    std::string path_;
    // The bytes endpoints_ and posts_ point into: the store as read, then blocks that take
    // the texts recorded since (a block is never grown past its capacity, so its bytes
    // never move).
    std::deque<std::string> texts_;
    std::vector<std::string_view> endpoints_;
    PositionIndex endpointIndex_; // positions in endpoints_
    std::vector<Post> posts_;
    PositionIndex postIndex_; // positions in posts_, by endpoint and URL
};

// The resend period setting in seconds: a whole number of hours, 0 or more; the default
// when the text is not one.
std::int64_t resendPeriodSeconds(std::string_view hours);

// A W3C date-time as sitemaps write lastmod ("2026-12-17", "2026-12-17T10:20:30+01:00",
// "2026-12-17T10:20Z", fractions of a second allowed), in seconds since 1970; nothing
// when the text is not one.
std::optional<std::int64_t> parseW3cDateTime(std::string_view text);

} // namespace veltrop

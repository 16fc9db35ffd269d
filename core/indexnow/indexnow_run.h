// What a submission run does for an IndexNow engine: which of a site's URLs go to the
// endpoint (the site's full URL, or a sitemap's URLs of the site's host that can be posted
// as written, less those the memory says need no post), and what the outcome says.
#pragma once

#include "core/indexnow/sitemap.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class PostMemory;

// How a front end names its two choices that send more, for the texts that say what to do
// when nothing was sent ("<force> to send again", "<all> to send them anyway"), and its step
// that makes a key ("Generate one (<generate>)").
struct IndexNowChoiceNames {
    std::string force = "submit with --force";
    std::string all = "submit with --all-urls";
    std::string generate = "veltrop-cli indexnow key generate";
};

// The run's IndexNow choices, given when it starts.
struct IndexNowInputs {
    // URLs from a sitemap; nothing: each site's full URL (or a sitemap read by the run,
    // below).
    std::optional<std::vector<SitemapUrl>> sitemap;
    // Without URLs above: a sitemap (a URL or a file) whose URLs every site of the run posts.
    // The run reads it, on its own thread, when the first IndexNow engine is due; one that
    // cannot be read fails the IndexNow engines, and the other engines go on.
    std::string sitemapSource;
    // Without either of the above: a site whose record names a sitemap (a URL or a file) has it
    // read by the run, on the run's thread, and posts its URLs (every one of them when the
    // record says so). A sitemap that cannot be read fails the site's IndexNow engines.
    bool siteSitemaps = false;
    bool all = false;   // every sitemap URL, whatever its lastmod
    bool force = false; // also URLs posted within the resend period
    IndexNowChoiceNames choiceNames;
};

// The longest URL a sitemap may list; a longer one is never posted.
inline constexpr std::size_t kMaxSitemapUrlLength = 2048;

struct IndexNowSelection {
    // To post, in sitemap order: views of the inputs' sitemap URLs or of the site's URL,
    // valid while those live.
    std::vector<std::string_view> urls;
    std::size_t otherHost = 0; // sitemap URLs of another host than the site's
    // Sitemap URLs that are not full http or https URLs with a host ("/a.html", "a.html").
    std::size_t notFull = 0;
    // Sitemap URLs that cannot be posted as written: a blank or a control character (a line
    // break, a tab) in them, or longer than kMaxSitemapUrlLength. Neither posted nor
    // remembered.
    std::size_t malformed = 0;
    std::size_t notUtf8 = 0;    // sitemap URLs with bytes that are not UTF-8
    std::size_t backslash = 0;  // a backslash before the path (browsers end the host there)
    std::size_t unreadable = 0; // refused by the URL parser (a port beyond 65535, a bad host)
    // Each sitemap URL left out for one of the five faults above, with why, in sitemap
    // order: for the error log.
    struct FaultyUrl {
        std::string_view url;
        std::string why;
    };
    std::vector<FaultyUrl> faulty;
    // URLs of the site's host outside the folder of the site's key location: its key file
    // does not cover them.
    std::size_t outsideKeyFolder = 0;
    std::size_t unchanged = 0; // lastmod not newer than their last post
    std::size_t recent = 0;    // posted within the resend period
    // To post, with a lastmod that could not be read: taken as changed (not counted when
    // every URL goes out whatever its lastmod).
    std::size_t unreadableLastmod = 0;
};

// The URLs of a site to post to endpoint at time now (seconds since 1970), with the site's
// key location (empty: the key file at the root covers every URL of the host).
IndexNowSelection selectIndexNowUrls(const IndexNowInputs& inputs, std::string_view siteUrl,
                                     std::string_view endpoint, const PostMemory& memory,
                                     std::int64_t now, std::int64_t resendPeriod,
                                     std::string_view keyLocation = {});

// Why nothing was posted (the outcome of an engine that had nothing to send).
std::string nothingToSendReason(const IndexNowSelection& selection, std::int64_t resendPeriod,
                                const IndexNowChoiceNames& names = {});
// The lines of the error log entry that lists the sitemap URLs left out as faulty, each
// with why (bytes that cannot be shown as they are written as \xNN); nothing when there are
// none. At most kListedFaultyUrls URLs, then how many more.
inline constexpr std::size_t kListedFaultyUrls = 100;
std::vector<std::string> faultyUrlLines(const IndexNowSelection& selection,
                                        std::string_view engine);
// What a posted engine's outcome says: how many URLs went out and what was left out.
std::string postedNote(const IndexNowSelection& selection, std::size_t posted,
                       bool validationPending, std::int64_t resendPeriod);

// "The site <url> has no IndexNow key. …": a run stops before an IndexNow engine with it.
std::string missingKeyMessage(std::string_view siteUrl, const IndexNowChoiceNames& names = {});

} // namespace veltrop

/*
 * Decides which URLs of a site go to an IndexNow endpoint and words the outcome of a run.
 * selectIndexNowUrls filters either the site's own URL or a sitemap's entries, and counts each URL
 * it leaves out under one reason in an IndexNowSelection. nothingToSendReason and postedNote then
 * turn those counts into the engine's outcome text. The selection's urls are views into the
 * inputs' sitemap or the site URL, so those must outlive it.
 */
#include "core/indexnow/indexnow_run.h"

#include "core/base/text.h"
#include "core/indexnow/indexnow.h"
#include "core/indexnow/post_memory.h"

#include <algorithm>

namespace veltrop {

namespace {

// Whole hours, truncated: 5400 seconds gives "1 hour", and a period under an hour gives "0 hours".
std::string period(std::int64_t seconds) {
    const std::int64_t hours = seconds / 3600;
    return std::to_string(hours) + (hours == 1 ? " hour" : " hours");
}

// Whether a sitemap URL can be posted as written: an address holds no blank and no control
// character (a line break in one would also break the line of the memory of posts).
bool isPostable(std::string_view url) {
    // Bytes up to 0x20 cover the blank and every C0 control; bytes above 0x7f pass, so UTF-8 text
    // is kept.
    return url.size() <= kMaxSitemapUrlLength && std::none_of(url.begin(), url.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte <= ' ' || byte == 0x7f;
           });
}

std::string malformedWhy() {
    return "with a blank or a control character, or longer than " +
           std::to_string(kMaxSitemapUrlLength) + " characters";
}

std::string outsideKeyFolderWhy() {
    return "outside the folder of the key location, which its key file does not cover";
}

} // namespace

IndexNowSelection selectIndexNowUrls(const IndexNowInputs& inputs, std::string_view siteUrl,
                                     std::string_view endpoint, const PostMemory& memory,
                                     std::int64_t now, std::int64_t resendPeriod,
                                     std::string_view keyLocation) {
    IndexNowSelection out;
    const std::string_view keyFolder = keyLocationFolder(keyLocation);
    const PostMemory::EndpointPosts posts = memory.postsTo(endpoint);
    // Applies the filters in a fixed order, so each left-out URL is counted under the first reason
    // only: key folder, then lastmod, then resend period.
    const auto keep = [&](std::string_view url, std::optional<std::int64_t> lastmod,
                          bool unreadable) {
        if (!inKeyLocationFolder(url, keyFolder)) {
            ++out.outsideKeyFolder;
            return;
        }
        if (inputs.all && inputs.force) { // nothing the memory says leaves a URL out
            out.urls.push_back(url);
            return;
        }
        const auto last = posts.lastPosted(url);
        // Unchanged needs both a remembered post and a readable lastmod: lastmod 1000 against a
        // post at 1000 is left out, and lastmod 1001 is kept.
        if (last && lastmod && !inputs.all && *lastmod <= *last) {
            ++out.unchanged;
            return;
        }
        // With resendPeriod 86400, a URL posted at 100000 is left out until now reaches 186400.
        if (last && !inputs.force && now - *last < resendPeriod) {
            ++out.recent;
            return;
        }
        out.urls.push_back(url);
        // Counted only for URLs that go out, and not with all, where lastmod plays no part.
        if (unreadable && !inputs.all)
            ++out.unreadableLastmod;
    };
    // Without a sitemap the site's own URL is the one candidate; it has no lastmod, so only the
    // key folder and the resend period can leave it out.
    if (!inputs.sitemap) {
        keep(siteUrl, std::nullopt, false);
        return out;
    }
    out.urls.reserve(inputs.sitemap->size());
    const auto site = splitUrl(siteUrl);
    // Most URLs begin with the site's scheme and authority: no parsing for them.
    const std::string_view sitePrefix = schemeAndAuthority(siteUrl);
    // A URL whose host differs only in case still matches through urlHost. When siteUrl has no
    // host, sitePrefix is empty and site is nothing, so no sitemap URL matches.
    const auto sameHost = [&](std::string_view url) {
        if (beginsWithAuthority(url, sitePrefix))
            return true;
        const auto host = urlHost(url);
        return site && host && iequals(*host, site->host);
    };
    for (const auto& entry : *inputs.sitemap) {
        if (!isPostable(entry.loc)) {
            ++out.malformed;
            continue;
        }
        if (!sameHost(entry.loc)) {
            // A URL with a host belongs to another host; one without is not a full http or https
            // URL.
            if (urlHost(entry.loc))
                ++out.otherHost;
            else
                ++out.notFull;
            continue;
        }
        keep(entry.loc, entry.lastmod, entry.lastmodUnreadable);
    }
    return out;
}

// Lists one reason for each nonzero count, in a fixed order; when every count is zero, the sitemap
// is taken to have listed nothing.
std::string nothingToSendReason(const IndexNowSelection& s, std::int64_t resendPeriod,
                                const IndexNowChoiceNames& names) {
    std::vector<std::string> reasons;
    if (s.recent > 0)
        reasons.push_back(countOf(s.recent, "URL") + " posted within the last " +
                          period(resendPeriod) + " (" + names.force + " to send again)");
    if (s.unchanged > 0)
        reasons.push_back(countOf(s.unchanged, "URL") +
                          (s.unchanged == 1 ? " unchanged since its last post ("
                                            : " unchanged since their last post (") +
                          names.all +
                          (s.unchanged == 1 ? " to send it anyway)" : " to send them anyway)"));
    if (s.otherHost > 0)
        reasons.push_back(countOf(s.otherHost, "sitemap URL") + " of another host than the site's");
    if (s.notFull > 0)
        reasons.push_back(countOf(s.notFull, "sitemap URL") +
                          (s.notFull == 1 ? " not a full URL" : " not full URLs"));
    if (s.malformed > 0)
        reasons.push_back(countOf(s.malformed, "sitemap URL") + " " + malformedWhy());
    if (s.outsideKeyFolder > 0)
        reasons.push_back(countOf(s.outsideKeyFolder, "URL") + " " + outsideKeyFolderWhy());
    if (reasons.empty())
        reasons.emplace_back("the sitemap lists no URL");
    std::string text = "Nothing sent:";
    // The first reason follows the colon after a blank, and each later one follows "; ".
    const char* separator = " ";
    for (const auto& reason : reasons) {
        text += separator;
        text += reason;
        separator = "; ";
    }
    return text;
}

// Unlike nothingToSendReason, this also reports URLs whose lastmod could not be read, since those
// were posted rather than left out.
std::string postedNote(const IndexNowSelection& s, std::size_t posted, bool validationPending,
                       std::int64_t resendPeriod) {
    std::string text = countOf(posted, "URL") + " posted";
    if (validationPending)
        text += ", key validation pending";
    if (s.recent > 0)
        text += "; " + std::to_string(s.recent) + " left out, posted within the last " +
                period(resendPeriod);
    if (s.unchanged > 0)
        text += "; " + std::to_string(s.unchanged) + " left out, unchanged since " +
                (s.unchanged == 1 ? "its" : "their") + " last post";
    if (s.otherHost > 0)
        text += "; " + std::to_string(s.otherHost) + " left out, of another host";
    if (s.notFull > 0)
        text += "; " + std::to_string(s.notFull) + " left out, " +
                (s.notFull == 1 ? "not a full URL" : "not full URLs");
    if (s.malformed > 0)
        text += "; " + std::to_string(s.malformed) + " left out, " + malformedWhy();
    if (s.unreadableLastmod > 0)
        text += "; " + std::to_string(s.unreadableLastmod) +
                " with a lastmod that could not be read, taken as changed";
    if (s.outsideKeyFolder > 0)
        text += "; " + std::to_string(s.outsideKeyFolder) + " left out, " + outsideKeyFolderWhy();
    return text;
}

std::string missingKeyMessage(std::string_view siteUrl, const IndexNowChoiceNames& names) {
    return "The site " + std::string(siteUrl) + " has no IndexNow key. Generate one (" +
           names.generate + "), upload its key file to the site and submit again.";
}

} // namespace veltrop

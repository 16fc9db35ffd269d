#include "core/indexnow/indexnow_run.h"

#include "core/base/text.h"
#include "core/indexnow/indexnow.h"
#include "core/indexnow/post_memory.h"
#include "core/url/web_url.h"

#include <algorithm>

namespace veltrop {

namespace {

std::string period(std::int64_t seconds) {
    const std::int64_t hours = seconds / 3600;
    return std::to_string(hours) + (hours == 1 ? " hour" : " hours");
}

// Printable ASCII without a blank: such a URL that begins with the site's scheme and
// authority is of the site's host as it stands, with no need to read it again.
bool plainAscii(std::string_view url) {
    return std::all_of(url.begin(), url.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

std::string malformedWhy() {
    return "with a blank or a control character, or longer than " +
           std::to_string(kMaxSitemapUrlLength) + " characters";
}

// The counts of the faults that have no text of their own above, with what they say.
struct FaultCount {
    std::size_t count;
    std::string_view why;
};
std::vector<FaultCount> faultCounts(const IndexNowSelection& s) {
    return {{s.notUtf8, urlFaultText(UrlFault::NotUtf8)},
            {s.backslash, urlFaultText(UrlFault::Backslash)},
            {s.unreadable, urlFaultText(UrlFault::Unreadable)}};
}

// A URL for the error log: control bytes, and every byte above 0x7f when the URL is not
// UTF-8, as \xNN.
std::string shown(std::string_view url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const bool utf8 = isUtf8(url);
    std::string out;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && !utf8)) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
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
    // authorityEnd: where the URL's scheme and authority end, when known.
    const auto keep = [&](std::string_view url, std::size_t authorityEnd,
                          std::optional<std::int64_t> lastmod, bool unreadable) {
        if (!inKeyLocationFolder(url, keyFolder, authorityEnd)) {
            ++out.outsideKeyFolder;
            return;
        }
        if (inputs.all && inputs.force) { // nothing the memory says leaves a URL out
            out.urls.push_back(url);
            return;
        }
        const auto last = posts.lastPosted(url);
        if (last && lastmod && !inputs.all && *lastmod <= *last) {
            ++out.unchanged;
            return;
        }
        if (last && !inputs.force && now - *last < resendPeriod) {
            ++out.recent;
            return;
        }
        out.urls.push_back(url);
        if (unreadable && !inputs.all)
            ++out.unreadableLastmod;
    };
    if (!inputs.sitemap) {
        keep(siteUrl, std::string_view::npos, std::nullopt, false);
        return out;
    }
    out.urls.reserve(inputs.sitemap->size());
    const auto site = splitUrl(siteUrl);
    // Most URLs begin with the site's scheme and authority: no parsing for them.
    const std::string_view sitePrefix = schemeAndAuthority(siteUrl);
    for (const auto& entry : *inputs.sitemap) {
        const std::string& url = entry.loc;
        if (url.size() > kMaxSitemapUrlLength) {
            ++out.malformed;
            out.faulty.push_back(
                {url, "longer than " + std::to_string(kMaxSitemapUrlLength) + " characters"});
            continue;
        }
        std::size_t authorityEnd = sitePrefix.size();
        if (!beginsWithAuthority(url, sitePrefix) || !plainAscii(url)) {
            const WebUrl read = readWebUrl(url);
            authorityEnd = read.authorityEnd;
            switch (read.fault) {
            case UrlFault::None:
                break;
            case UrlFault::BlankOrControl:
                ++out.malformed;
                break;
            case UrlFault::NotUtf8:
                ++out.notUtf8;
                break;
            case UrlFault::NotFull:
                ++out.notFull;
                break;
            case UrlFault::Backslash:
                ++out.backslash;
                break;
            case UrlFault::Unreadable:
                ++out.unreadable;
                break;
            }
            if (read.fault != UrlFault::None) {
                std::string why(urlFaultText(read.fault));
                if (!read.detail.empty())
                    why += " (" + read.detail + ")";
                out.faulty.push_back({url, std::move(why)});
                continue;
            }
            if (!site || read.host != site->host) {
                ++out.otherHost;
                continue;
            }
        }
        keep(url, authorityEnd, entry.lastmod, entry.lastmodUnreadable);
    }
    return out;
}

std::vector<std::string> faultyUrlLines(const IndexNowSelection& selection,
                                        std::string_view engine) {
    if (selection.faulty.empty())
        return {};
    std::vector<std::string> lines{"IndexNow URLs Left Out: " + std::string(engine)};
    const std::size_t listed = std::min(selection.faulty.size(), kListedFaultyUrls);
    for (std::size_t i = 0; i < listed; ++i)
        lines.push_back(shown(selection.faulty[i].url) + " - " + selection.faulty[i].why);
    if (selection.faulty.size() > listed)
        lines.push_back("and " + countOf(selection.faulty.size() - listed, "more URL"));
    return lines;
}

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
    for (const auto& [count, why] : faultCounts(s)) {
        if (count > 0)
            reasons.push_back(countOf(count, "sitemap URL") + " " + std::string(why));
    }
    if (s.outsideKeyFolder > 0)
        reasons.push_back(countOf(s.outsideKeyFolder, "URL") + " " + outsideKeyFolderWhy());
    if (reasons.empty())
        reasons.emplace_back("the sitemap lists no URL");
    std::string text = "Nothing sent:";
    const char* separator = " ";
    for (const auto& reason : reasons) {
        text += separator;
        text += reason;
        separator = "; ";
    }
    return text;
}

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
    for (const auto& [count, why] : faultCounts(s)) {
        if (count > 0)
            text += "; " + std::to_string(count) + " left out, " + std::string(why);
    }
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

/*
 * Turns a list of page URLs into IndexNow submissions and interprets the answers. URLs are split
 * with readWebUrl into views of scheme, authority and host. makeIndexNowBatches groups the URLs by
 * lower-cased host into batches of at most the given limit. indexNowJson writes each batch as the
 * request body, with appendJsonString escaping every value. The classify functions turn an HTTP
 * status or a failure text into the note or message shown. Key checks cover the key's own form,
 * where its file lives and which folder of the site a key location covers.
 */
#include "core/indexnow/indexnow.h"

#include "core/base/ini_file.h"
#include "core/base/settings.h"
#include "core/base/text.h"
#include "core/indexnow/post_memory.h"
#include "core/url/web_url.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <unordered_map>

namespace veltrop {

namespace {

// The characters a key may hold: ASCII letters, digits and '-'.
bool keyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

std::string withNote(std::string_view status, std::string_view meaning, std::string_view todo) {
    std::string text = "IndexNow ";
    text += status;
    text += ": ";
    text += meaning;
    text += " - ";
    text += todo;
    return text;
}

} // namespace

bool isIndexNowDefinition(const IniFile& definition) {
    // KIND in the SITE section is compared without regard to letter case, so any casing of
    // kIndexNowKind counts.
    return iequals(definition.readString("SITE", "KIND"), kIndexNowKind);
}

std::string indexNowEndpoint(std::string_view engine, const IniFile& definition,
                             const Endpoints& endpoints) {
    // An endpoint set for the engine wins over the definition's ACTION; an entry that is present
    // but empty falls through to ACTION.
    const auto it = endpoints.indexNow.find(std::string(engine));
    if (it != endpoints.indexNow.end() && !it->second.empty())
        return it->second;
    return definition.readString("SITE", "ACTION");
}

bool isValidIndexNowKey(std::string_view key) {
    // Length is checked before the characters, so a 7- or 130-character key fails whatever it
    // holds.
    return key.size() >= 8 && key.size() <= 128 && std::all_of(key.begin(), key.end(), keyChar);
}

std::optional<std::string> indexNowKeyProblem(std::string_view key) {
    if (isValidIndexNowKey(key))
        return std::nullopt;
    return "The IndexNow key must be 8 to 128 characters of a-z, A-Z, 0-9 and \"-\"; '" +
           std::string(key) + "' is not.";
}

// Eight 32-bit words from std::random_device, each written as four bytes of two lower-case hex
// digits, give a 32-character key that passes isValidIndexNowKey. Bytes go low byte first, high
// nibble first within a byte: the word 0x12345678 gives "78563412".
std::string generateIndexNowKey() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device random; // the system's random source (/dev/urandom)
    std::string key;
    key.reserve(32);
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t word = random();
        for (int shift = 0; shift < 32; shift += 8)
            key += kHex[(word >> (shift + 4)) & 15], key += kHex[(word >> shift) & 15];
    }
    return key;
}

namespace {

// The parts of an http or https URL as written (not lower-cased).
struct UrlViews {
    std::string_view scheme;
    std::string_view authority;
    std::string_view host;
    std::string_view schemeAndAuthority; // from the start to the end of the authority
};

// Nothing when readWebUrl finds a fault.
std::optional<UrlViews> urlViews(std::string_view url) {
    // The positions from readWebUrl are offsets into url, so every view points into the caller's
    // text and is valid only as long as that text is.
    const WebUrl read = readWebUrl(url);
    if (read.fault != UrlFault::None)
        return std::nullopt;
    UrlViews parts;
    parts.scheme = url.substr(0, url.find("://"));
    parts.authority = url.substr(read.hostBegin, read.authorityEnd - read.hostBegin);
    parts.host = url.substr(read.hostBegin, read.hostEnd - read.hostBegin);
    parts.schemeAndAuthority = url.substr(0, read.authorityEnd);
    return parts;
}

} // namespace

std::optional<UrlParts> splitUrl(std::string_view url) {
    const auto views = urlViews(url);
    if (!views)
        return std::nullopt;
    // Scheme and host are lower-cased, but the authority is kept as written.
    return UrlParts{asciiLower(views->scheme), std::string(views->authority),
                    asciiLower(views->host)};
}

std::string_view schemeAndAuthority(std::string_view url) {
    const auto views = urlViews(url);
    // Empty when the URL cannot be read, and beginsWithAuthority never matches an empty prefix.
    return views ? views->schemeAndAuthority : std::string_view();
}

bool beginsWithAuthority(std::string_view url, std::string_view schemeAndAuthority) {
    if (schemeAndAuthority.empty() || !url.starts_with(schemeAndAuthority))
        return false;
    if (url.size() == schemeAndAuthority.size())
        return true;
    const char next = url[schemeAndAuthority.size()];
    return next == '/' || next == '?' || next == '#';
}

std::optional<std::string_view> urlHost(std::string_view url) {
    const auto views = urlViews(url);
    if (!views)
        return std::nullopt;
    // The host as written, not lower-cased.
    return views->host;
}

std::optional<std::string> keyFileUrl(std::string_view siteUrl, std::string_view key,
                                      std::string_view keyLocation) {
    if (!keyLocation.empty())
        return std::string(keyLocation);
    const auto parts = splitUrl(siteUrl);
    if (!parts)
        return std::nullopt;
    return parts->scheme + "://" + parts->authority + "/" + std::string(key) + ".txt";
}

std::optional<std::string> keyLocationProblem(std::string_view siteUrl,
                                              std::string_view keyLocation) {
    // No location is no problem, since keyFileUrl then uses the site's root.
    if (keyLocation.empty())
        return std::nullopt;
    const std::string quoted = "The key location '" + std::string(keyLocation) + "' ";
    const WebUrl read = readWebUrl(keyLocation);
    // A NotFull fault passes this test and is then refused by urlViews with the "not an absolute
    // URL" message; every other fault gives readWebUrl's own text.
    if (read.fault != UrlFault::None && read.fault != UrlFault::NotFull)
        return quoted + "cannot be used, " + std::string(urlFaultText(read.fault)) +
               (read.detail.empty() ? "" : " (" + read.detail + ")") +
               ": give the key file's full address, such as https://<site's host>/<key>.txt.";
    const auto location = urlViews(keyLocation);
    if (!location)
        return quoted + "is not an absolute http or https URL: give the key file's full address, "
                        "such as https://<site's host>/<key>.txt.";
    const auto site = urlViews(siteUrl);
    if (!site)
        return quoted + "cannot be checked: the site's URL '" + std::string(siteUrl) +
               "' is not an http or https address.";
    // Only the hosts are compared, without regard to case; ports and schemes may differ.
    if (!iequals(location->host, site->host))
        return quoted + "is on the host " + std::string(location->host) +
               ", not on the site's host " + std::string(site->host) +
               ": a key file proves only its own host.";
    return std::nullopt;
}

std::string_view keyLocationFolder(std::string_view keyLocation) {
    const auto views = urlViews(keyLocation);
    if (!views)
        return "/";
    std::string_view path = keyLocation.substr(views->schemeAndAuthority.size());
    path = path.substr(0, path.find_first_of("?#"));
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return "/";
    return path.substr(0, slash + 1);
}

bool inKeyLocationFolder(std::string_view url, std::string_view folder, std::size_t authorityEnd) {
    // A root folder takes every URL without reading it. A caller that already knows authorityEnd
    // passes it; npos makes the function read the URL itself.
    if (folder == "/")
        return true;
    if (authorityEnd == std::string_view::npos) {
        const auto views = urlViews(url);
        if (!views)
            return false;
        authorityEnd = views->schemeAndAuthority.size();
    }
    std::string_view path = url.substr(authorityEnd);
    path = path.substr(0, path.find_first_of("?#"));
    // Browsers read a backslash as "/" and take out "." and ".." segments (also written
    // %2e): "/blog/../shop/" is in /shop/. Such a path is not taken for one in the folder.
    if (path.find('\\') != std::string_view::npos)
        return false;
    // Each segment between slashes is lower-cased before the test, so "%2E" is caught as well as
    // "%2e".
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t end = std::min(path.find('/', at + 1), path.size());
        const std::string segment = asciiLower(path.substr(at + 1, end - at - 1));
        if (segment == "." || segment == ".." || segment == "%2e" || segment == ".%2e" ||
            segment == "%2e." || segment == "%2e%2e")
            return false;
        at = end;
    }
    // A plain prefix test works because the folder ends in a slash: /shop/ takes /shop/a but not
    // /shopping/.
    return path.starts_with(folder);
}

std::vector<IndexNowBatch> makeIndexNowBatches(std::span<const std::string_view> urls,
                                               std::size_t limit) {
    // A zero limit is refused because no batch could hold a URL.
    if (limit == 0)
        throw std::invalid_argument("IndexNow batch limit 0");
    constexpr std::size_t kNoBatch = static_cast<std::size_t>(-1);
    struct Host {
        std::size_t order;     // when it first appeared
        std::size_t lastBatch; // its last batch
    };
    std::vector<IndexNowBatch> batches;
    std::vector<std::size_t> batchHostOrder;
    std::unordered_map<std::string, Host> hosts;
    std::string host;                                      // the URL's, lower-cased
    std::unordered_map<std::string, Host>::iterator found; // the entry of host
    std::string_view prefix; // the scheme and authority of the last URL parsed
    for (const std::string_view url : urls) {
        // Most URLs begin as the one before: no parsing, lower-casing or look-up for them.
        if (!beginsWithAuthority(url, prefix)) {
            const auto views = urlViews(url);
            // A URL that readWebUrl refuses goes into no batch.
            if (!views)
                continue;
            prefix = views->schemeAndAuthority;
            // hosts.empty() guards the first URL, while found is not yet set. A new authority with
            // the same host (another port or scheme) keeps the current entry.
            if (hosts.empty() || !iequals(views->host, host)) {
                host = asciiLower(views->host);
                // try_emplace keeps an existing entry, so a host seen before resumes its own order
                // and last batch. hosts.size() is read before the insert, so it is the new host's
                // place.
                found = hosts.try_emplace(host, Host{hosts.size(), kNoBatch}).first;
            }
        }
        Host& h = found->second;
        // A host fills its current batch up to limit and then opens a new one. With limit 2 and
        // URLs a1 b1 a2 a3, the batches are a[a1 a2], b[b1], a[a3], reordered below to a[a1 a2],
        // a[a3], b[b1].
        if (h.lastBatch == kNoBatch || batches[h.lastBatch].urls.size() >= limit) {
            h.lastBatch = batches.size();
            batches.push_back({host, {}});
            batchHostOrder.push_back(h.order);
        }
        batches[h.lastBatch].urls.push_back(url);
    }
    // Keep each host's requests together, in the order the hosts first appeared.
    if (hosts.size() > 1) {
        std::vector<std::size_t> order(batches.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return batchHostOrder[a] < batchHostOrder[b];
        });
        std::vector<IndexNowBatch> sorted;
        sorted.reserve(batches.size());
        for (const std::size_t i : order)
            sorted.push_back(std::move(batches[i]));
        batches = std::move(sorted);
    }
    return batches;
}

namespace {

// The first byte at or after from that a JSON string cannot hold as it is (a control
// byte, '"' or '\'); text.size() when there is none. Eight bytes at a time: a byte of a
// word is below 0x20 or equal to one of the two when the usual has-a-zero-byte test finds
// one in (word - 0x20...) or in word XOR '"'... or word XOR '\'....
std::size_t firstToEscape(std::string_view text, std::size_t from) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const auto hasZeroByte = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
    const auto hasByteBelow0x20 = [](std::uint64_t v) {
        return ((v - kOnes * 0x20) & ~v & kHighs) != 0;
    };
    // Whole words are only tested. When one may hold such a byte, the loop stops and the
    // byte-by-byte loop finds the exact one, so a false alarm only costs a byte-wise scan of the
    // rest.
    std::size_t i = from;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (hasByteBelow0x20(word) || hasZeroByte(word ^ (kOnes * '"')) ||
            hasZeroByte(word ^ (kOnes * '\\')))
            break;
    }
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == '"' || c == '\\')
            return i;
    }
    return text.size();
}

} // namespace

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    // Runs of bytes that need no escape go in whole.
    std::size_t plain = 0;
    // plain is the start of the text not yet copied. Each round copies up to the byte to escape,
    // writes its escape, and searches again from the byte after it: a"b gives "a\"b". Bytes from
    // 0x80 up pass unchanged.
    for (std::size_t i = firstToEscape(text, 0); i < text.size(); i = firstToEscape(text, plain)) {
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
}

std::string jsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    appendJsonString(out, text);
    return out;
}

std::string indexNowJson(const IndexNowBatch& batch, std::string_view key,
                         std::string_view keyLocation) {
    // The reserve estimate allows 64 bytes for the field names and punctuation, plus each value's
    // length, plus per URL its two quotes and a comma. Escapes can still grow the string past it.
    std::size_t size = 64 + batch.host.size() + key.size() + keyLocation.size();
    for (const auto& url : batch.urls)
        size += url.size() + 3;
    std::string out;
    out.reserve(size);
    out += "{\"host\":";
    appendJsonString(out, batch.host);
    out += ",\"key\":";
    appendJsonString(out, key);
    // The keyLocation field is written only when a location is set.
    if (!keyLocation.empty()) {
        out += ",\"keyLocation\":";
        appendJsonString(out, keyLocation);
    }
    out += ",\"urlList\":[";
    for (std::size_t i = 0; i < batch.urls.size(); ++i) {
        if (i > 0)
            out += ',';
        appendJsonString(out, batch.urls[i]);
    }
    out += "]}";
    return out;
}

IndexNowAnswer classifyIndexNowStatus(int status) {
    // Every status handed here counts as posted; only 202 adds a note.
    IndexNowAnswer answer;
    answer.posted = true;
    if (status == 202)
        answer.note = "key validation pending";
    return answer;
}

int statusOfFailure(std::string_view failureText) {
    constexpr std::string_view kPrefix = "151: ";
    // Reads the three digits after "151: ": "151: 403 Forbidden" gives 403. Any other form gives
    // 0, which classifyIndexNowFailure treats as a failure with no status and shows as it is.
    if (!failureText.starts_with(kPrefix) || failureText.size() < kPrefix.size() + 3)
        return 0;
    int status = 0;
    for (std::size_t i = kPrefix.size(); i < kPrefix.size() + 3; ++i) {
        if (failureText[i] < '0' || failureText[i] > '9')
            return 0;
        status = status * 10 + (failureText[i] - '0');
    }
    return status;
}

IndexNowAnswer classifyIndexNowFailure(std::string_view failureText, std::string_view keyLocation) {
    IndexNowAnswer answer;
    switch (statusOfFailure(failureText)) {
    case 400:
        answer.failureText =
            withNote("400", "bad request",
                     "check that every URL is a full http or https address of the site");
        break;
    case 403:
        answer.failureText = withNote(
            "403", "key not valid",
            "upload the key file (veltrop-cli indexnow key write) to the site's root or key "
            "location and confirm it with veltrop-cli indexnow key check");
        break;
    case 422:
        if (keyLocation.empty()) {
            answer.failureText =
                withNote("422", "URLs don't belong to the host or the key does not match",
                         "submit only URLs of the site's own host and make the key file hold "
                         "exactly the site's key");
        } else {
            answer.failureText =
                withNote("422", "URLs don't belong to the host or the key does not match",
                         "submit only URLs of the site's own host in the folder " +
                             std::string(keyLocationFolder(keyLocation)) +
                             " of the key location and below, and make the key file at the key "
                             "location " +
                             std::string(keyLocation) + " hold exactly the site's key");
        }
        break;
    case 429:
        answer.failureText =
            withNote("429", "too many requests",
                     "wait before submitting again; the run leaves out URLs posted within the "
                     "resend period unless forced");
        break;
    case 0: // no status: the request itself failed
        answer.failureText = std::string(failureText);
        break;
    default:
        // The status is read a second time for the message; here it is neither 0 nor one of the
        // four handled.
        answer.failureText = "IndexNow " + std::to_string(statusOfFailure(failureText)) +
                             ": the endpoint did not accept the request (" +
                             std::string(failureText) + ") - check the engine's endpoint setting";
        break;
    }
    return answer;
}

std::optional<std::int64_t> retryAfterWait(std::string_view value, std::int64_t now) {
    // Blanks and tabs are trimmed first.
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    // Up to nine digits are read as seconds, and nine digits always fit a 32-bit int for
    // std::stoi: " 120 " gives 120.
    if (!value.empty() && value.size() <= 9 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::stoi(std::string(value));
    if (const auto when = parseHttpDate(value))
        return std::max<std::int64_t>(*when - now, 0);
    return std::nullopt;
}

} // namespace veltrop

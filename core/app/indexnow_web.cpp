/*
 * Checks that a site serves its IndexNow key file and explains the outcome to the user in a
 * message. checkIndexNowKey validates the key, builds the file's URL, fetches at most 4096 bytes
 * and compares the body with the key. On a mismatch, looksLikeHtml and described turn the body
 * into words. The mismatch, HTML and HTTP-status messages end with the instruction to upload the
 * file and check again.
 */
#include "core/app/indexnow_web.h"

#include "core/base/files.h"
#include "core/base/text.h"
#include "core/indexnow/indexnow.h"

#include <vector>

namespace veltrop {

namespace {

constexpr std::size_t kKeyFileBytes = 4096;

// Only the first 64 bytes after leading blanks and line ends are lowercased and tested. So "
// <HTML>" counts as HTML, while a body that is only whitespace does not.
bool looksLikeHtml(std::string_view body) {
    const auto first = body.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return false;
    const std::string start = asciiLower(body.substr(first, 64));
    return start.starts_with("<!doctype html") || start.starts_with("<html") ||
           start.starts_with("<head") || start.starts_with("<body");
}

// What a wrong key file holds, for the message: its text quoted (at most 60 bytes of it),
// and what cannot be seen in quotes named: a byte-order mark and line ends (eight parts at
// most).
// "a byte-order mark, then "KEY", then a line end (CR LF)".
std::string described(std::string_view body, bool truncated) {
    // Line ends are named before the 60-byte test, so they keep being listed after the quoted text
    // is used up, until there are eight parts. Example: a 100-byte line with no line end gives one
    // quoted part of at most 60 bytes, then ", then more". An empty body that was not truncated
    // gives "nothing: the file is empty".
    constexpr std::size_t kShownBytes = 60;
    std::vector<std::string> parts;
    if (body.starts_with("\xEF\xBB\xBF")) {
        parts.emplace_back("a byte-order mark");
        body.remove_prefix(3);
    }
    std::size_t shownBytes = 0;
    bool cut = truncated;
    while (!body.empty()) {
        if (parts.size() >= 8) {
            cut = true;
            break;
        }
        if (body.starts_with("\r\n") || body.front() == '\n' || body.front() == '\r') {
            const bool crlf = body.starts_with("\r\n");
            parts.emplace_back(crlf                   ? "a line end (CR LF)"
                               : body.front() == '\n' ? "a line end (LF)"
                                                      : "a line end (CR)");
            body.remove_prefix(crlf ? 2 : 1);
            continue;
        }
        if (shownBytes >= kShownBytes) {
            cut = true;
            break;
        }
        const std::string_view line = body.substr(0, body.find_first_of("\r\n"));
        const std::string_view piece = cutUtf8(line, kShownBytes - shownBytes);
        shownBytes += piece.size();
        parts.push_back("\"" + std::string(piece) + "\"");
        if (piece.size() < line.size()) {
            cut = true;
            break;
        }
        body.remove_prefix(line.size());
    }
    if (parts.empty())
        return truncated ? "more than can be shown" : "nothing: the file is empty";
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty())
            text += ", then ";
        text += part;
    }
    if (cut)
        text += ", then more";
    return text;
}

} // namespace

KeyCheck checkIndexNowKey(std::string_view siteUrl, std::string_view key,
                          std::string_view keyLocation, const HttpRequest& base,
                          std::string_view writeStep) {
    KeyCheck check;
    if (const auto problem = indexNowKeyProblem(key)) {
        check.message = *problem;
        return check;
    }
    const auto url = keyFileUrl(siteUrl, key, keyLocation);
    if (!url) {
        check.message = "The site's URL '" + std::string(siteUrl) +
                        "' is not an http or https address, so its key file cannot be found.";
        return check;
    }
    check.url = *url;
    const std::string upload = " Upload the key file (" + std::string(writeStep) + ") to " +
                               check.url + " and check again.";
    HttpResponse response;
    try {
        // The fetch is capped at kKeyFileBytes. A larger file comes back with truncated set, which
        // rules out a match below.
        response = fetchUrl(base, check.url, kKeyFileBytes);
    } catch (const HttpError& e) {
        check.message = "The key file " + check.url + " could not be fetched (" + e.what() + ").";
        // Only an answer from the site tells about the file; a failed connection does not.
        if (e.code() == kHttpStatusFailure)
            check.message += upload;
        else if (e.code() == kHttpCertificateFile)
            check.message += " Correct that setting and check again.";
        else if (isTlsFailure(e.code()))
            check.message += " The secure connection failed: the site's certificate (or the "
                             "connection's security) is the problem, not the key file. Make "
                             "the site's certificate valid for its host and check again.";
        else
            check.message += " The connection failed, so the file itself was not checked: "
                             "make sure the site answers at this address and check again.";
        return check;
    }
    // One trailing CRLF or LF is removed before the comparison. So "KEY" followed by one line end
    // matches the key KEY, but with two line ends it does not match and is described instead.
    std::string_view body = response.body;
    if (body.ends_with("\r\n"))
        body.remove_suffix(2);
    else if (body.ends_with("\n"))
        body.remove_suffix(1);
    // A truncated body never counts as holding the key. The HTML test and the description work on
    // the body as received, line ends included.
    if (!response.truncated && body == key) {
        check.holdsKey = true;
        check.message = "The key file " + check.url + " holds the key.";
    } else if (looksLikeHtml(response.body)) {
        check.message = "The key file " + check.url +
                        " is an HTML page, not the key: the site does not serve the file." + upload;
    } else {
        check.message = "The key file " + check.url + " does not hold the key " + std::string(key) +
                        ": it holds " + described(response.body, response.truncated) + "." + upload;
    }
    return check;
}

} // namespace veltrop

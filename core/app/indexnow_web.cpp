#include "core/app/indexnow_web.h"

#include "core/base/files.h"
#include "core/base/text.h"
#include "core/indexnow/indexnow.h"

namespace veltrop {

namespace {

constexpr std::size_t kKeyFileBytes = 4096;

bool looksLikeHtml(std::string_view body) {
    const auto first = body.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return false;
    const std::string start = asciiLower(body.substr(first, 64));
    return start.starts_with("<!doctype html") || start.starts_with("<html") ||
           start.starts_with("<head") || start.starts_with("<body");
}

// The first line of a wrong key file, short and on one line, for the message.
std::string shown(std::string_view body) {
    std::string text = singleLine(cutUtf8(body, 60));
    if (body.size() > 60)
        text += "...";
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
        response = fetchUrl(base, check.url, kKeyFileBytes);
    } catch (const HttpError& e) {
        check.message =
            "The key file " + check.url + " could not be fetched (" + e.what() + ")." + upload;
        return check;
    }
    std::string_view body = response.body;
    if (body.ends_with("\r\n"))
        body.remove_suffix(2);
    else if (body.ends_with("\n"))
        body.remove_suffix(1);
    if (!response.truncated && body == key) {
        check.holdsKey = true;
        check.message = "The key file " + check.url + " holds the key.";
    } else if (looksLikeHtml(response.body)) {
        check.message = "The key file " + check.url +
                        " is an HTML page, not the key: the site does not serve the file." + upload;
    } else {
        check.message = "The key file " + check.url + " does not hold the key " + std::string(key) +
                        ": it holds \"" + shown(response.body) + "\"." + upload;
    }
    return check;
}

} // namespace veltrop

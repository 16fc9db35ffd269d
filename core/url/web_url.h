// Web addresses read as a browser reads them: the scheme, host and port of an http or https
// URL taken by libcurl's URL parser, and why a URL cannot be used as written. Where the
// program decides whether a URL belongs to a site's host, it reads the URL here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrop {

// Why a URL cannot be used as written.
enum class UrlFault {
    None,
    // A blank, a tab, a line break or another control byte anywhere in it.
    BlankOrControl,
    // Bytes that are not UTF-8.
    NotUtf8,
    // Not "http://" or "https://" followed by a host ("/page.html", "page.html", "ftp://h/").
    NotFull,
    // A backslash before the path: browsers end the host at it ("http://a.example\@b.example/"
    // is a URL of a.example), libcurl does not.
    Backslash,
    // The parser refuses it: a port beyond 65535, a host with characters no host holds.
    Unreadable,
};

struct WebUrl {
    UrlFault fault = UrlFault::None;
    std::string detail; // Unreadable: what the parser says
    std::string scheme; // "http" or "https"
    std::string host;   // lower-cased, without the port ("[::1]" for an IPv6 address)
    std::string port;   // as written; empty when none is written
    // Where, in the URL as written, the host begins and the authority ends (at the path,
    // the query, the fragment or the end).
    std::size_t hostBegin = 0;
    std::size_t hostEnd = 0;
    std::size_t authorityEnd = 0;
};

// Reads an http or https URL. Its host as written (after any user information, before any
// port) must be the host the parser finds, letter case aside.
WebUrl readWebUrl(std::string_view url);

// What a fault says after "left out, " ("not valid UTF-8"); empty for None.
std::string_view urlFaultText(UrlFault fault);

// Whether the bytes are UTF-8: no stray continuation byte, no cut or overlong sequence, no
// surrogate, nothing above U+10FFFF.
bool isUtf8(std::string_view bytes);

} // namespace veltrop

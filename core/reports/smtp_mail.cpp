#include "core/reports/smtp_mail.h"

#include "core/base/text.h"
#include "core/submit/http_client.h"
#include "core/submit/trusted_certificates.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>

#include <sys/socket.h>
#include <unistd.h>

namespace veltrop {

namespace {

bool hasLineBreak(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool plainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7F;
    });
}

std::size_t base64Length(std::size_t bytes) {
    return (bytes + 2) / 3 * 4;
}

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(base64Length(bytes.size()));
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += kDigits[v >> 6 & 63];
        out += kDigits[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += i + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// Lines of a header that hold encoded words stay within 76 characters.
constexpr std::size_t kMaxEncodedLine = 76;

// A header text that is not plain ASCII, as encoded words of at most 75 characters,
// folded onto continuation lines so that no line holding them is longer than 76. column
// is where the text begins on the header's line, and is left where it ends. A word never
// splits a UTF-8 sequence.
std::string encodedWords(std::string_view text, std::size_t& column) {
    constexpr std::size_t kFrame = 12; // "=?UTF-8?B?" and "?="
    std::string out;
    while (!text.empty()) {
        if (!out.empty()) {
            out += "\r\n ";
            column = 1;
        }
        // As many bytes as the rest of the line holds in base64 (4 characters for 3
        // bytes): 45 on a continuation line, a word of 72 characters. Never fewer than 6,
        // so that the cut before a UTF-8 sequence still leaves bytes in the word.
        const std::size_t room = kMaxEncodedLine - std::min(kMaxEncodedLine, column + kFrame);
        const std::string_view piece = cutUtf8(text, std::max<std::size_t>(room / 4 * 3, 6));
        out += "=?UTF-8?B?";
        out += base64(piece);
        out += "?=";
        column += kFrame + base64Length(piece.size());
        text.remove_prefix(piece.size());
    }
    return out;
}

// The value of the header "<name>: ": the text itself when it is plain ASCII.
std::string headerText(std::string_view name, std::string_view text) {
    std::size_t column = name.size() + 2;
    return plainAscii(text) ? std::string(text) : encodedWords(text, column);
}

// The value of an address header "<header>: " holding one mailbox: the address alone
// without a name, otherwise the name (quoted when it is plain ASCII, encoded words when
// it is not) and the address in angle brackets. The address itself is never encoded.
std::string mailboxHeader(std::string_view header, const Mailbox& box) {
    std::string out;
    if (box.name.empty())
        return box.address;
    if (plainAscii(box.name)) {
        out += '"';
        for (char c : box.name) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += "\" ";
    } else {
        std::size_t column = header.size() + 2;
        out += encodedWords(box.name, column);
        // The address goes on a line of its own when the words' last line has no room
        // left for it.
        out += column + 1 + box.address.size() + 2 <= kMaxEncodedLine ? " " : "\r\n ";
    }
    out += '<';
    out += box.address;
    out += '>';
    return out;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// An address as the envelope carries it: local part "@" domain, neither empty, with no
// blank, control character, quote, comma, angle bracket or second "@". Quoted local
// parts are not taken.
bool validAddress(std::string_view address) {
    const auto at = address.find('@');
    if (at == 0 || at == std::string_view::npos || at + 1 == address.size() ||
        address.find('@', at + 1) != std::string_view::npos)
        return false;
    return std::none_of(address.begin(), address.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F || c == '"' || c == ',' || c == '<' || c == '>' || c == '(' ||
               c == ')' || c == ';' || c == '[' || c == ']' || c == '\\';
    });
}

constexpr std::size_t kMaxSmtpLine = 998;

// One line in quoted-printable, with soft line breaks keeping each written line at
// most 76 characters.
void appendQuotedPrintable(std::string& out, std::string_view line) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::size_t column = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        const bool last = i + 1 == line.size();
        char piece[3];
        std::size_t len = 1;
        if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last)) {
            piece[0] = static_cast<char>(c);
        } else {
            piece[0] = '=';
            piece[1] = kHex[c >> 4];
            piece[2] = kHex[c & 15];
            len = 3;
        }
        // Room for the piece and, unless it ends the line, a soft break "=".
        if (column + len > (last ? 76u : 75u)) {
            out += "=\r\n";
            column = 0;
        }
        out.append(piece, len);
        column += len;
    }
}

// The sender and the recipient of a message as mailboxes.
struct Envelope {
    Mailbox from;
    Mailbox to;
};

Envelope envelopeOf(const MailMessage& m) {
    auto to = parseMailbox(m.recipient);
    if (!to)
        throw MailError("The mail was not sent: the recipient '" + m.recipient +
                        "' is not a mail address");
    auto from = parseMailbox(m.fromAddress);
    if (!from)
        throw MailError("The mail was not sent: the sender address '" + m.fromAddress +
                        "' is not a mail address");
    if (!m.fromName.empty())
        from->name = m.fromName;
    return {std::move(*from), std::move(*to)};
}

struct Server {
    std::string host; // brackets kept around an IPv6 address
    int port = 25;
};

Server parseServer(std::string_view text, int defaultPort) {
    const auto refuse = [&] {
        return MailError("'" + std::string(text) + "' is not a valid SMTP server");
    };
    std::string_view host = text;
    std::string_view port;
    bool hasPort = false;
    bool ipv6 = false;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            throw refuse();
        host = text.substr(1, close - 1);
        ipv6 = true;
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                throw refuse();
            port = rest.substr(1);
            hasPort = true;
        }
    } else {
        const auto colons = std::count(text.begin(), text.end(), ':');
        if (colons == 1) {
            const auto colon = text.find(':');
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            hasPort = true;
        } else if (colons > 1) {
            ipv6 = true;
        }
    }
    const auto hostChar = [ipv6](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_' || (ipv6 && c == ':');
    };
    if (host.empty() || !std::all_of(host.begin(), host.end(), hostChar))
        throw refuse();
    Server server;
    server.port = defaultPort;
    server.host = ipv6 ? "[" + std::string(host) + "]" : std::string(host);
    if (hasPort) {
        const bool digits =
            !port.empty() && port.size() <= 5 &&
            std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
        const int n = digits ? std::stoi(std::string(port)) : 0;
        if (n < 1 || n > 65535)
            throw refuse();
        server.port = n;
    }
    return server;
}

int replyCode(std::string_view line) {
    if (line.size() < 3)
        return 0;
    int code = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return 0;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

std::string trimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return std::string(line);
}

// Follows the conversation through libcurl's debug and read callbacks.
struct Session {
    MailObserver* observer = nullptr;
    std::string text;
    std::size_t sent = 0;
    int lastPercent = -1;
    bool opened = false;
    bool sending = false;
    bool uploadDone = false;
    bool mailSent = false;
    bool closing = false;
    bool inRcpt = false;
    bool rejected = false;
    std::string step = "connect"; // the step of the conversation under way
    std::string failedReply;      // the last reply of failure the server gave, all its lines
    std::string failedReplyStep;  // the step it answered
    std::string reply;            // the reply whose lines are coming in
    bool sawNonReply = false;     // a line that is no SMTP reply came
    // The first address of the envelope beyond ASCII, which goes out only when the
    // server offers SMTPUTF8 (libcurl then says SMTPUTF8 with MAIL FROM).
    std::string nonAsciiAddress;
    bool startTlsFirst = false; // the greeting's EHLO is followed by STARTTLS
    bool startTlsSent = false;
    bool helloAwaited = false;
    bool offersUtf8 = false;
    bool utf8Missing = false; // the envelope needs SMTPUTF8, which the server does not offer
    curl_socket_t socket = CURL_SOCKET_BAD; // the connection's socket, once it is open

    void fire(MailEvent event, int percent = 0) { observer->mailEvent(event, percent); }

    void replyIn(std::string_view line) {
        const int code = replyCode(line);
        if (step == "connect" && code > 0)
            step = "greeting";
        if (code == 0)
            sawNonReply = true;
        if (!opened && code == 220) {
            opened = true;
            fire(MailEvent::ConnectionOpened);
        }
        if (code > 0) {
            // "250-text" continues a reply, "250 text" (or "250") ends it.
            const std::string whole = trimLineEnd(line);
            const std::string_view rest =
                whole.size() > 4 ? std::string_view(whole).substr(4) : std::string_view();
            if (reply.empty())
                reply = whole.substr(0, 3);
            if (!rest.empty()) {
                reply += ' ';
                reply += rest;
            }
            if (helloAwaited && iequals(rest, "SMTPUTF8"))
                offersUtf8 = true;
            if (whole.size() < 4 || whole[3] != '-') {
                if (code >= 400) {
                    failedReply = reply;
                    failedReplyStep = step;
                    if (inRcpt)
                        rejected = true;
                }
                if (helloAwaited)
                    helloAnswered();
                reply.clear();
            }
        }
        if (uploadDone && !mailSent && code >= 200 && code < 300) {
            mailSent = true;
            fire(MailEvent::MailSent);
        }
    }

    // The end of the server's answer to EHLO (or HELO), which lists what it offers. The
    // answer before STARTTLS does not count: the server lists again after it.
    void helloAnswered() {
        helloAwaited = false;
        if (nonAsciiAddress.empty() || offersUtf8 || (startTlsFirst && !startTlsSent))
            return;
        utf8Missing = true;
    }

    void commandOut(std::string_view line) {
        inRcpt = startsWithNoCase(line, "RCPT TO");
        if (startsWithNoCase(line, "EHLO") || startsWithNoCase(line, "HELO")) {
            helloAwaited = true;
            offersUtf8 = false;
        }
        if (startsWithNoCase(line, "STARTTLS"))
            startTlsSent = true;
        if (startsWithNoCase(line, "STARTTLS"))
            step = "TLS";
        else if (startsWithNoCase(line, "AUTH"))
            step = "login";
        else if (startsWithNoCase(line, "MAIL FROM"))
            step = "sender";
        else if (inRcpt)
            step = "recipient";
        else if (startsWithNoCase(line, "DATA"))
            step = "data";
        if (startsWithNoCase(line, "MAIL FROM"))
            fire(MailEvent::PreparingMessage);
        if (startsWithNoCase(line, "QUIT") && !closing) {
            closing = true;
            fire(MailEvent::ConnectionClosing);
        }
    }

    std::size_t read(char* buffer, std::size_t room) {
        if (!sending) {
            sending = true;
            fire(MailEvent::SendingBegins);
        }
        const std::size_t n = std::min(room, text.size() - sent);
        std::copy_n(text.data() + sent, n, buffer);
        sent += n;
        const int percent = text.empty() ? 100 : static_cast<int>(sent * 100 / text.size());
        if (percent != lastPercent) {
            lastPercent = percent;
            fire(MailEvent::Progress, percent);
        }
        // libcurl may not ask again once it has the whole size: the next reply is the
        // answer to the message.
        if (sent == text.size())
            uploadDone = true;
        return n;
    }
};

int onDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    auto* session = static_cast<Session*>(user);
    const std::string_view text(data, size);
    // A reply or a command may come in one piece holding several lines.
    const auto eachLine = [&](auto handle) {
        std::size_t start = 0;
        while (start < text.size()) {
            auto end = text.find('\n', start);
            end = end == std::string_view::npos ? text.size() : end + 1;
            handle(text.substr(start, end - start));
            start = end;
        }
    };
    if (type == CURLINFO_HEADER_IN) {
        const bool wasMissing = session->utf8Missing;
        eachLine([&](std::string_view line) { session->replyIn(line); });
        // libcurl would send the address as it is next. Ending the connection here keeps
        // the envelope from going out: the next command fails to be sent.
        if (session->utf8Missing && !wasMissing && session->socket != CURL_SOCKET_BAD)
            ::shutdown(session->socket, SHUT_RDWR);
    } else if (type == CURLINFO_HEADER_OUT)
        eachLine([&](std::string_view line) { session->commandOut(line); });
    return 0;
}

int onSocket(void* user, curl_socket_t socket, curlsocktype) {
    static_cast<Session*>(user)->socket = socket;
    return CURL_SOCKOPT_OK;
}

std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* user) {
    return static_cast<Session*>(user)->read(buffer, size * count);
}

// What the server did, in place of the mail library's text where that would not say it.
std::string failureText(CURLcode rc, const char* libraryText, const Session& session,
                        std::chrono::milliseconds replyTimeout) {
    const std::string_view text(libraryText);
    switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
        if (session.sawNonReply)
            return "the mail server's answer is not SMTP";
        return "the mail server did not answer within " +
               std::to_string(std::max<long long>(1, replyTimeout.count() / 1000)) + " seconds";
    case CURLE_RECV_ERROR:
        // The library takes at most 300 KB of reply lines for one reply.
        if (text.starts_with("Too large response"))
            return "the mail server sent a reply longer than 307200 bytes";
        return "the mail server closed the connection";
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return "the mail server closed the connection";
    case CURLE_WEIRD_SERVER_REPLY:
        return "the mail server's answer is not SMTP";
    default:
        break;
    }
    return libraryText[0] != '\0' ? std::string(libraryText) : curl_easy_strerror(rc);
}

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The step a failure belongs to: what libcurl says about the connection and its security
// first, then the command the conversation had reached.
std::string failedStep(CURLcode rc, const Session& session) {
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        if (session.step == "connect")
            return "connect";
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_USE_SSL_FAILED:
        return "TLS";
    case CURLE_LOGIN_DENIED:
        return "login";
    default:
        break;
    }
    // Before any command the failure belongs to the connection.
    return session.step == "greeting" ? "connect" : session.step;
}

} // namespace

std::optional<MailSecurity> parseMailSecurity(std::string_view text) {
    if (text.empty() || iequals(text, "none"))
        return MailSecurity::None;
    if (iequals(text, "starttls"))
        return MailSecurity::StartTls;
    if (iequals(text, "tls"))
        return MailSecurity::Tls;
    return std::nullopt;
}

std::optional<std::string_view> fieldWithLineBreak(const MailMessage& message) {
    if (hasLineBreak(message.recipient))
        return "recipient";
    if (hasLineBreak(message.subject))
        return "subject";
    if (hasLineBreak(message.fromName))
        return "sender name";
    if (hasLineBreak(message.fromAddress))
        return "sender address";
    return std::nullopt;
}

std::optional<Mailbox> parseMailbox(std::string_view text) {
    text = trimBlanks(text);
    Mailbox box;
    if (!text.empty() && text.back() == '>') {
        std::string_view rest = text;
        if (rest.front() == '"') {
            // A quoted name: a backslash takes the character after it as it is.
            std::size_t i = 1;
            for (; i < rest.size() && rest[i] != '"'; ++i) {
                if (rest[i] == '\\' && i + 1 < rest.size())
                    ++i;
                box.name += rest[i];
            }
            if (i >= rest.size())
                return std::nullopt;
            rest = trimBlanks(rest.substr(i + 1));
            if (rest.empty() || rest.front() != '<')
                return std::nullopt;
        } else {
            const auto open = rest.find('<');
            if (open == std::string_view::npos)
                return std::nullopt;
            box.name = std::string(trimBlanks(rest.substr(0, open)));
            if (box.name.find_first_of("\"<>") != std::string::npos)
                return std::nullopt;
            rest.remove_prefix(open);
        }
        box.address = std::string(rest.substr(1, rest.size() - 2));
    } else {
        box.address = std::string(text);
    }
    if (!validAddress(box.address))
        return std::nullopt;
    return box;
}

std::string newMessageId(std::string_view senderAddress) {
    static std::atomic<unsigned long> counter{0};
    // Time, process and count alone are unique on this machine; the random part keeps
    // two machines sending from one domain apart.
    unsigned char random[8] = {};
    std::ifstream("/dev/urandom", std::ios::binary)
        .read(reinterpret_cast<char*>(random), sizeof random);
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id = "<";
    id += stamp;
    id += '.';
    for (const unsigned char b : random) {
        id += kHex[b >> 4];
        id += kHex[b & 15];
    }
    id += '.' + std::to_string(::getpid()) + '.' + std::to_string(++counter) + '@';
    id += senderAddress.substr(senderAddress.rfind('@') + 1);
    id += '>';
    return id;
}

std::string composeMailText(const MailMessage& message, std::string_view date,
                            std::string_view messageId) {
    const Envelope envelope = envelopeOf(message);
    // A CR, an LF or a CR LF inside a line ends a line there: nothing bare goes out.
    std::vector<std::string_view> lines;
    for (const auto& line : message.body) {
        std::string_view rest = line;
        while (true) {
            const auto brk = rest.find_first_of("\r\n");
            lines.push_back(rest.substr(0, brk));
            if (brk == std::string_view::npos)
                break;
            const bool crlf = rest[brk] == '\r' && brk + 1 < rest.size() && rest[brk + 1] == '\n';
            rest.remove_prefix(brk + (crlf ? 2 : 1));
            if (rest.empty())
                break;
        }
    }
    // Plain ASCII lines that SMTP can carry go as they are; otherwise the body goes
    // quoted-printable, which a mail reader shows as the same lines.
    const bool plain = std::all_of(lines.begin(), lines.end(), [](std::string_view l) {
        return l.size() <= kMaxSmtpLine && std::all_of(l.begin(), l.end(), [](char c) {
                   return static_cast<unsigned char>(c) < 0x80;
               });
    });
    std::string out;
    out += "Date: ";
    out += date;
    out += "\r\nMessage-ID: ";
    out += messageId;
    out += "\r\nFrom: ";
    out += mailboxHeader("From", envelope.from);
    out += "\r\nTo: ";
    out += mailboxHeader("To", envelope.to);
    out += "\r\nSubject: ";
    out += headerText("Subject", message.subject);
    out += "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
           "Content-Transfer-Encoding: ";
    out += plain ? "7bit" : "quoted-printable";
    out += "\r\n\r\n";
    for (std::string_view line : lines) {
        if (plain)
            out += line;
        else
            appendQuotedPrintable(out, line);
        out += "\r\n";
    }
    return out;
}

std::string mailDateNow() {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday],
                  utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return buf;
}

void SmtpMailSender::send(const MailMessage& message, MailObserver& observer) {
    const auto fail = [&](const std::string& text) {
        observer.mailEvent(MailEvent::Error, 0);
        return MailError(text);
    };
    // libcurl would pass a CR or LF inside an address to the server as it stands, which
    // lets a second command (a second recipient) in; headers would break the same way.
    if (const auto field = fieldWithLineBreak(message))
        throw fail("The mail was not sent: its " + std::string(*field) + " holds a line break");
    Server server;
    Envelope envelope;
    try {
        server = parseServer(message.server, message.port);
        envelope = envelopeOf(message);
    } catch (const MailError& e) {
        throw fail(e.what());
    }

    initCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw fail("The mail component could not be started");
    Session session;
    session.observer = &observer;
    session.text = composeMailText(message, mailDateNow(), newMessageId(envelope.from.address));
    for (const auto* address : {&envelope.from.address, &envelope.to.address})
        if (session.nonAsciiAddress.empty() && !plainAscii(*address))
            session.nonAsciiAddress = *address;
    session.startTlsFirst = message.security == MailSecurity::StartTls;

    // A password never crosses the network in the clear.
    if (!message.user.empty() && message.security == MailSecurity::None)
        throw fail("The mail was not sent: a login needs STARTTLS or TLS (the login step would "
                   "send the password in the clear)");
    const std::string url = std::string(message.security == MailSecurity::Tls ? "smtps" : "smtp") +
                            "://" + server.host + ":" + std::to_string(server.port);
    const std::string from = "<" + envelope.from.address + ">";
    std::unique_ptr<curl_slist, ListDeleter> rcpt(
        curl_slist_append(nullptr, ("<" + envelope.to.address + ">").c_str()));
    char errbuf[CURL_ERROR_SIZE] = {};

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     static_cast<long>(message.security == MailSecurity::None ? CURLUSESSL_NONE
                                                                              : CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Only a protected connection reads the certificate files.
    if (message.security != MailSecurity::None) {
        try {
            trustExtraCertificates(c, message.extraCertificates);
        } catch (const HttpError& e) {
            throw fail("The mail was not sent: " + e.description());
        }
    }
    if (!message.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, message.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, message.password.c_str());
    }
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     static_cast<long>(std::max<long long>(1, replyTimeout.count() / 1000)));
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(session.text.size()));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &onRead);
    curl_easy_setopt(c, CURLOPT_READDATA, &session);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &onDebug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &session);
    curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, &onSocket);
    curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, &session);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);

    const CURLcode rc = curl_easy_perform(c);
    curl.reset(); // the connection is gone by now; this frees the handle
    if (rc != CURLE_OK) {
        if (session.utf8Missing)
            throw fail("The mail was not sent: the address " + session.nonAsciiAddress +
                       " is not plain ASCII, and the mail server does not offer SMTPUTF8, "
                       "which such an address needs");
        const std::string step = failedStep(rc, session);
        std::string text = "The " + step + " step failed: ";
        // The server answered the step with a refusal and kept the conversation going:
        // its reply says why.
        if ((step == "sender" || step == "recipient" || step == "data") &&
            session.failedReplyStep == step) {
            text += "the mail server refused it: " + session.failedReply;
        } else {
            text += failureText(rc, errbuf, session, replyTimeout);
            if (!session.failedReply.empty())
                text += " (" + session.failedReply + ")";
        }
        if (session.rejected) {
            observer.mailEvent(MailEvent::AddressRejected, 0);
            throw MailError(text);
        }
        throw fail(text);
    }
    if (!session.mailSent)
        observer.mailEvent(MailEvent::MailSent, 0);
    if (!session.closing)
        observer.mailEvent(MailEvent::ConnectionClosing, 0);
    observer.mailEvent(MailEvent::ConnectionClosed, 0);
}

} // namespace veltrop

#include "core/reports/mail_text.h"

#include "core/base/text.h"
#include "core/reports/smtp_mail.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>

#include <unistd.h>

namespace veltrop {

bool plainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7F;
    });
}

namespace {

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

} // namespace

// The sender and the recipient of a message as mailboxes.
MailEnvelope envelopeOf(const MailMessage& m) {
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
    const MailEnvelope envelope = envelopeOf(message);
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

} // namespace veltrop

#include "core/reports/smtp_mail.h"

#include "core/base/text.h"
#include "core/submit/curl_support.h"
#include "core/submit/http_client.h"
#include "core/submit/trusted_certificates.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace veltrop {

namespace {

bool hasLineBreak(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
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
    MailEnvelope envelope;
    try {
        server = parseServer(message.server, message.port);
        envelope = envelopeOf(message);
    } catch (const MailError& e) {
        throw fail(e.what());
    }

    initCurlOnce();
    CurlEasy curl(curl_easy_init());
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
    CurlList rcpt;
    if (!rcpt.append("<" + envelope.to.address + ">"))
        throw fail("The mail component could not be started");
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

// Sending one plain-text mail by SMTP, with the progress events the e-mail report
// dialog shows.
#pragma once

#include "core/base/settings.h"
#include "core/reports/mail_text.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

// How the connection to the mail server is protected: not at all, STARTTLS after the
// greeting (refused when the server does not offer it), or TLS from the start.
enum class MailSecurity { None, StartTls, Tls };

struct MailMessage {
    // "host" or "host:port"; port when none is given (25 unless set). An IPv6 address
    // with a port is written in brackets: "[::1]:2525".
    std::string server;
    int port = 25;
    MailSecurity security = MailSecurity::None;
    // The login; no login when the user is empty. A login needs STARTTLS or TLS. The
    // password is held here only while the mail is sent, never written anywhere.
    std::string user;
    std::string password;
    // Certificates trusted beyond the system's (Settings::mailCertificateFiles); the
    // server's certificate is always verified.
    std::vector<CertificateFile> extraCertificates;
    // One mailbox each, as typed (see parseMailbox): the envelope carries the address
    // alone, the headers the name too. fromName, when set, names the sender in place of
    // a name given with fromAddress.
    std::string recipient;
    std::string subject;
    std::string fromAddress;
    std::string fromName;
    std::vector<std::string> body; // the lines of the body, without line ends
};

// What the mail component tells while it works, in this order on success:
// ConnectionOpened, PreparingMessage, SendingBegins, Progress (repeatedly), MailSent,
// ConnectionClosing, ConnectionClosed. A failure ends with AddressRejected when the
// server refused the recipient, otherwise with Error.
enum class MailEvent {
    ConnectionOpened,
    PreparingMessage,
    SendingBegins,
    Progress, // percent: the share of the message handed over so far
    MailSent,
    ConnectionClosing,
    ConnectionClosed,
    Error,
    AddressRejected,
};

class MailObserver {
public:
    virtual ~MailObserver() = default;
    virtual void mailEvent(MailEvent event, int percent) = 0;
};

// A mail that did not go out; what() is the text shown to the user.
class MailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MailSender {
public:
    virtual ~MailSender() = default;
    // Connects, transmits and disconnects (also after a failure). Throws MailError.
    virtual void send(const MailMessage& message, MailObserver& observer) = 0;
};

// The field of the message that holds a CR or LF (or a NUL), which must never reach
// the SMTP conversation: "recipient", "subject", "sender name" or "sender address".
std::optional<std::string_view> fieldWithLineBreak(const MailMessage& message);

// The security setting's text ("none", "starttls", "tls", any letter case; empty is
// "none"), or nothing when it is none of them.
std::optional<MailSecurity> parseMailSecurity(std::string_view text);

// Sends through libcurl's SMTP support, directly (never through a proxy). A failure
// names the step that failed: connect, TLS, login, sender, recipient or data, and a
// refusal the server's reply. An address beyond ASCII goes out only when the server
// offers SMTPUTF8; otherwise the mail is refused before the envelope is sent.
class SmtpMailSender : public MailSender {
public:
    std::chrono::milliseconds connectTimeout{30000};
    std::chrono::milliseconds replyTimeout{60000};

    void send(const MailMessage& message, MailObserver& observer) override;
};

} // namespace veltrop

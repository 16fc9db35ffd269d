// The text of a plain-text mail as it goes after SMTP's DATA: its headers (addresses,
// encoded words for texts beyond ASCII, Message-ID, Date) and its body, 7bit or
// quoted-printable. The transport is core/reports/smtp_mail.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrop {

struct MailMessage;

// One mailbox as typed: "Name <address>", "\"Quoted, Name\" <address>", "<address>" or
// the bare address, with blanks around it.
struct Mailbox {
    std::string name;    // empty when none was given
    std::string address; // local part "@" domain, what the envelope carries
};

// The mailbox of text, or nothing when text is not one mailbox (an address without "@",
// an unclosed bracket or quote, text after the address, two addresses).
std::optional<Mailbox> parseMailbox(std::string_view text);

// The sender and the recipient of a message as mailboxes.
struct MailEnvelope {
    Mailbox from;
    Mailbox to;
};

// The message's envelope; throws MailError when the recipient or the sender address is
// not a mailbox. A sender name given apart names the sender.
MailEnvelope envelopeOf(const MailMessage& message);

// Printable ASCII only (no control character, nothing beyond 0x7E).
bool plainAscii(std::string_view text);

// The mail text after DATA: headers (Date, Message-ID, From, To, Subject, MIME-Version,
// Content-Type text/plain, Content-Transfer-Encoding), an empty line and the body lines.
// Every line ends in CR LF; a CR or LF inside a body line ends a line there. Header
// texts that are not plain ASCII go in as encoded words; addresses never do. Throws
// MailError when the recipient or the sender address is not a mailbox. The body goes as it stands
// (7bit) when every line is ASCII and at most 998 bytes long, otherwise as
// quoted-printable, which a mail reader shows as the same lines. Leading dots are left
// for the transport to double.
std::string composeMailText(const MailMessage& message, std::string_view date,
                            std::string_view messageId);

// A Message-ID no other message shares: "<time.random.process.count@domain>", the
// domain that of the sender's address.
std::string newMessageId(std::string_view senderAddress);

// RFC 5322 date of now, in UTC: "Tue, 15 Dec 2026 21:30:00 +0000".
std::string mailDateNow();

} // namespace veltrop

// Mailboxes as typed ("Name <address>", a quoted name, a bare address) reaching a server
// that holds the envelope to its syntax, the headers that identify a message, and the
// refusals of a server at each step of the conversation.
#include "core/reports/smtp_mail.h"
#include "tests/reports/report_cases.h"
#include "tests/support/smtp_peer.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace veltrop::test {
namespace {

// Events are recorded in order; the tests look at the last one.
class EventLog : public MailObserver {
public:
    void mailEvent(MailEvent event, int) override { events.push_back(event); }
    std::vector<MailEvent> events;
};

// A message the peer accepts; each test changes only the fields it is about.
MailMessage message(const SmtpPeer& peer) {
    MailMessage m;
    m.server = peer.server();
    m.recipient = "owner@site.test";
    m.subject = "Report";
    m.fromAddress = "me@sender.test";
    m.fromName = "Webmaster";
    m.body = {"body"};
    return m;
}

// The header section of a message as received, line by line.
std::vector<std::string> headerLines(const std::string& raw) {
    // The +2 keeps the CRLF that ends the last header line, so crlfLines sees it as a whole line.
    return crlfLines(raw.substr(0, raw.find("\r\n\r\n") + 2));
}

// The raw line (with its continuation lines) of the header name.
std::string rawHeader(const std::string& raw, const std::string& name) {
    // Continuation lines are joined with their CRLF kept, so the header appears in its raw, folded
    // form. If the name occurs twice, the later one wins; an absent header gives an empty string.
    std::string out;
    bool in = false;
    for (const auto& line : headerLines(raw)) {
        // A line starting with a blank or a tab continues the header only while the named header
        // is open.
        if (in && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            out += "\r\n" + line;
            continue;
        }
        in = line.rfind(name + ": ", 0) == 0;
        if (in)
            out = line;
    }
    return out;
}

TEST(MailAddress, MailboxesGiveTheEnvelopeTheAddressAndTheHeadersTheName) {
    SmtpPeer peer;
    const std::string ae = "\xC3\xA4"; // "ä"
    struct Case {
        std::string what;
        std::string recipient;
        std::string fromAddress;
        std::string fromName;
        std::string envelopeTo;
        std::string envelopeFrom;
        std::string to;   // the To header as a mail reader shows it
        std::string from; // the From header as a mail reader shows it
    };
    const Case cases[] = {
        {"bare addresses", "joe@example.org", "me@sender.test", "Webmaster", "joe@example.org",
         "me@sender.test", "joe@example.org", "\"Webmaster\" <me@sender.test>"},
        {"address in angle brackets", "<joe@example.org>", "<me@sender.test>", "Webmaster",
         "joe@example.org", "me@sender.test", "joe@example.org", "\"Webmaster\" <me@sender.test>"},
        {"display name", "Joe Smith <joe@example.org>", "me@sender.test", "Webmaster",
         "joe@example.org", "me@sender.test", "\"Joe Smith\" <joe@example.org>",
         "\"Webmaster\" <me@sender.test>"},
        {"blanks around the mailbox", "  Joe Smith   <joe@example.org>  ", "me@sender.test",
         "Webmaster", "joe@example.org", "me@sender.test", "\"Joe Smith\" <joe@example.org>",
         "\"Webmaster\" <me@sender.test>"},
        {"quoted name with a comma", "\"Smith, Joe\" <joe@example.org>", "me@sender.test",
         "Webmaster", "joe@example.org", "me@sender.test", "\"Smith, Joe\" <joe@example.org>",
         "\"Webmaster\" <me@sender.test>"},
        {"quoted name with escaped quotes", "\"Joe \\\"JS\\\" Smith\" <joe@example.org>",
         "me@sender.test", "Webmaster", "joe@example.org", "me@sender.test",
         "\"Joe \\\"JS\\\" Smith\" <joe@example.org>", "\"Webmaster\" <me@sender.test>"},
        {"non-ASCII name", "Empf" + ae + "nger <rcpt@site.test>", "me@sender.test", "Webmaster",
         "rcpt@site.test", "me@sender.test", "Empf" + ae + "nger <rcpt@site.test>",
         "\"Webmaster\" <me@sender.test>"},
        {"quoted non-ASCII name with a comma", "\"M" + ae + "ller, Joe\" <joe@example.org>",
         "me@sender.test", "Webmaster", "joe@example.org", "me@sender.test",
         "M" + ae + "ller, Joe <joe@example.org>", "\"Webmaster\" <me@sender.test>"},
        {"sender address with its own name", "joe@example.org", "Site Office <me@sender.test>", "",
         "joe@example.org", "me@sender.test", "joe@example.org",
         "\"Site Office\" <me@sender.test>"},
        {"sender name setting before the address's name", "joe@example.org",
         "Site Office <me@sender.test>", "Webmaster", "joe@example.org", "me@sender.test",
         "joe@example.org", "\"Webmaster\" <me@sender.test>"},
        {"non-ASCII sender name", "joe@example.org", "me@sender.test", "J" + ae + "ger",
         "joe@example.org", "me@sender.test", "joe@example.org", "J" + ae + "ger <me@sender.test>"},
    };
    // The peer keeps every message across cases, so each successful case must add exactly one.
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MailMessage m = message(peer);
        m.recipient = c.recipient;
        m.fromAddress = c.fromAddress;
        m.fromName = c.fromName;
        EventLog log;
        try {
            SmtpMailSender().send(m, log);
        } catch (const MailError& e) {
            ADD_FAILURE() << e.what();
            // A failed case does not count in sent, so the next case's count still matches.
            continue;
        }
        const auto received = peer.messages();
        ASSERT_EQ(received.size(), ++sent);
        const auto& r = received.back();
        EXPECT_EQ(r.mailFrom, c.envelopeFrom);
        EXPECT_EQ(r.recipients, std::vector<std::string>{c.envelopeTo});
        EXPECT_EQ(r.header("To"), c.to);
        EXPECT_EQ(r.header("From"), c.from);
        // The address stands as it is in the header, never inside an encoded word.
        EXPECT_NE(rawHeader(r.raw, "To").find(c.envelopeTo), std::string::npos)
            << rawHeader(r.raw, "To");
        EXPECT_NE(rawHeader(r.raw, "From").find("<" + c.envelopeFrom + ">"), std::string::npos)
            << rawHeader(r.raw, "From");
        // Every header line must be printable ASCII, so non-ASCII names must reach the wire
        // encoded.
        for (const auto& line : headerLines(r.raw))
            for (const char ch : line)
                EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << line;
    }
    // The peer answers 501 to a path that is not the address alone; none was sent.
    for (const auto& command : peer.envelopeCommands())
        EXPECT_TRUE(std::regex_search(command, std::regex("^(MAIL FROM|RCPT TO):<[^<> \"]+>")))
            << command;
}

// What cannot be a mailbox, and addresses beyond ASCII to a server without SMTPUTF8,
// are refused with a message that names them; nothing reaches the envelope.
TEST(MailAddress, AddressesTheServerCannotTakeAreRefused) {
    SmtpPeer peer;
    struct Case {
        std::string what;
        std::string recipient;
        std::string fromAddress;
        std::string message;
    };
    const Case cases[] = {
        {"unclosed angle bracket", "Joe <joe@example.org", "me@sender.test",
         "The mail was not sent: the recipient 'Joe <joe@example.org' is not a mail address"},
        {"two addresses", "a@site.test, b@site.test", "me@sender.test",
         "The mail was not sent: the recipient 'a@site.test, b@site.test' is not a mail "
         "address"},
        {"no domain", "Joe <joe>", "me@sender.test",
         "The mail was not sent: the recipient 'Joe <joe>' is not a mail address"},
        {"text after the address", "<joe@example.org> Joe", "me@sender.test",
         "The mail was not sent: the recipient '<joe@example.org> Joe' is not a mail address"},
        {"unclosed quote", "\"Joe <joe@example.org>", "me@sender.test",
         "The mail was not sent: the recipient '\"Joe <joe@example.org>' is not a mail "
         "address"},
        {"sender without an address", "joe@example.org", "Site Office",
         "The mail was not sent: the sender address 'Site Office' is not a mail address"},
        {"non-ASCII recipient address", "J\xC3\xBCrgen <j\xC3\xBCrgen@site.test>", "me@sender.test",
         "The mail was not sent: the address j\xC3\xBCrgen@site.test is not plain ASCII, and "
         "the mail server does not offer SMTPUTF8, which such an address needs"},
        {"non-ASCII sender domain", "joe@example.org",
         "me@b\xC3\xBC"
         "cher.test",
         "The mail was not sent: the address me@b\xC3\xBC"
         "cher.test is not plain ASCII, and "
         "the mail server does not offer SMTPUTF8, which such an address needs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MailMessage m = message(peer);
        m.recipient = c.recipient;
        m.fromAddress = c.fromAddress;
        EventLog log;
        try {
            SmtpMailSender().send(m, log);
            ADD_FAILURE() << "sent";
        } catch (const MailError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // Error is the last event even though the refusal comes before any envelope command.
        EXPECT_EQ(log.events.back(), MailEvent::Error);
    }
    // gtest evaluates the streamed front() only when the expectation fails, that is, only when the
    // list is not empty.
    EXPECT_TRUE(peer.envelopeCommands().empty()) << peer.envelopeCommands().front();
    EXPECT_TRUE(peer.messages().empty());
}

// A server that offers SMTPUTF8 takes an address beyond ASCII as it is, in the envelope
// and in the headers.
TEST(MailAddress, AServerWithSmtpUtf8TakesAddressesBeyondAscii) {
    // This peer offers SMTPUTF8, which is what lets the non-ASCII address through.
    SmtpPeer peer(SmtpPeer::Utf8::Offered);
    const std::string address = "j\xC3\xBCrgen@site.test";
    MailMessage m = message(peer);
    m.recipient = "J\xC3\xBCrgen <" + address + ">";
    EventLog log;
    try {
        SmtpMailSender().send(m, log);
    } catch (const MailError& e) {
        FAIL() << e.what();
    }
    const auto received = peer.messages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].recipients, std::vector<std::string>{address});
    EXPECT_EQ(received[0].header("To"), "J\xC3\xBCrgen <" + address + ">");
    EXPECT_NE(rawHeader(received[0].raw, "To").find("<" + address + ">"), std::string::npos);
    const auto commands = peer.envelopeCommands();
    ASSERT_FALSE(commands.empty());
    // The first envelope command, the MAIL FROM, must carry the SMTPUTF8 parameter.
    EXPECT_NE(commands[0].find(" SMTPUTF8"), std::string::npos) << commands[0];
}

// Every message carries a Message-ID of its own at the sender's domain and a Date in the
// form of the mail standard.
TEST(MailAddress, EveryMessageHasItsOwnMessageIdAndADate) {
    SmtpPeer peer;
    for (int i = 0; i < 3; ++i) {
        EventLog log;
        SmtpMailSender().send(message(peer), log);
    }
    const auto received = peer.messages();
    ASSERT_EQ(received.size(), 3u);
    // The local part uses the characters an atom allows, and the domain is the sender's,
    // sender.test.
    const std::regex id(R"(<[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@sender\.test>)");
    // The Date format is a weekday, a two-digit day, a month, a four-digit year starting with 20,
    // hh:mm:ss, and a signed four-digit zone offset.
    const std::regex date(R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] )"
                          R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
                          R"(20[0-9]{2} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [+-][0-9]{4})");
    std::set<std::string> ids;
    for (const auto& r : received) {
        EXPECT_TRUE(std::regex_match(r.header("Message-ID"), id)) << r.header("Message-ID");
        EXPECT_TRUE(std::regex_match(r.header("Date"), date)) << r.header("Date");
        ids.insert(r.header("Message-ID"));
    }
    // Three distinct values in the set show that no ID was reused.
    EXPECT_EQ(ids.size(), 3u);
}

// A refusal names the step and gives the server's reply whole; the connection stays the
// server's to close.
TEST(MailAddress, ARefusalNamesTheStepAndTheServersReply) {
    struct Case {
        SmtpPeer::Step step;
        std::string reply;
        std::string message;
        MailEvent last;
    };
    const Case cases[] = {
        {SmtpPeer::Step::Mail, "550 5.7.1 Sender not allowed here",
         "The sender step failed: the mail server refused it: 550 5.7.1 Sender not allowed here",
         MailEvent::Error},
        {SmtpPeer::Step::Rcpt, "550 5.1.1 No such user here",
         "The recipient step failed: the mail server refused it: 550 5.1.1 No such user here",
         MailEvent::AddressRejected},
        {SmtpPeer::Step::Rcpt, "450-4.2.1 Mailbox busy\n450 4.2.1 Try again later",
         "The recipient step failed: the mail server refused it: 450 4.2.1 Mailbox busy "
         "4.2.1 Try again later",
         MailEvent::AddressRejected},
        {SmtpPeer::Step::Data, "554 5.5.1 No valid recipients",
         "The data step failed: the mail server refused it: 554 5.5.1 No valid recipients",
         MailEvent::Error},
        {SmtpPeer::Step::End, "552 5.3.4 Message too big for this system",
         "The data step failed: the mail server refused it: 552 5.3.4 Message too big for "
         "this system",
         MailEvent::Error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // This peer answers the given step with the given reply instead of accepting it.
        SmtpPeer peer(c.step, c.reply);
        EventLog log;
        try {
            SmtpMailSender().send(message(peer), log);
            ADD_FAILURE() << "sent";
        } catch (const MailError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        ASSERT_FALSE(log.events.empty());
        EXPECT_EQ(log.events.back(), c.last);
        // No refused conversation delivered a message.
        EXPECT_TRUE(peer.messages().empty());
    }
}

} // namespace
} // namespace veltrop::test

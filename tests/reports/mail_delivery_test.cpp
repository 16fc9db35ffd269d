// E-mail reports through a real SMTP server on loopback.
#include "core/base/settings.h"
#include "core/reports/email_report.h"
#include "core/reports/smtp_mail.h"
#include "core/reports/submission_reports.h"
#include "testkit/testkit.h"
#include "tests/reports/report_cases.h"
#include "tests/support/smtp_peer.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>

namespace veltrop::test {
namespace {

// Tests mail delivery end to end against an SmtpPeer that listens on loopback. Each test builds a
// MailMessage with message(), or drives an EmailReportDialog through the Dialog fixture, and sends
// it with SmtpMailSender. It then inspects what the peer received: the envelope, the decoded
// headers and body, and the raw text as it crossed the wire. Alongside that it checks the events
// the sender reported to an EventLog. Failure tests check the exact MailError text, the last
// event, and that the peer saw no connection or no message. A peer's messages() keeps every
// message it received, so within one test the count grows with each send.
class EventLog : public MailObserver {
public:
    // Records each event, but merges a run of consecutive Progress events into one entry so the
    // expected sequences do not depend on how many progress callbacks a send makes. For example,
    // Progress at 40, 80 and 100 leaves one Progress entry and lastPercent 100.
    void mailEvent(MailEvent event, int percent) override {
        if (event == MailEvent::Progress) {
            EXPECT_GE(percent, 0);
            EXPECT_LE(percent, 100);
            lastPercent = percent;
            if (!events.empty() && events.back() == MailEvent::Progress)
                return;
        }
        events.push_back(event);
    }
    std::vector<MailEvent> events;
    // Starts at -1 so that a check for 100 fails when no Progress event arrived at all.
    int lastPercent = -1;
};

// Base message every test starts from, aimed at the peer's server string. The body holds a lone
// dot, lines starting with one and with two dots, and an empty line, which exercise dot stuffing
// and the end-of-data marker.
MailMessage message(const SmtpPeer& peer) {
    MailMessage m;
    m.server = peer.server();
    m.recipient = "owner@site.test";
    m.subject = "Veltrop Report";
    m.fromAddress = "me@sender.test";
    m.fromName = "Veltrop by Norvane";
    m.body = {"first line", ".", ".leading dot", "..two dots", "", "last line"};
    return m;
}

// Every CR is followed by LF and every LF preceded by CR.
bool onlyCrlf(const std::string& text) {
    // Checks each character against its neighbour: "a\r\nb" passes, "a\rb" fails at the CR, and
    // "a\nb" fails at the LF because the LF's predecessor is not CR. An empty text returns true.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return true;
}

// The e-mail report dialog of a submission report, sending through libcurl.
struct Dialog {
    // emailFrom: the sender name of the settings snapshot the dialog reads.
    Dialog(const std::string& server, std::vector<std::string> custom = {},
           const std::string& emailFrom = Settings().emailFrom) {
        // The constructor body runs after every member is initialized, so these values are set
        // before the dialog takes its own const copy through make_shared; later changes to
        // settings do not reach the dialog.
        settings.smtpServer = server;
        settings.emailAddr = "me@sender.test";
        settings.emailFrom = emailFrom;
        body = std::make_unique<SubmissionMailBody>(report, std::move(custom));
        dialog = std::make_unique<EmailReportDialog>(std::make_shared<const Settings>(settings),
                                                     *body, user, sender);
        dialog->loadData();
    }
    Settings settings;
    // The first report case supplies the submission report; the dialog's body is built from it
    // plus the custom lines.
    ReportCase c = reportCases()[0];
    SubmissionReport report = c.report();
    std::unique_ptr<SubmissionMailBody> body;
    FakePlatform platform;
    // platform is declared before user, so it is already constructed when user is initialized from
    // it.
    PlatformMailObserver user{platform};
    SmtpMailSender sender;
    std::unique_ptr<EmailReportDialog> dialog;
};

// Sends the base message directly and checks the envelope, each decoded header, the body and the
// full event sequence of a successful send.
TEST(MailDelivery, TheMessageArrivesAsComposed) {
    SmtpPeer peer;
    SmtpMailSender sender;
    EventLog log;
    sender.send(message(peer), log);
    const auto received = peer.messages();
    ASSERT_EQ(received.size(), 1u);
    const auto& m = received[0];
    EXPECT_EQ(m.mailFrom, "me@sender.test");
    EXPECT_EQ(m.recipients, std::vector<std::string>{"owner@site.test"});
    EXPECT_EQ(m.header("From"), "\"Veltrop by Norvane\" <me@sender.test>");
    EXPECT_EQ(m.header("To"), "owner@site.test");
    EXPECT_EQ(m.header("Subject"), "Veltrop Report");
    EXPECT_EQ(m.header("Content-Type"), "text/plain; charset=UTF-8");
    EXPECT_NE(m.header("Date"), "<none>");
    // The decoded body must match the lines the helper built, so every dotted line must come back
    // with its typed dots.
    EXPECT_EQ(m.body, crlf(message(peer).body));
    // Lines that begin with a dot went over the wire doubled and arrive as typed.
    EXPECT_NE(m.raw.find("\r\n.\r\n.leading dot\r\n..two dots\r\n"), std::string::npos);
    // Progress appears once here because EventLog merges consecutive Progress events.
    EXPECT_EQ(log.events, (std::vector<MailEvent>{
                              MailEvent::ConnectionOpened, MailEvent::PreparingMessage,
                              MailEvent::SendingBegins, MailEvent::Progress, MailEvent::MailSent,
                              MailEvent::ConnectionClosing, MailEvent::ConnectionClosed}));
    EXPECT_EQ(log.lastPercent, 100);
}

// Runs the dialog path with two custom lines and a sender name that contains quotes. The success
// signs are a final status of "Connection Closed", progress 100, one information sound and no
// platform message.
TEST(MailDelivery, TheDialogSendsTheSubmissionReport) {
    SmtpPeer peer;
    Dialog d(peer.server(), {"Custom first", ".dotted custom"}, "Site \"Promoter\"");
    d.dialog->to = "owner@site.test";
    d.dialog->subject = std::string(250, 'a') + "bcdefghij"; // 259 characters
    EXPECT_TRUE(d.dialog->send());
    const auto received = peer.messages();
    ASSERT_EQ(received.size(), 1u);
    // The 259-character subject arrives cut to 255 characters: 250 'a's plus "bcdef", with "ghij"
    // dropped.
    EXPECT_EQ(received[0].header("Subject"), std::string(250, 'a') + "bcdef");
    // The name's own quotes come back backslash-escaped inside the quoted display name.
    EXPECT_EQ(received[0].header("From"), "\"Site \\\"Promoter\\\"\" <me@sender.test>");
    EXPECT_EQ(received[0].body, crlf(d.dialog->body));
    // The dialog's body still holds the custom line with its single dot, right after "Custom
    // first"; only the wire form doubles it.
    EXPECT_EQ(d.dialog->body[1], ".dotted custom");
    EXPECT_EQ(d.dialog->status(), "Connection Closed");
    EXPECT_EQ(d.dialog->progress(), 100);
    EXPECT_EQ(d.platform.informationSounds, 1);
    EXPECT_TRUE(d.platform.messages.empty());
}

TEST(MailDelivery, BareLineBreaksInABodyLineArriveAsLineEnds) {
    SmtpPeer peer;
    MailMessage m = message(peer);
    // The first line mixes a bare CR, a bare LF and a CRLF, so it must arrive as four lines.
    // "five\r" yields just "five", with no extra empty line. ".six\n.seven" splits into two lines
    // that each keep one dot.
    m.body = {"one\rtwo\nthree\r\nfour", "five\r", ".six\n.seven"};
    EventLog log;
    SmtpMailSender().send(m, log);
    const auto received = peer.messages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(onlyCrlf(received[0].raw));
    EXPECT_EQ(received[0].body, crlf({"one", "two", "three", "four", "five", ".six", ".seven"}));
}

TEST(MailDelivery, LongAndNonAsciiTextsArriveIntact) {
    SmtpPeer peer;
    MailMessage m = message(peer);
    std::string longLine;
    for (int i = 0; i < 300; ++i)
        longLine += "word" + std::to_string(i) + (i % 7 == 0 ? "=  " : " ");
    // Blanks that end a line, or that fall where a long line is broken, are kept.
    m.body = {longLine,
              "Caf\xC3\xA9 cr\xC3\xA8me",
              ".dot after",
              "trailing blanks   ",
              "trailing tab\t",
              " \t ",
              std::string(74, 'x') + " " + std::string(10, 'y'),
              std::string(75, 'x') + "\t" + std::string(10, 'y')};
    // The subject is 106 bytes with non-ASCII bytes near both ends, which is more than one encoded
    // word of at most 75 characters can hold.
    m.subject = std::string(40, 'x') + " \xC3\xBC" + std::string(60, 'y') + "\xE2\x82\xAC";
    m.fromName = "J\xC3\xBCrgen";
    EventLog log;
    SmtpMailSender().send(m, log);
    const auto received = peer.messages();
    ASSERT_EQ(received.size(), 1u);
    // Past 998 characters the line must be broken for the wire; the body equality below shows the
    // breaks are undone on receipt.
    EXPECT_GT(longLine.size(), 998u);
    EXPECT_EQ(received[0].body, crlf(m.body));
    EXPECT_EQ(received[0].header("Subject"), m.subject);
    // A non-ASCII sender name arrives without the quotes that the plain ASCII name of the first
    // test gets.
    EXPECT_EQ(received[0].header("From"), "J\xC3\xBCrgen <me@sender.test>");
    // Quoted-printable: lines of at most 76 characters, none ending in a blank, which
    // the transport may strip.
    ASSERT_NE(received[0].raw.find("Content-Transfer-Encoding: quoted-printable\r\n"),
              std::string::npos);
    // Every wire line, headers included, is held to 76 characters and may not end in a space or
    // tab.
    for (const auto& line : crlfLines(received[0].raw)) {
        EXPECT_LE(line.size(), 76u) << line;
        EXPECT_TRUE(line.empty() || (line.back() != ' ' && line.back() != '\t')) << line;
    }
}

// The header section holds printable ASCII only; a text that is not goes as encoded
// words of at most 75 characters on lines of at most 76, and arrives as it was.
TEST(MailDelivery, HeadersHoldPrintableAsciiWithinTheLineLimits) {
    SmtpPeer peer;
    const auto repeat = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += text;
        return out;
    };
    // The repeated texts of two-, three- and four-byte characters are long enough to need several
    // encoded words.
    const std::string grusse = repeat("Gr\u00fc\u00dfe ", 12);
    const std::string euros = repeat("\u20ac", 60);
    const std::string faces = repeat("\U0001F600", 40);
    // Two full encoded words: the address needs a line of its own.
    const std::string longName = "Ren\u00e9e " + std::string(80, 'x');
    struct Case {
        std::string what;
        std::string subject;
        std::string fromName;
        std::string from; // the From header as a mail reader shows it
    };
    const std::string address = " <me@sender.test>";
    // Expected From values show the rule. A printable ASCII name arrives quoted, with backslash
    // and quote escaped: C:\Sites "Main" becomes "C:\\Sites \"Main\"". A name with DEL, four-byte
    // characters or too many characters arrives unquoted, as decoded from encoded words. DEL and
    // tab fall outside 0x20..0x7E, so they cannot stay literal in a header.
    const Case cases[] = {
        {"two-byte letters", grusse, "Ann", "\"Ann\"" + address},
        {"three-byte signs", euros, "Ann", "\"Ann\"" + address},
        {"four-byte signs", faces, faces, faces + address},
        {"DEL in the subject", "rm \x7F now", "Ann", "\"Ann\"" + address},
        {"DEL in the sender name", "Report", "Ann\x7F", "Ann\x7F" + address},
        {"tab in the subject", "tab\there", "Ann", "\"Ann\"" + address},
        {"backslash and quotes in the sender name", "Report", "C:\\Sites \"Main\"",
         "\"C:\\\\Sites \\\"Main\\\"\"" + address},
        {"long sender name", "Report", longName, longName + address},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MailMessage m = message(peer);
        m.subject = c.subject;
        m.fromName = c.fromName;
        // A fixed Date and Message-ID let the header text be composed without a send and checked
        // on its own.
        const std::string text =
            composeMailText(m, "Thu, 17 Dec 2026 10:00:00 +0000", "<20261217100000.1@sender.test>");
        // The cut keeps the CRLF that ends the last header line but drops the blank line after it.
        const std::string headers = text.substr(0, text.find("\r\n\r\n") + 2);
        for (const auto& line : crlfLines(headers)) {
            for (const char ch : line)
                EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << line;
            // Only lines that carry an encoded word are held to 76 characters here.
            if (line.find("=?") == std::string::npos)
                continue;
            EXPECT_LE(line.size(), 76u) << line;
            for (auto start = line.find("=?"); start != std::string::npos;
                 start = line.find("=?", start + 2)) {
                // The closing "?=" is searched for from ten characters on, past the word's opening
                // "=?charset?encoding?" part. The span from "=?" through "?=" must be at most 75
                // characters. Setting start to end makes the next search begin after this word.
                const auto end = line.find("?=", start + 10);
                ASSERT_NE(end, std::string::npos) << line;
                EXPECT_LE(end + 2 - start, 75u) << line;
                start = end;
            }
        }
        // Each case is also sent, and the decoded Subject and From must equal the input. The peer
        // keeps the earlier cases' messages, so back() is this case's.
        EventLog log;
        SmtpMailSender().send(m, log);
        const auto received = peer.messages();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.back().header("Subject"), c.subject);
        EXPECT_EQ(received.back().header("From"), c.from);
    }
}

// A server named by its IPv6 address, with a port or with the port setting.
TEST(MailDelivery, AnIpv6ServerTakesTheMail) {
    if (!ipv6LoopbackAvailable())
        GTEST_SKIP() << "this machine has no IPv6 loopback address";
    SmtpPeer peer(SmtpPeer::OnIpv6::Loopback);
    ASSERT_EQ(peer.server(), "[::1]:" + std::to_string(peer.port()));
    // Three spellings are tried: the peer's "[::1]:port", a bare "::1", and "[::1]" with the port
    // taken from m.port. All three must deliver, so the peer ends with three messages.
    for (const std::string& server : {peer.server(), std::string("::1"), std::string("[::1]")}) {
        SCOPED_TRACE(server);
        MailMessage m = message(peer);
        m.server = server;
        m.port = peer.port();
        EventLog log;
        try {
            // A MailError is turned into a test failure so that the remaining spellings are still
            // tried.
            SmtpMailSender().send(m, log);
        } catch (const MailError& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(log.events.back(), MailEvent::ConnectionClosed);
    }
    const auto received = peer.messages();
    ASSERT_EQ(received.size(), 3u);
    for (const auto& m : received)
        EXPECT_EQ(m.recipients, std::vector<std::string>{"owner@site.test"});
}

TEST(MailDelivery, ARejectedRecipientIsReported) {
    SmtpPeer peer({"nobody@site.test"});
    Dialog d(peer.server());
    d.dialog->to = "nobody@site.test";
    try {
        // send throws on refusal, and the error text carries the server's 550 code.
        d.dialog->send();
        FAIL() << "no failure";
    } catch (const MailError& e) {
        EXPECT_NE(std::string(e.what()).find("550"), std::string::npos) << e.what();
    }
    EXPECT_EQ(d.dialog->status(), "Address Rejected");
    EXPECT_TRUE(peer.messages().empty());
    // Unlike send, sendShowingFailure does not throw here and turns the same text into exactly one
    // platform message.
    d.dialog->sendShowingFailure(); // the button shows the text
    ASSERT_EQ(d.platform.messages.size(), 1u);
    EXPECT_NE(d.platform.messages[0].find("550"), std::string::npos);
}

TEST(MailDelivery, AServerThatIsDownFailsWithItsText) {
    // Nothing listens on unusedPort(), so the connection fails before any SMTP exchange.
    Dialog d("127.0.0.1:" + std::to_string(unusedPort()));
    d.dialog->to = "owner@site.test";
    d.dialog->sendShowingFailure();
    EXPECT_EQ(d.dialog->status(), "Error Sending Mail");
    ASSERT_EQ(d.platform.messages.size(), 1u);
    // The substring "onnect" matches both "Connect" and "connect" in the error text.
    EXPECT_NE(d.platform.messages[0].find("onnect"), std::string::npos) << d.platform.messages[0];
    // A failed send plays no information sound.
    EXPECT_EQ(d.platform.informationSounds, 0);
}

// Each case puts CR, LF or NUL into an address, the sender name or the subject. After a line
// break, text such as "RCPT TO" would reach the server as a command or header of its own. send
// must throw and log only Error before connecting, so the peer counts zero connections over all
// cases.
TEST(MailDelivery, LineBreaksInHeaderFieldsNeverReachTheServer) {
    SmtpPeer peer;
    struct Case {
        const char* what;
        // A plain function pointer works because the captureless lambdas below convert to it.
        void (*change)(MailMessage&);
    };
    const Case cases[] = {
        {"recipient",
         [](MailMessage& m) { m.recipient = "owner@site.test>\r\nRCPT TO:<x@evil.test"; }},
        {"recipient LF",
         [](MailMessage& m) { m.recipient = "owner@site.test\nRCPT TO:<x@evil.test>"; }},
        {"sender address",
         [](MailMessage& m) { m.fromAddress = "me@sender.test>\rRCPT TO:<x@evil.test"; }},
        {"sender name", [](MailMessage& m) { m.fromName = "Me\r\nBcc: x@evil.test"; }},
        {"subject", [](MailMessage& m) { m.subject = "Hi\nBcc: x@evil.test"; }},
        {"NUL in recipient", [](MailMessage& m) { m.recipient = std::string("a@b\0c", 5); }},
    };
    for (const Case& k : cases) {
        MailMessage m = message(peer);
        k.change(m);
        EventLog log;
        EXPECT_THROW(SmtpMailSender().send(m, log), MailError) << k.what;
        EXPECT_EQ(log.events, std::vector<MailEvent>{MailEvent::Error}) << k.what;
    }
    EXPECT_EQ(peer.connections(), 0);
}

TEST(MailDelivery, ServerSettingsThatAreNotAHostAreRefused) {
    SmtpPeer peer;
    const std::string port = std::to_string(peer.port());
    // The refused settings are: port 0, port 65536 (above 65535), an empty or non-numeric port, a
    // path, a user part, an unclosed bracket, an empty setting, and a blank before the colon. Each
    // must give the exact "is not a valid SMTP server" text without connecting.
    for (const std::string& server :
         {std::string("127.0.0.1:0"), std::string("127.0.0.1:65536"), std::string("127.0.0.1:"),
          std::string("127.0.0.1:x25"), std::string("127.0.0.1/evil:") + port,
          std::string("user@127.0.0.1:") + port, std::string("[::1"), std::string(""),
          std::string("127.0.0.1 :") + port}) {
        MailMessage m = message(peer);
        m.server = server;
        EventLog log;
        try {
            SmtpMailSender().send(m, log);
            ADD_FAILURE() << server;
        } catch (const MailError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + server + "' is not a valid SMTP server");
        }
    }
    EXPECT_EQ(peer.connections(), 0);
    MailMessage m = message(peer); // the same peer takes a well-formed setting
    // A well-formed setting for the same peer then delivers, so the refusals above come from
    // syntax alone.
    m.server = "localhost:" + port;
    EventLog log;
    SmtpMailSender().send(m, log);
    EXPECT_EQ(peer.messages().size(), 1u);
}

TEST(MailDelivery, TheAutomaticReportGoesToTheSitesAddressOrNowhere) {
    SmtpPeer peer;
    Settings settings;
    settings.smtpServer = peer.server();
    settings.emailAddr = "me@sender.test";
    std::vector<std::string> custom;
    FixedClock clock;
    FakePlatform platform;
    SmtpMailSender sender;
    // The settings and custom-line factories capture by reference, so an emailSubject changed
    // between sendMail calls takes effect.
    SubmissionReports reports(
        AppDir("/nonexistent"), [&] { return std::make_shared<const Settings>(settings); },
        [&] { return custom; }, clock, sender);
    const ReportCase c = reportCases()[2];

    // With an empty subject, sendMail returns false, no connection is made and no platform message
    // appears.
    settings.emailSubject = ""; // the red label path: nothing sent, nothing shown
    EXPECT_FALSE(reports.sendMail(c.results, c.site, platform));
    EXPECT_EQ(peer.connections(), 0);

    settings.emailSubject = "Auto Report";
    EXPECT_TRUE(reports.sendMail(c.results, c.site, platform));
    const auto received = peer.messages();
    ASSERT_EQ(received.size(), 1u);
    // The recipient comes from the third report case; the settings name only the sender.
    EXPECT_EQ(received[0].recipients, std::vector<std::string>{"owner@example.test"});
    EXPECT_EQ(received[0].header("Subject"), "Auto Report");
    EXPECT_TRUE(platform.messages.empty());
}

// Mailboxes as typed ("Name <address>", a quoted name, a bare address) reaching a server
// that holds the envelope to its syntax, the headers that identify a message, and the
// refusals of a server at each step of the conversation.

// The header section of a message as received, line by line.
std::vector<std::string> headerLines(const std::string& raw) {
    // The header section ends at the first blank line, and the cut keeps the CRLF of the last
    // header line.
    return crlfLines(raw.substr(0, raw.find("\r\n\r\n") + 2));
}

// The raw line (with its continuation lines) of the header name.
std::string rawHeader(const std::string& raw, const std::string& name) {
    // "in" marks whether the current header is the one asked for. A line that starts with a space
    // or tab continues it and is appended with its CRLF restored. A later header of the same name
    // replaces out, and the result is empty when the name is absent. The match is case-sensitive
    // and needs ": " after the name.
    std::string out;
    bool in = false;
    for (const auto& line : headerLines(raw)) {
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
    const std::string kFrom = "\"Webmaster\" <me@sender.test>";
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
         "me@sender.test", "joe@example.org", kFrom},
        {"address in angle brackets", "<joe@example.org>", "<me@sender.test>", "Webmaster",
         "joe@example.org", "me@sender.test", "joe@example.org", kFrom},
        {"display name", "Joe Smith <joe@example.org>", "me@sender.test", "Webmaster",
         "joe@example.org", "me@sender.test", "\"Joe Smith\" <joe@example.org>", kFrom},
        {"blanks around the mailbox", "  Joe Smith   <joe@example.org>  ", "me@sender.test",
         "Webmaster", "joe@example.org", "me@sender.test", "\"Joe Smith\" <joe@example.org>",
         kFrom},
        {"quoted name with a comma", "\"Smith, Joe\" <joe@example.org>", "me@sender.test",
         "Webmaster", "joe@example.org", "me@sender.test", "\"Smith, Joe\" <joe@example.org>",
         kFrom},
        {"quoted name with escaped quotes", "\"Joe \\\"JS\\\" Smith\" <joe@example.org>",
         "me@sender.test", "Webmaster", "joe@example.org", "me@sender.test",
         "\"Joe \\\"JS\\\" Smith\" <joe@example.org>", kFrom},
        {"non-ASCII name", "Empf" + ae + "nger <rcpt@site.test>", "me@sender.test", "Webmaster",
         "rcpt@site.test", "me@sender.test", "Empf" + ae + "nger <rcpt@site.test>", kFrom},
        {"quoted non-ASCII name with a comma", "\"M" + ae + "ller, Joe\" <joe@example.org>",
         "me@sender.test", "Webmaster", "joe@example.org", "me@sender.test",
         "M" + ae + "ller, Joe <joe@example.org>", kFrom},
        {"sender address with its own name", "joe@example.org", "Site Office <me@sender.test>", "",
         "joe@example.org", "me@sender.test", "joe@example.org",
         "\"Site Office\" <me@sender.test>"},
        {"sender name setting before the address's name", "joe@example.org",
         "Site Office <me@sender.test>", "Webmaster", "joe@example.org", "me@sender.test",
         "joe@example.org", kFrom},
        {"non-ASCII sender name", "joe@example.org", "me@sender.test", "J" + ae + "ger",
         "joe@example.org", "me@sender.test", "joe@example.org", "J" + ae + "ger <me@sender.test>"},
    };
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
            continue;
        }
        const auto received = peer.messages();
        // ++sent follows the peer's growing store; a case that throws hits continue before this
        // line and is not counted.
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
        // Even non-ASCII names leave the header section printable ASCII, so such names travel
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
        // Every refusal still ends the event log with Error.
        EXPECT_EQ(log.events.back(), MailEvent::Error);
    }
    // The streamed front() is evaluated only when the check fails, that is when the vector is not
    // empty. No MAIL FROM or RCPT TO was sent for any case, so the address checks run before the
    // envelope.
    EXPECT_TRUE(peer.envelopeCommands().empty()) << peer.envelopeCommands().front();
    EXPECT_TRUE(peer.messages().empty());
}

// A server that offers SMTPUTF8 takes an address beyond ASCII as it is, in the envelope
// and in the headers.
TEST(MailAddress, AServerWithSmtpUtf8TakesAddressesBeyondAscii) {
    // This peer offers SMTPUTF8, so a non-ASCII address is sent as it is instead of being refused.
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
    // The first envelope command, MAIL FROM, must carry the SMTPUTF8 parameter.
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
    // The bracket class lists the characters allowed in the part before the '@'; the domain must
    // be the sender's.
    const std::regex id(R"(<[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@sender\.test>)");
    const std::regex date(R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] )"
                          R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
                          R"(20[0-9]{2} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [+-][0-9]{4})");
    std::set<std::string> ids;
    for (const auto& r : received) {
        EXPECT_TRUE(std::regex_match(r.header("Message-ID"), id)) << r.header("Message-ID");
        EXPECT_TRUE(std::regex_match(r.header("Date"), date)) << r.header("Date");
        ids.insert(r.header("Message-ID"));
    }
    // Three distinct IDs in the set show that each of the three sends made its own Message-ID.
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
    // A multi-line reply is joined into one line. "450-4.2.1 Mailbox busy" then "450 4.2.1 Try
    // again later" becomes "450 4.2.1 Mailbox busy 4.2.1 Try again later": the hyphen turns into a
    // space and the repeated code is dropped. A refusal after the data is reported as the data
    // step. Only a recipient refusal ends in AddressRejected; the other steps end in Error.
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
        // Each case gets a fresh peer that answers its one step with the given reply.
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
        EXPECT_TRUE(peer.messages().empty());
    }
}

} // namespace
} // namespace veltrop::test

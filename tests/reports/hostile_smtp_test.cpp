// Sending mail to servers that misbehave on purpose: each send ends within its time-out
// with a message that says what the server did, and memory stays bounded.
#include "core/reports/smtp_mail.h"

#include "tests/peers/scripted_peer.h"
#include "tests/support/bounded_case.h"
#include "tests/support/test_support.h"

#include <chrono>
#include <gtest/gtest.h>

namespace veltrop {
namespace {

using namespace std::chrono_literals;
using test::PeerConnection;
using test::ScriptedPeer;

// The memory bound passed to expectBoundedCase, in kilobytes (16 MiB); the endless reply case is
// the one that tests it.
constexpr long kMemoryBoundKb = 16 * 1024;

// Events are discarded; only the text of the thrown MailError is checked.
struct NoEvents : MailObserver {
    void mailEvent(MailEvent, int) override {}
};

// A server that answers well up to the command starting with stopAt, then does what the
// case says instead of answering it.
ScriptedPeer::Script smtpUntil(std::string stopAt, std::function<void(PeerConnection&)> then) {
    // stopAt is checked before the normal answers, so a case can take over at any line, including
    // lines inside DATA such as the Subject header or the lone "." that ends the message. When
    // then returns, the connection closes.
    return [stopAt, then](PeerConnection& c) {
        if (!c.send("220 hostile.test ESMTP\r\n"))
            return;
        while (auto line = c.readLine()) {
            // rfind with position 0 matches only at the start, so this is a prefix test.
            if (line->rfind(stopAt, 0) == 0)
                return then(c);
            if (line->rfind("EHLO", 0) == 0)
                c.send("250-hostile.test\r\n250 SIZE 100000\r\n");
            else if (line->rfind("DATA", 0) == 0)
                c.send("354 go ahead\r\n");
            else if (*line == ".")
                c.send("250 queued\r\n");
            else if (line->rfind("QUIT", 0) == 0)
                return (void)c.send("221 bye\r\n");
            else if (line->rfind("MAIL", 0) == 0 || line->rfind("RCPT", 0) == 0)
                c.send("250 ok\r\n");
        }
    };
}

// Each case runs with 2-second connect and reply time-outs inside an 8-second bound. A silent
// server must fail after about 2 seconds, well within that bound.
TEST(HostileSmtp, EachMisbehaviourEndsInTimeWithItsMessage) {
    struct Case {
        const char* what;
        ScriptedPeer::Script script;
        const char* message; // the start of the failure's text: the step, then what happened
    } cases[] = {
        {"silent", [](PeerConnection& c) { c.waitForClose(); },
         "The connect step failed: the mail server did not answer within 2 seconds"},
        {"garbage greeting",
         [](PeerConnection& c) {
             c.send("\x16\x03 this is no mail server\r\n");
             c.waitForClose();
         },
         "The connect step failed: the mail server's answer is not SMTP"},
        {"closes in the middle of DATA", smtpUntil("Subject:", [](PeerConnection&) {}),
         "The data step failed: the mail server closed the connection"},
        {"closes instead of accepting the message", smtpUntil(".", [](PeerConnection&) {}),
         "The data step failed: the mail server closed the connection"},
        {"endless reply",
         smtpUntil("MAIL",
                   [](PeerConnection& c) {
                       // The reply starts with "250 " and then never ends its line, sending
                       // 16384-byte pieces until the connection closes. The sender must give up
                       // once the reply passes 307200 bytes.
                       const std::string piece(16384, 'r');
                       if (!c.send("250 "))
                           return;
                       while (c.send(piece)) {
                       }
                   }),
         "The sender step failed: the mail server sent a reply longer than 307200 bytes"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer peer(c.script);
        SmtpMailSender sender;
        sender.connectTimeout = 2s;
        sender.replyTimeout = 2s;
        MailMessage m;
        m.server = peer.hostPort();
        m.recipient = "owner@site.test";
        m.subject = "Veltrop Report";
        m.fromAddress = "me@sender.test";
        m.fromName = "Veltrop";
        m.body = {"first line", "last line"};
        NoEvents events;
        test::expectBoundedCase(c.what, 8.0, kMemoryBoundKb, [&] {
            try {
                sender.send(m, events);
                ADD_FAILURE() << "no failure";
            } catch (const MailError& e) {
                // Only the start of the text is compared, since the text may go on after what the
                // case names.
                EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
            }
        });
    }
}

} // namespace
} // namespace veltrop

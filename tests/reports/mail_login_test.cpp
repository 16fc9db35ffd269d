// E-mail reports through a submission server: STARTTLS or TLS with the server's
// certificate verified, a login whose password comes from outside the settings, and
// failures that name the step that failed.
#include "core/base/settings.h"
#include "core/reports/email_report.h"
#include "core/reports/mail_password.h"
#include "core/reports/smtp_mail.h"
#include "core/reports/submission_reports.h"
#include "tests/reports/report_cases.h"
#include "tests/support/private_keyring.h"
#include "tests/support/smtp_peer.h"
#include "tests/support/test_authority.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

namespace veltrop::test {
namespace {

// The login name given to both the test servers and the settings; the expected failure texts below
// spell it out as "webmaster", so a change here means changing them too.
constexpr const char* kUser = "webmaster";
// The password the accepting servers take; the failure test checks that it never shows in a
// failure text or in a message put before the user.
constexpr const char* kPassword = "s3cret-Pa55word";

// The dialog's Send with the submission server's settings; the password comes from a
// command that reads a file outside the settings.
struct LoginDialog {
    LoginDialog(const SmtpPeer& peer, MailSecurity security) {
        settings.smtpServer = peer.server();
        settings.emailAddr = "me@sender.test";
        // The two spellings differ in case; parseMailSecurity takes either, as
        // SecurityAndPortSettings shows.
        settings.smtpSecurity = security == MailSecurity::Tls ? "TLS" : "starttls";
        settings.smtpUser = kUser;
        // The server is trusted only through SMTPCAFile here; the certificate test overwrites both
        // this and caFile for each case.
        settings.smtpCaFile = SmtpPeer::certificate();
        // The file ends with a newline, and the command's first line is what becomes the password,
        // so the newline is not part of it.
        writeBytes(secrets.file("password"), std::string(kPassword) + "\n");
        // The single quotes keep the temporary path one shell word, even if it holds blanks.
        settings.smtpPasswordCommand = "cat '" + secrets.file("password") + "'";
        // The body is made from the first report case with no custom message lines.
        body = std::make_unique<SubmissionMailBody>(report, std::vector<std::string>{});
        // After a refused login the test server leaves the client waiting for a reply
        // until its time-out; a short one keeps the test quick.
        sender.replyTimeout = std::chrono::seconds(5);
    }
    // Opens the dialog on the settings as the test left them and sends; the text of the
    // failure, or "" when the mail went out.
    std::string send() {
        // A new dialog on each call, so changes a test makes to settings after construction take
        // effect; make_shared copies the settings into a const snapshot, so later edits do not
        // reach a dialog already made.
        dialog = std::make_unique<EmailReportDialog>(std::make_shared<const Settings>(settings),
                                                     *body, user, sender);
        dialog->loadData();
        // Set after loadData, so this is the address in place when send runs.
        dialog->to = "owner@site.test";
        try {
            // Only MailError is caught and turned into text; any other exception ends the test as
            // an error.
            dialog->send();
        } catch (const MailError& e) {
            return e.what();
        }
        return "";
    }
    // Holds the password file that the command reads; it must outlive every send.
    TempDir secrets;
    Settings settings;
    // report is built from c, and members start in declaration order, so c must stay declared
    // above it.
    ReportCase c = reportCases()[0];
    SubmissionReport report = c.report();
    // Filled in the constructor, once report exists.
    std::unique_ptr<SubmissionMailBody> body;
    FakePlatform platform;
    // Wraps platform, declared just above; failures shown by sendShowingFailure and bad-setting
    // notices land in platform.messages.
    PlatformMailObserver user{platform};
    SmtpMailSender sender;
    // Declared last, so it is destroyed first, before the sender, observer and body it was given.
    std::unique_ptr<EmailReportDialog> dialog;
};

TEST(MailLogin, StartTlsAndTlsWithALoginDeliverTheMail) {
    for (const auto security : {SmtpPeer::Security::StartTls, SmtpPeer::Security::Tls}) {
        // A new server for each mode, so the login and message counts below cover that mode alone.
        SmtpPeer peer(security, kUser, kPassword);
        LoginDialog d(peer, security == SmtpPeer::Security::Tls ? MailSecurity::Tls
                                                                : MailSecurity::StartTls);
        EXPECT_EQ(d.send(), "");
        // After a good send the dialog's status reads "Connection Closed".
        EXPECT_EQ(d.dialog->status(), "Connection Closed");
        // The server records each login as the user name and its outcome; exactly one accepted
        // login is expected.
        EXPECT_EQ(peer.logins(), std::vector<std::string>{"webmaster ok"});
        ASSERT_EQ(peer.messages().size(), 1u);
        // The single message goes to the address send() put in dialog->to.
        EXPECT_EQ(peer.messages()[0].recipients, std::vector<std::string>{"owner@site.test"});
    }
}

TEST(MailLogin, ThePasswordCanComeFromTheEnvironment) {
    SmtpPeer peer(SmtpPeer::Security::StartTls, kUser, kPassword);
    LoginDialog d(peer, MailSecurity::StartTls);
    // With no command set, the password has to come from the variable.
    d.settings.smtpPasswordCommand.clear();
    ::setenv(kMailPasswordVariable, kPassword, 1);
    EXPECT_EQ(d.send(), "");
    ::unsetenv(kMailPasswordVariable);
    EXPECT_EQ(peer.logins(), std::vector<std::string>{"webmaster ok"});
}

// Where the password comes from, without a keyring: the command's first line when a
// command is set, else the variable when it is set and not empty; otherwise the failure
// says why.
TEST(MailLogin, ThePasswordComesFromTheCommandOrTheVariable) {
    // No keyring is reachable, so only the command and the variable can give the password.
    PrivateKeyring noKeyring(PrivateKeyring::Kind::NoBus);
    // The text every command failure starts with; the reason follows the trailing blank, e.g.
    // "ended with status 3".
    const std::string command = "The login step failed: the password command for webmaster at "
                                "mail.test:587 ";
    const std::string nowhere =
        "The login step failed: there is no password for webmaster at mail.test:587. ";
    // One password source setup: the command, the variable (absent when empty optional), and
    // either the password expected or the start of the failure expected.
    struct Case {
        std::string what;
        std::string command;
        std::optional<std::string> variable;
        std::string password; // the password found, or
        std::string failure;  // the start of the failure's text
    };
    const Case cases[] = {
        {"first line only", "printf 'first\\nsecond\\n'", {}, "first", ""},
        {"no line end", "printf secret", {}, "secret", ""},
        {"CR LF line end", "printf 'secret\\r\\n'", {}, "secret", ""},
        {"blanks belong to the password", "printf ' pass word \\n'", {}, " pass word ", ""},
        {"prints a line, then fails", "echo oops; exit 3", {}, "", command + "ended with status 3"},
        {"fails without output", "exit 3", {}, "", command + "ended with status 3"},
        {"prints nothing and succeeds", "true", {}, "", command + "printed no password"},
        {"first line empty", "printf '\\nsecond\\n'", {}, "", command + "printed no password"},
        // Far more than the pipe holds: the command must still be read to its end.
        {"long output", "yes secret | head -c 300000", {}, "secret", ""},
        {"killed", "kill -KILL $$", {}, "", command + "was ended by signal 9"},
        {"command before variable", "printf from-command", "from-variable", "from-command", ""},
        {"variable", "", "from-variable", "from-variable", ""},
        {"empty variable", "", "", "", nowhere},
        {"nothing at all", "", {}, "", nowhere},
    };
    // Each case sets the variable or clears it, so no case leaks its value into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings;
        settings.smtpUser = kUser;
        settings.smtpPasswordCommand = c.command;
        if (c.variable)
            ::setenv(kMailPasswordVariable, c.variable->c_str(), 1);
        else
            ::unsetenv(kMailPasswordVariable);
        try {
            // The second argument is the server as named in failure texts, seen in command and
            // nowhere.
            const std::string password = mailPassword(settings, "mail.test:587");
            EXPECT_EQ(password, c.password);
            // When a failure was expected, the found password is shown in the message to tell what
            // came back.
            EXPECT_EQ(c.failure, "") << "found '" << password << "'";
        } catch (const MailError& e) {
            const std::string text = e.what();
            EXPECT_NE(c.failure, "") << text;
            // rfind with position 0 returns 0 only when the text starts with the expected failure.
            EXPECT_EQ(text.rfind(c.failure, 0), 0u) << text;
            // Output of a failing command, "oops" in one case, must not appear in the failure
            // text.
            EXPECT_EQ(text.find("oops"), std::string::npos) << text;
        }
    }
    ::unsetenv(kMailPasswordVariable);
}

TEST(MailLogin, FailuresNameTheStepAndNeverShowThePassword) {
    // Expects a different password, so the login with kPassword is refused.
    SmtpPeer refusing(SmtpPeer::Security::StartTls, kUser, "another password");
    SmtpPeer peer(SmtpPeer::Security::StartTls, kUser, kPassword);
    // A server with no TLS and no login, used for the TLS and STARTTLS failures.
    SmtpPeer plain;
    // A port with nothing listening, for the connect failure.
    const int down = unusedPort();
    struct Case {
        std::string what;
        std::function<void(LoginDialog&)> change;
        std::string starts;
    };
    const Case cases[] = {
        {"refused login", [&](LoginDialog& d) { d.settings.smtpServer = refusing.server(); },
         "The login step failed: "},
        {"untrusted certificate", [](LoginDialog& d) { d.settings.smtpCaFile.clear(); },
         "The TLS step failed: "},
        {"server down",
         [&](LoginDialog& d) { d.settings.smtpServer = "127.0.0.1:" + std::to_string(down); },
         "The connect step failed: "},
        {"TLS to a plain server",
         [&](LoginDialog& d) {
             d.settings.smtpServer = plain.server();
             d.settings.smtpSecurity = "tls";
         },
         "The TLS step failed: "},
        {"STARTTLS that the server does not offer",
         [&](LoginDialog& d) { d.settings.smtpServer = plain.server(); }, "The TLS step failed: "},
        {"login without TLS", [](LoginDialog& d) { d.settings.smtpSecurity = "none"; },
         "The mail was not sent: a login needs STARTTLS or TLS"},
        {"password command fails",
         [](LoginDialog& d) { d.settings.smtpPasswordCommand = "exit 3"; },
         "The login step failed: the password command for webmaster at 127.0.0.1:"},
        {"no password anywhere", [](LoginDialog& d) { d.settings.smtpPasswordCommand.clear(); },
         "The login step failed: there is no password for webmaster at 127.0.0.1:"},
    };
    ::unsetenv(kMailPasswordVariable);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a dialog that would succeed against peer, then changes one thing.
        LoginDialog d(peer, MailSecurity::StartTls);
        c.change(d);
        const std::string text = d.send();
        // The failure must start with the text naming its step; the rest is free.
        EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
        EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
        // The same send again, this time showing its failure through the platform: exactly one
        // message, also without the password.
        d.dialog->sendShowingFailure();
        ASSERT_EQ(d.platform.messages.size(), 1u);
        EXPECT_EQ(d.platform.messages[0].find(kPassword), std::string::npos);
    }
    // send and sendShowingFailure each reach the refusing server, so at least two logins are
    // logged.
    EXPECT_GE(refusing.logins().size(), 2u); // refused at both sends
    EXPECT_EQ(refusing.logins().front(), "webmaster refused");
    // A refused login never gets as far as a message.
    EXPECT_TRUE(refusing.messages().empty());
}

// A mail server whose certificate comes from a private authority: trusted when either
// CAFile (which every secure connection trusts) or SMTPCAFile names the authority; a file
// that cannot be read is named with its setting before the server is reached.
TEST(MailLogin, EitherCertificateFileSettingCanTrustTheServersAuthority) {
    const TestAuthority authority;
    // This server's certificate is issued by the private authority, not by the one behind
    // SmtpPeer::certificate().
    SmtpPeer peer(SmtpPeer::Security::StartTls, kUser, kPassword, authority.server());
    // A certificate from another authority, which must not make this server trusted.
    const std::string other = SmtpPeer::certificate();
    const std::string unreadable = "The mail was not sent: the certificate file named by the "
                                   "setting %s cannot be read (/nonexistent/ca.pem: No such "
                                   "file or directory)";
    // Puts a setting name in place of the "%s", e.g. naming("CAFile") gives "...named by the
    // setting CAFile cannot be read (...)".
    const auto naming = [&](const std::string& setting) {
        std::string text = unreadable;
        return text.replace(text.find("%s"), 2, setting);
    };
    struct Case {
        const char* what;
        std::string caFile;
        std::string smtpCaFile;
        std::string failure; // the start of the failure's text; empty: sent
    };
    // An unreadable file fails the send even when the other setting names the right authority, so
    // both files are read.
    const Case cases[] = {
        {"neither", "", "", "The TLS step failed: "},
        {"another authority in both", other, other, "The TLS step failed: "},
        {"CAFile", authority.certificate(), "", ""},
        {"SMTPCAFile", "", authority.certificate(), ""},
        {"CAFile beside another SMTPCAFile", authority.certificate(), other, ""},
        {"SMTPCAFile beside another CAFile", other, authority.certificate(), ""},
        {"CAFile cannot be read", "/nonexistent/ca.pem", authority.certificate(), naming("CAFile")},
        {"SMTPCAFile cannot be read", authority.certificate(), "/nonexistent/ca.pem",
         naming("SMTPCAFile")},
    };
    // Counts the cases expected to deliver; the server must end with exactly that many messages.
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoginDialog d(peer, MailSecurity::StartTls);
        d.settings.caFile = c.caFile;
        d.settings.smtpCaFile = c.smtpCaFile;
        // Connections before the send, to check that a file failure stops it before the server is
        // reached.
        const int connections = peer.connections();
        const std::string text = d.send();
        if (c.failure.empty()) {
            EXPECT_EQ(text, "");
            ++sent;
        } else {
            EXPECT_EQ(text.rfind(c.failure, 0), 0u) << text;
        }
        // The unreadable-file failures are compared whole, and the connection count must not have
        // moved.
        if (c.failure.starts_with("The mail was not sent")) {
            EXPECT_EQ(text, c.failure);
            EXPECT_EQ(peer.connections(), connections);
        }
    }
    EXPECT_EQ(peer.messages().size(), sent);

    // Plain mail makes no secure connection and reads no certificate file.
    SmtpPeer plain;
    LoginDialog d(plain, MailSecurity::StartTls);
    d.settings.smtpSecurity = "none";
    d.settings.smtpUser.clear();
    // An unreadable CAFile, which must not matter when no TLS is used.
    d.settings.caFile = "/nonexistent/ca.pem";
    EXPECT_EQ(d.send(), "");
    EXPECT_EQ(plain.messages().size(), 1u);
}

TEST(MailLogin, ARejectedSenderOrRecipientNamesItsStep) {
    SmtpPeer peer({"nobody@site.test"});
    Settings settings;
    settings.smtpServer = peer.server();
    MailMessage m;
    m.server = peer.server();
    m.recipient = "nobody@site.test";
    m.fromAddress = "me@sender.test";
    m.body = {"x"};
    struct Events : MailObserver {
        void mailEvent(MailEvent, int) override {}
    } events;
    try {
        SmtpMailSender().send(m, events);
        FAIL() << "sent";
    } catch (const MailError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("The recipient step failed: ", 0), 0u) << e.what();
    }
}

TEST(MailLogin, SecurityAndPortSettings) {
    // An empty setting means no TLS.
    EXPECT_EQ(parseMailSecurity(""), MailSecurity::None);
    EXPECT_EQ(parseMailSecurity("None"), MailSecurity::None);
    EXPECT_EQ(parseMailSecurity("STARTTLS"), MailSecurity::StartTls);
    EXPECT_EQ(parseMailSecurity("tls"), MailSecurity::Tls);
    // An unknown spelling gives no value rather than a mode.
    EXPECT_FALSE(parseMailSecurity("ssl"));

    // The port setting serves a server named without one; a port in the name wins.
    SmtpPeer peer;
    LoginDialog d(peer, MailSecurity::StartTls);
    d.settings.smtpSecurity = "none";
    d.settings.smtpUser.clear();
    // A server named without a port, so smtpPort decides where to connect.
    d.settings.smtpServer = "127.0.0.1";
    d.settings.smtpPort = std::to_string(peer.port());
    EXPECT_EQ(d.send(), "");
    EXPECT_EQ(peer.messages().size(), 1u);
    // Beyond the largest port, 65535: send still returns "", and the bad port is reported as a
    // single platform message instead of a MailError.
    d.settings.smtpPort = "70000";
    EXPECT_EQ(d.send(), "");
    EXPECT_EQ(d.platform.messages, std::vector<std::string>{std::string(kBadMailPort)});
    d.settings.smtpPort = "25";
    // The port is valid again, so the one notice that follows is for the unknown security
    // spelling.
    d.settings.smtpSecurity = "ssl";
    EXPECT_EQ(d.send(), "");
    EXPECT_EQ(d.platform.messages.back(), kBadMailSecurity);
    // Still one message: neither bad setting let a send reach the server.
    EXPECT_EQ(peer.messages().size(), 1u);
}

} // namespace
} // namespace veltrop::test

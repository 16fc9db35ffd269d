// A real SMTP server for the tests: tests/peers/smtp_peer.py run by the Debian
// interpreter on 127.0.0.1 and a free port, stopped with the object.
#pragma once

#include "tests/peers/child_process.h"
#include "tests/support/test_authority.h"
#include "tests/support/test_support.h"

#include <memory>
#include <string>
#include <vector>

namespace veltrop::test {

class SmtpPeer {
public:
    // Recipients in rejected are answered with 550 at RCPT.
    explicit SmtpPeer(std::vector<std::string> rejected = {});
    // A plain server like the one above, listening on the IPv6 loopback address ::1 (see
    // ipv6LoopbackAvailable).
    enum class OnIpv6 { Loopback };
    explicit SmtpPeer(OnIpv6);
    // A submission server: STARTTLS (or TLS from the start) with the test certificate,
    // and a login that only user and password pass.
    enum class Security { StartTls, Tls };
    SmtpPeer(Security security, const std::string& user, const std::string& password);
    // The same with a server certificate of the test's own.
    SmtpPeer(Security security, const std::string& user, const std::string& password,
             const ServerCertificate& certificate);
    // A plain server that refuses one step with reply (a whole reply, its code first; a
    // line feed separates the lines of a reply of several lines): the MAIL command, the
    // RCPT command, the DATA command, or the end of the message.
    enum class Step { Mail, Rcpt, Data, End };
    SmtpPeer(Step refused, const std::string& reply);
    // A plain server that offers SMTPUTF8.
    enum class Utf8 { Offered };
    explicit SmtpPeer(Utf8);
    // Every MAIL and RCPT command as it came: "MAIL FROM:<...>", "RCPT TO:<...>". The
    // server answers 501 to one whose path is not the address alone in angle brackets.
    std::vector<std::string> envelopeCommands() const;
    // The certificate a client must trust to reach it.
    static std::string certificate();
    // Each login tried: "<user> ok" or "<user> refused".
    std::vector<std::string> logins() const;
    ~SmtpPeer();
    SmtpPeer(const SmtpPeer&) = delete;
    SmtpPeer& operator=(const SmtpPeer&) = delete;

    int port() const { return port_; }
    // "127.0.0.1:<port>" or "[::1]:<port>", the form the SMTP server setting takes.
    std::string server() const;

    struct Message {
        std::string mailFrom;
        std::vector<std::string> recipients;
        std::string raw;                  // as received, dots undone
        std::vector<std::string> headers; // "Name: decoded value", in order
        std::string body;                 // as a mail reader shows it
        // The decoded value of the first header of that name, or "<none>".
        std::string header(const std::string& name) const;
    };
    std::vector<Message> messages() const;
    // How many connections the server has accepted.
    int connections() const;

private:
    void start(std::vector<std::string> options);

    TempDir dir_;
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
    bool ipv6_ = false;
};

// A loopback port where nothing listens (bound once, then released).
int unusedPort();
// Whether this machine has the IPv6 loopback address ::1 to listen on.
bool ipv6LoopbackAvailable();

} // namespace veltrop::test

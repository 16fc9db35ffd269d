/*
 * Drives the Python SMTP peer. Each constructor turns its arguments into command-line options for
 * start, which launches the script with the temporary folder dir_ and reads the port from the
 * script's first output line. The peer records what it receives as files in that folder, and every
 * query method reads them again on each call: commands and logins as lists of lines, numbered
 * n.envelope, n.raw, n.headers and n.body files as messages, and one line per accepted connection.
 * The two free functions probe the loopback interfaces without any peer.
 */
#include "tests/support/smtp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace veltrop::test {

namespace {

// Splits on line feeds. A final line feed adds no empty line, but an empty line in the middle is
// kept: "a\n\nb\n" gives {"a", "", "b"}, and "" gives no lines.
std::vector<std::string> lfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

SmtpPeer::SmtpPeer(std::vector<std::string> rejected) {
    // The rejected recipients become the script's options as they stand.
    start(std::move(rejected));
}

// ipv6_ is set before start so that server() later gives the bracketed form; the script itself
// only receives --ipv6.
SmtpPeer::SmtpPeer(OnIpv6) : ipv6_(true) {
    start({"--ipv6"});
}

SmtpPeer::SmtpPeer(Security security, const std::string& user, const std::string& password)
    : SmtpPeer(security, user, password,
               {certificate(), sourceDir() + "/tests/peers/tls_key.pem"}) {}

SmtpPeer::SmtpPeer(Security security, const std::string& user, const std::string& password,
                   const ServerCertificate& serverCertificate) {
    start({security == Security::StartTls ? "--starttls" : "--tls", serverCertificate.certificate,
           serverCertificate.key, "--auth", user, password});
}

SmtpPeer::SmtpPeer(Step refused, const std::string& reply) {
    // Indexed by the enumerator's value, so this order has to match Step: Mail, Rcpt, Data, End.
    static constexpr const char* kSteps[] = {"MAIL", "RCPT", "DATA", "END"};
    start({"--refuse", kSteps[static_cast<int>(refused)], reply});
}

SmtpPeer::SmtpPeer(Utf8) {
    start({"--smtputf8"});
}

std::vector<std::string> SmtpPeer::envelopeCommands() const {
    const std::string path = dir_.file("commands");
    return exists(path) ? lfLines(readBytes(path)) : std::vector<std::string>{};
}

std::string SmtpPeer::certificate() {
    return sourceDir() + "/tests/peers/tls_cert.pem";
}

std::vector<std::string> SmtpPeer::logins() const {
    const std::string path = dir_.file("logins");
    return exists(path) ? lfLines(readBytes(path)) : std::vector<std::string>{};
}

void SmtpPeer::start(std::vector<std::string> options) {
    std::vector<std::string> argv{"/usr/bin/python3", sourceDir() + "/tests/peers/smtp_peer.py",
                                  dir_.path()};
    argv.insert(argv.end(), options.begin(), options.end());
    process_ = std::make_unique<ChildProcess>(argv);
    const std::string& first = process_->firstLine();
    // Any first line not starting with "PORT " stops the constructor, for example an error printed
    // by Python. "PORT 40123" gives port_ 40123.
    if (first.rfind("PORT ", 0) != 0)
        throw std::runtime_error("the SMTP peer did not start: '" + first + "'");
    port_ = std::stoi(first.substr(5));
}

SmtpPeer::~SmtpPeer() = default;

std::string SmtpPeer::server() const {
    return (ipv6_ ? "[::1]:" : "127.0.0.1:") + std::to_string(port_);
}

std::string SmtpPeer::Message::header(const std::string& name) const {
    const std::string prefix = name + ": ";
    for (const auto& h : headers)
        if (h.rfind(prefix, 0) == 0)
            return h.substr(prefix.size());
    return "<none>";
}

std::vector<SmtpPeer::Message> SmtpPeer::messages() const {
    std::vector<Message> all;
    // Messages are numbered from 1, and the scan stops at the first number without a .body file.
    for (int n = 1; exists(dir_.file(std::to_string(n) + ".body")); ++n) {
        const std::string base = dir_.file(std::to_string(n));
        Message m;
        auto envelope = lfLines(readBytes(base + ".envelope"));
        // The first envelope line is the sender and the rest are the recipients; an empty envelope
        // file leaves both empty.
        if (!envelope.empty()) {
            m.mailFrom = envelope.front();
            m.recipients.assign(envelope.begin() + 1, envelope.end());
        }
        m.raw = readBytes(base + ".raw");
        m.headers = lfLines(readBytes(base + ".headers"));
        m.body = readBytes(base + ".body");
        all.push_back(std::move(m));
    }
    return all;
}

int SmtpPeer::connections() const {
    if (!exists(dir_.file("connections")))
        return 0;
    // The peer writes one line per accepted connection; no file yet means none.
    return static_cast<int>(lfLines(readBytes(dir_.file("connections"))).size());
}

// Binding to port 0 lets the kernel choose a free loopback port, which getsockname then reports.
// The socket is closed before returning, so nothing is listening there.
int unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot find a free port");
    const int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// The bind to ::1 with port 0 succeeds only where that address is configured. The socket is closed
// at once either way.
bool ipv6LoopbackAvailable() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound;
}

} // namespace veltrop::test

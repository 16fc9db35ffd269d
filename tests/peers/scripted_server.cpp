/*
 * Runs a loopback HTTP listener on a port the kernel picks, with one background thread that
 * accepts connections one at a time. For each connection it reads the request head and any
 * Content-Length body, records the request and writes back the bytes held in response_. The test
 * thread and the accept thread share requests_ and response_ under mutex_, so setResponse may be
 * called while requests arrive and applies to the next request recorded. stopping_ plus a shutdown
 * of the listening socket end the loop, and the destructor joins the thread before closing the
 * descriptor.
 */
#include "tests/peers/scripted_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace veltrop::test {

namespace {

// Folds only ASCII A to Z, so header names compare without regard to case and without any locale;
// other bytes pass through unchanged.
std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

ScriptedServer::ScriptedServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 lets the kernel choose a free port, and getsockname below reads back which one, so
    // tests never clash on a fixed number.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    // sin_port comes back in network byte order.
    port_ = ntohs(addr.sin_port);
    // Until a test calls setResponse, each request gets a bare "HTTP/1.0 200 OK" status line, an
    // empty line and no body.
    response_ = response("200 OK", {}, "");
    // Started last, once listenFd_, port_ and response_ are set, because the loop reads them at
    // once.
    thread_ = std::thread([this] { acceptLoop(); });
}

ScriptedServer::~ScriptedServer() {
    // The flag is set before the listening socket is shut down, so the loop stops accepting and
    // ends within one poll timeout.
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    // The thread must be done with listenFd_ before the descriptor is closed.
    thread_.join();
    ::close(listenFd_);
}

std::string ScriptedServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void ScriptedServer::setResponse(std::string raw) {
    std::lock_guard lock(mutex_);
    response_ = std::move(raw);
}

std::vector<RecordedRequest> ScriptedServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string
ScriptedServer::response(std::string_view status,
                         const std::vector<std::pair<std::string, std::string>>& headers,
                         std::string_view body) {
    // Example: response("404 Not Found", {{"Content-Length", "0"}}, "") gives "HTTP/1.0 404 Not
    // Found\r\nContent-Length: 0\r\n\r\n". No header is added on its own, so the test decides
    // whether Content-Length is sent at all.
    std::string out = "HTTP/1.0 " + std::string(status) + "\r\n";
    for (const auto& [field, value] : headers)
        out += field + ": " + value + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

void ScriptedServer::acceptLoop() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 100 ms timeout bounds how long a stop waits; a timeout or an error just rechecks
        // stopping_.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        // Connections are served one after another on this thread, so a slow client holds up the
        // next one.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        serve(fd);
        ::close(fd);
    }
}

void ScriptedServer::serve(int fd) {
    // The request: its head, then as many body bytes as Content-Length gives.
    std::string in;
    char buf[16384];
    std::size_t headEnd;
    // Reads until the blank line that ends the head. A peer that is silent for 5 s, or closes
    // first, leaves nothing recorded.
    while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            return;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        in.append(buf, static_cast<std::size_t>(n));
    }
    RecordedRequest r;
    const std::string head = in.substr(0, headEnd);
    // pos marks the end of the request line, and in the loop below the end of each header line.
    std::size_t pos = head.find("\r\n");
    const std::string first = head.substr(0, pos);
    // The method runs up to the first space and the version follows the last one, so the target is
    // everything between them.
    const auto sp1 = first.find(' ');
    const auto sp2 = first.rfind(' ');
    r.method = first.substr(0, sp1);
    r.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    r.version = first.substr(sp2 + 1);
    std::size_t length = 0;
    // With only a request line, pos is npos and no header is read.
    while (pos != std::string::npos && pos < head.size()) {
        const std::size_t start = pos + 2;
        pos = head.find("\r\n", start);
        // The last header line has no CRLF after it inside head, so it runs to the end.
        const std::string line = head.substr(start, pos == std::string::npos ? pos : pos - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 1);
        // Only leading spaces are dropped. The name keeps its case as sent, so tests can check its
        // exact spelling.
        value.erase(0, value.find_first_not_of(' '));
        r.headers.emplace_back(line.substr(0, colon), value);
        // Matched without case, so a lower-case content-length still sets length; with several,
        // the last one wins.
        if (lower(line.substr(0, colon)) == "content-length")
            length = std::stoul(value);
    }
    // Bytes read past the head already belong to the body; any beyond Content-Length are kept as
    // well.
    r.body = in.substr(headEnd + 4);
    // A short body is still recorded after a 5 s silence or a close, so tests can see a cut-off
    // upload.
    while (r.body.size() < length) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        r.body.append(buf, static_cast<std::size_t>(n));
    }
    std::string answer;
    {
        std::lock_guard lock(mutex_);
        // Recording the request and copying the reply under one lock pairs each request with the
        // response set at that moment.
        requests_.push_back(std::move(r));
        answer = response_;
    }
    std::string_view rest = answer;
    while (!rest.empty()) {
        // MSG_NOSIGNAL turns a peer that has already closed into an error return instead of a
        // SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::shutdown(fd, SHUT_WR);
    // Let the client read everything before the socket goes.
    pollfd p{fd, POLLIN, 0};
    // After the FIN from shutdown, this drains input until the client closes or 2 s pass with no
    // data. Closing with unread input makes TCP reset the connection, which can drop the reply
    // before the client reads it.
    while (::poll(&p, 1, 2000) > 0 && ::recv(fd, buf, sizeof buf, 0) > 0) {
    }
}

} // namespace veltrop::test

/*
 * ScriptedPeer listens on loopback and, on its single thread, accepts connections one at a time.
 * It wraps each connection in a PeerConnection and runs the script on it to completion before
 * closing the socket and accepting the next. Every PeerConnection step holds the peer's stopping_
 * flag by reference and waits in 20 ms steps. A stop() therefore ends the running step within one
 * step; the script then returns, and the accept loop exits.
 */
#include "tests/peers/scripted_peer.h"

#include "tests/peers/loopback.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace veltrop::test {

namespace {
constexpr int kStepMs = 20;
} // namespace

bool PeerConnection::send(std::string_view bytes) {
    return sendUnlessStopping(fd_, bytes, stopping_, kStepMs);
}

// Lines already buffered in pending_ are returned first, and bytes after the newline stay for the
// next call. For example, receiving "A\r\nB" returns "A" and keeps "B".
std::optional<std::string> PeerConnection::readLine(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (const auto at = pending_.find('\n'); at != std::string::npos) {
            std::string line = pending_.substr(0, at);
            pending_.erase(0, at + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        // This is checked after the buffer, so a complete buffered line is still returned after a
        // stop or the deadline.
        if (stopping_ || std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, kStepMs) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0)
            return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

// Each readLine gets only the time that is left. An empty end matches the blank line that ends an
// HTTP head.
bool PeerConnection::readUntil(std::string_view end, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        const auto line = readLine(left);
        if (!line)
            return false;
        if (end.empty() ? line->empty() : *line == end)
            return true;
    }
}

bool PeerConnection::pause(std::chrono::milliseconds duration) {
    return sleepUnlessStopping(duration, stopping_);
}

void PeerConnection::waitForClose() {
    while (!stopping_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, kStepMs) <= 0)
            continue;
        char buffer[4096];
        // Data from the client is discarded, and only end of file or an error ends the wait.
        if (::recv(fd_, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

void PeerConnection::reset() {
    // This only sets the option. The reset itself goes out when acceptLoop closes fd after the
    // script returns.
    linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

ScriptedPeer::ScriptedPeer(Script script) : script_(std::move(script)) {
    listenFd_ = listenOnLoopback(16, port_);
    thread_ = std::thread([this] { acceptLoop(); });
}

ScriptedPeer::~ScriptedPeer() {
    stop();
}

void ScriptedPeer::stop() {
    if (stopping_.exchange(true))
        return;
    // The thread is joined before close because it polls listenFd_ until it sees stopping_.
    thread_.join();
    ::close(listenFd_);
}

std::string ScriptedPeer::url(std::string_view path) const {
    return "http://" + hostPort() + std::string(path);
}

std::string ScriptedPeer::hostPort() const {
    return "127.0.0.1:" + std::to_string(port_);
}

// One connection at a time: each hostile case needs one.
void ScriptedPeer::acceptLoop() {
    while (true) {
        const int fd = acceptUnlessStopping(listenFd_, stopping_, kStepMs);
        if (fd < 0)
            return;
        // The count grows before the script runs, so a script can already observe its own
        // connection.
        ++connections_;
        // The connection and its pending_ buffer last for one script run only.
        PeerConnection connection(fd, stopping_);
        script_(connection);
        ::close(fd);
    }
}

} // namespace veltrop::test

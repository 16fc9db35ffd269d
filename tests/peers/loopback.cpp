/*
 * Provides the socket steps the test peers share: a loopback listener on a port the kernel
 * chooses, and accept, send and sleep loops. These loops wait in short steps and give up once a
 * shared stopping flag is set. Their results tell the caller whether to go on: -1 from accepting,
 * and false from sending or sleeping.
 */
#include "tests/peers/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace veltrop::test {

int listenOnLoopback(int backlog, std::uint16_t& port) {
    // SOCK_CLOEXEC keeps the socket out of programs started with exec.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reports.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

int acceptUnlessStopping(int listenFd, const std::atomic<bool>& stopping, int stepMs) {
    while (!stopping) {
        pollfd p{listenFd, POLLIN, 0};
        // A poll timeout only loops back, so stopping is re-checked at least every stepMs.
        if (::poll(&p, 1, stepMs) <= 0)
            continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is retried rather than reported.
        if (fd < 0)
            continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd;
    }
    return -1;
}

bool sendUnlessStopping(int fd, std::string_view bytes, const std::atomic<bool>& stopping,
                        int stepMs) {
    while (!bytes.empty()) {
        if (stopping)
            return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, stepMs) <= 0)
            continue;
        // MSG_NOSIGNAL turns a closed client into an error return instead of SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        // Partial sends are normal, so the loop continues with the unsent rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool sleepUnlessStopping(std::chrono::milliseconds duration, const std::atomic<bool>& stopping) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        if (stopping)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // This catches a stop that was set during the final 5 ms sleep.
    return !stopping;
}

} // namespace veltrop::test

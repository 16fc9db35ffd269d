// A server on 127.0.0.1 for the harnesses that fuzz what a peer says: each connection gets
// the bytes given to answerNext, all at once, and is then closed for writing; what the
// client sends is read and dropped until it closes.
#pragma once

#include <arpa/inet.h>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace veltrop::fuzz {

class LoopbackServer {
public:
    // The process's one server. It is never destroyed: its thread serves until the process
    // ends, and nothing may tear down what that thread still uses while the process exits.
    static LoopbackServer& instance() {
        static auto* server = new LoopbackServer;
        return *server;
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const { return port_; }

    // The answer of the next connection.
    void answerNext(std::string bytes) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(bytes);
        served_ = false;
    }
    // Waits until the connection of the last answer has ended (the client hung up, or no
    // client came within a second).
    void waitUntilServed() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(1), [this] { return served_; });
    }

private:
    LoopbackServer() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listenFd_ < 0 ||
            ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listenFd_, 16) != 0)
            throw std::runtime_error("the loopback server cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach();
    }

    void serve() {
        while (true) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::string bytes;
            {
                std::lock_guard lock(mutex_);
                bytes = answer_;
            }
            std::size_t sent = 0;
            while (sent < bytes.size()) {
                const ssize_t n =
                    ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
            char sink[4096];
            for (int i = 0; i < 300; ++i) { // at most 3 s for the client to hang up
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 10) > 0 && ::recv(fd, sink, sizeof sink, 0) <= 0)
                    break;
            }
            ::close(fd);
            {
                std::lock_guard lock(mutex_);
                served_ = true;
            }
            changed_.notify_all();
        }
    }

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string answer_;
    bool served_ = false;
};

} // namespace veltrop::fuzz

/*
 * Starts a tinyproxy child process on a loopback port chosen just before, with its configuration
 * and log file written into folder_, and waits until that port accepts TCP connections. The port
 * can be taken between choosing it and tinyproxy binding it. For that reason the constructor
 * retries with a fresh port up to five times, killing and reaping each child that did not come up.
 * The destructor ends the proxy with SIGTERM and reaps it.
 */
#include "tests/peers/tinyproxy.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace veltrop::test {

namespace {

// True only if a TCP connect to the loopback port succeeds right away; the socket is closed either
// way.
bool accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

std::uint16_t freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding port 0 makes the kernel assign a free port. Closing the socket releases it, so
    // another process may take it before the caller binds it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TinyProxy::TinyProxy() {
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
        port_ = freeLoopbackPort();
        const std::string config = folder_.file("tinyproxy.conf");
        {
            // Truncated and rewritten on each attempt, so the file always carries the port of the
            // current attempt.
            std::ofstream out(config, std::ios::trunc);
            // Allow limits clients to loopback, and ConnectPort limits CONNECT tunnels to port
            // 443.
            out << "Port " << port_ << "\n"
                << "Listen 127.0.0.1\n"
                << "Timeout 30\n"
                << "MaxClients 50\n"
                << "Allow 127.0.0.1\n"
                << "ConnectPort 443\n"
                << "LogLevel Info\n"
                << "LogFile \"" << folder_.file("tinyproxy.log") << "\"\n";
        }
        // The ofstream's scope has ended, so the file is flushed and closed before the child reads
        // it.
        const pid_t pid = ::fork();
        if (pid < 0)
            throw std::runtime_error("fork failed");
        // In the child, -d keeps tinyproxy from detaching, so the forked pid stays the proxy's own
        // process for waitpid and kill; _exit(127) ends the child if tinyproxy cannot be run.
        if (pid == 0) {
            ::execlp("tinyproxy", "tinyproxy", "-d", "-c", config.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool up = false;
        while (!up && std::chrono::steady_clock::now() < until) {
            int status = 0;
            // WNOHANG checks for an early exit without blocking.
            if (::waitpid(pid, &status, WNOHANG) == pid)
                break; // it exited: the port was taken meanwhile, or tinyproxy is missing
            up = accepts(port_);
            if (!up)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A child that did not accept within 5 s is killed and reaped before the next attempt, so
        // no stray proxy is left behind.
        if (up) {
            pid_ = pid;
        } else {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    if (pid_ < 0)
        throw std::runtime_error("tinyproxy did not start");
}

TinyProxy::~TinyProxy() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string TinyProxy::log() const {
    // Reads the whole file at once and gives an empty string when nothing could be read.
    std::ifstream in(folder_.file("tinyproxy.log"));
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace veltrop::test

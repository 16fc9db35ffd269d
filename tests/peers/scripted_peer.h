// A hostile (or merely odd) peer on 127.0.0.1 for the tests: every connection it accepts
// is handed to a script that speaks to the client through a few plain socket steps. The
// script runs on the peer's own thread; stop() (or the destructor) ends every step at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace veltrop::test {

class PeerConnection {
public:
    PeerConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

    // Sends the bytes; false once the client has gone or the peer stops.
    bool send(std::string_view bytes);
    // One line from the client (without its CR LF); nothing when it closed, the peer stops
    // or no line came within the limit.
    std::optional<std::string> readLine(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads until a line equal to "." (the end of an SMTP message) or, with an empty end,
    // until "\r\n\r\n" (the end of an HTTP request head); false when it did not come.
    bool readUntil(std::string_view end,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Waits; false when the peer stops meanwhile.
    bool pause(std::chrono::milliseconds duration);
    // Waits until the client closes (or the peer stops); the script ends there.
    void waitForClose();
    // Ends the connection with a reset instead of an orderly close.
    void reset();

private:
    int fd_;
    const std::atomic<bool>& stopping_;
    std::string pending_;
};

class ScriptedPeer {
public:
    using Script = std::function<void(PeerConnection&)>;
    explicit ScriptedPeer(Script script);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" + path
    std::string url(std::string_view path = "/") const;
    // "127.0.0.1:<port>"
    std::string hostPort() const;
    // Connections accepted so far.
    int connections() const { return connections_.load(); }
    void stop();

private:
    void acceptLoop();

    Script script_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

} // namespace veltrop::test

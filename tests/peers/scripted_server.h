// An HTTP server on 127.0.0.1 that answers every request with bytes given by the test:
// the whole response, status line and headers included, so a test can send a missing or
// lower-case Content-Length, an error status or a body cut short. Records each request.
#pragma once

#include "tests/peers/engine_simulator.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace veltrop::test {

class ScriptedServer {
public:
    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" + path
    std::string url(std::string_view path) const;

    // The bytes sent in answer to every request; the connection is closed after them.
    void setResponse(std::string raw);
    std::vector<RecordedRequest> requests() const;

    // "HTTP/1.0 <status>\r\n", the header lines, an empty line and the body.
    static std::string response(std::string_view status,
                                const std::vector<std::pair<std::string, std::string>>& headers,
                                std::string_view body);

private:
    void acceptLoop();
    void serve(int fd);

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string response_;
    std::vector<RecordedRequest> requests_;
};

} // namespace veltrop::test

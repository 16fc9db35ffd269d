// An engine's add-a-site server on 127.0.0.1, for the tests and the benchmarks. It records
// every request it receives and answers as the request's path asks:
//
//   /status/<code>/<reason>   "HTTP/1.0 <code> <reason>" (reason percent-decoded, may be empty)
//   /slow/<ms>                a 200 response after <ms> milliseconds
//   /stall                    a 200 response that stops half-way and never ends
//   /silent                   no answer at all until the client goes away
//   /endless                  a 200 response without Content-Length whose body never ends
//   /closemid                 a 200 response that announces 1000 bytes, sends 500 and closes
//   /reset                    the connection is reset without an answer
//   /nostatus                 a few lines of text without a status line, then close
//   /bigheader/<bytes>        a 200 response carrying one header of <bytes> bytes
//   /manyheaders/<count>      a 200 response carrying <count> headers of 1000 bytes each
//   /size/<bytes>             a 200 response whose body has <bytes> bytes
//   anything else             "HTTP/1.0 200 OK" with a short HTML page
//
// A path given to setRawAnswer is answered with the bytes given there instead, exactly as
// they stand (a missing or lower-case Content-Length, a body cut short, ...).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace veltrop::test {

struct RecordedRequest {
    std::string method;
    std::string target; // as sent on the request line
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of a header (case-insensitive name), empty when absent.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

class EngineSimulator {
public:
    EngineSimulator();
    ~EngineSimulator();
    EngineSimulator(const EngineSimulator&) = delete;
    EngineSimulator& operator=(const EngineSimulator&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" + path
    std::string url(std::string_view path) const;

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    // Waits until at least n requests have arrived; false after the time limit.
    bool waitForRequests(std::size_t n, std::chrono::milliseconds limit) const;
    // Connections whose handling has ended (the peer closed, the answer was sent, ...).
    std::size_t finishedConnections() const;
    bool waitForFinishedConnections(std::size_t n, std::chrono::milliseconds limit) const;
    // Called on the server's thread for each request once it has been read, before the
    // answer.
    void setOnRequest(std::function<void(const RecordedRequest&)> hook);
    // Stops recording the requests' bodies and headers (for long benchmark runs).
    void setRecording(bool on) { recording_ = on; }
    // Requests for path (the target's path, whatever the host) get raw as the whole answer.
    void setRawAnswer(std::string path, std::string raw);
    // An answer made for one request: the raw bytes, or a stall (nothing at all until the
    // client closes or the server stops).
    struct Answer {
        std::string raw;
        bool stall = false;
    };
    // Called on the server's thread for each request after the hook set by setOnRequest;
    // an answer it gives replaces the one the path would get.
    void setResponder(std::function<std::optional<Answer>(const RecordedRequest&)> responder);
    // "HTTP/1.0 <status>\r\n", the header lines, an empty line and the body.
    static std::string rawResponse(std::string_view status,
                                   const std::vector<std::pair<std::string, std::string>>& headers,
                                   std::string_view body);

    void stop();

private:
    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptLoop();
    void serve(int fd);
    bool sleepFor(std::chrono::milliseconds duration) const; // false when stopping

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> recording_{true};
    std::thread acceptThread_;
    std::list<std::unique_ptr<Connection>> connections_; // accept thread only

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RecordedRequest> requests_;
    std::size_t requestCount_ = 0;
    std::size_t finished_ = 0;
    std::function<void(const RecordedRequest&)> onRequest_;
    std::function<std::optional<Answer>(const RecordedRequest&)> responder_;
    std::map<std::string, std::string> rawAnswers_;
};

} // namespace veltrop::test

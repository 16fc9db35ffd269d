/*
 * Runs an HTTP/1.0 server on loopback. One accept thread starts a thread per connection, and each
 * connection thread reads one request, records it under mutex_, runs the hook and the responder,
 * and then sends an answer. The answer is the responder's answer, the raw answer set for the path,
 * or the behaviour named by the path's first segment, in that order of precedence. Counters
 * guarded by mutex_ are signalled through changed_ for the wait methods. stop() sets stopping_,
 * which every loop checks at least every 50 ms, and then joins every thread.
 */
#include "tests/peers/engine_simulator.h"

#include "tests/peers/loopback.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace veltrop::test {

namespace {

// While no blank line has been seen, a connection that has buffered more than this gets no answer
// and is dropped.
constexpr std::size_t kMaxRequestHead = 1024 * 1024;
const std::string kPage = "<html><body>Thank you for your submission.</body></html>";

// Folds ASCII letters only, and strings of different lengths never match.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Each "%XX" becomes the byte with hex value XX. For example, "Not%20Found" becomes "Not Found".
std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The path of a request target, without scheme, host and query.
std::string pathOf(const std::string& target) {
    std::string path = target;
    if (auto scheme = path.find("://"); scheme != std::string::npos) {
        auto slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    if (auto query = path.find('?'); query != std::string::npos)
        path.resize(query);
    return path;
}

// Skips the first character and splits the rest at '/'. "/status/404/x" gives
// {"status","404","x"}, "/" gives {""}, "/a/" gives {"a",""}, and an empty path gives {}.
std::vector<std::string> segments(const std::string& path) {
    std::vector<std::string> out;
    std::size_t start = 1;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace

// With duplicate names, the first value wins.
std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [field, value] : headers)
        if (equalsNoCase(field, name))
            return value;
    return {};
}

bool RecordedRequest::hasHeader(std::string_view name) const {
    for (const auto& h : headers)
        if (equalsNoCase(h.first, name))
            return true;
    return false;
}

EngineSimulator::EngineSimulator() {
    // listenOnLoopback fills port_ through its reference before the accept thread starts.
    listenFd_ = listenOnLoopback(128, port_);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

EngineSimulator::~EngineSimulator() {
    stop();
}

void EngineSimulator::stop() {
    // exchange makes stop idempotent, so the destructor's call after an explicit stop returns at
    // once.
    if (stopping_.exchange(true))
        return;
    // The accept thread is joined first because it is the only other code that changes
    // connections_.
    if (acceptThread_.joinable())
        acceptThread_.join();
    for (auto& c : connections_)
        c->thread.join();
    connections_.clear();
    ::close(listenFd_);
}

std::string EngineSimulator::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<RecordedRequest> EngineSimulator::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t EngineSimulator::requestCount() const {
    std::lock_guard lock(mutex_);
    return requestCount_;
}

bool EngineSimulator::waitForRequests(std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting and after every notify, so a count that is already
    // reached returns true at once.
    return changed_.wait_for(lock, limit, [&] { return requestCount_ >= n; });
}

std::size_t EngineSimulator::finishedConnections() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool EngineSimulator::waitForFinishedConnections(std::size_t n,
                                                 std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return finished_ >= n; });
}

void EngineSimulator::setRawAnswer(std::string path, std::string raw) {
    std::lock_guard lock(mutex_);
    // The key is the path only, without the query, and a later call for the same path replaces the
    // earlier answer.
    rawAnswers_[std::move(path)] = std::move(raw);
}

std::string
EngineSimulator::rawResponse(std::string_view status,
                             const std::vector<std::pair<std::string, std::string>>& headers,
                             std::string_view body) {
    // No header is added, not even Content-Length; the caller supplies every header line.
    std::string out = "HTTP/1.0 " + std::string(status) + "\r\n";
    for (const auto& [field, value] : headers)
        out += field + ": " + value + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

void EngineSimulator::setResponder(
    std::function<std::optional<Answer>(const RecordedRequest&)> responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

void EngineSimulator::setOnRequest(std::function<void(const RecordedRequest&)> hook) {
    std::lock_guard lock(mutex_);
    onRequest_ = std::move(hook);
}

bool EngineSimulator::sleepFor(std::chrono::milliseconds duration) const {
    return sleepUnlessStopping(duration, stopping_);
}

void EngineSimulator::acceptLoop() {
    while (true) {
        // This returns -1 only once stopping_ is set, which ends the thread.
        const int fd = acceptUnlessStopping(listenFd_, stopping_, 50);
        if (fd < 0)
            return;
        // Join the connections that have ended so that a long run keeps few threads.
        for (auto it = connections_.begin(); it != connections_.end();) {
            // Finished threads are reaped only when a new connection arrives. stop() joins
            // whatever is left.
            if ((*it)->done) {
                (*it)->thread.join();
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
        // Each Connection is heap-allocated, so the pointer c captured by the thread stays valid
        // while the list gains and loses entries.
        auto connection = std::make_unique<Connection>();
        Connection* c = connection.get();
        c->thread = std::thread([this, fd, c] {
            serve(fd);
            ::close(fd);
            {
                std::lock_guard lock(mutex_);
                ++finished_;
            }
            changed_.notify_all();
            // done is set as the thread's last step, after the counter update. The accept loop
            // joins only threads that are marked done.
            c->done = true;
        });
        connections_.push_back(std::move(connection));
    }
}

// Serves exactly one request per connection, then half-closes the socket and drains it. Every
// early return leaves closing the socket to the thread in acceptLoop.
void EngineSimulator::serve(int fd) {
    // Sends everything unless the peer has gone or the server stops.
    auto sendAll = [&](std::string_view bytes) {
        return sendUnlessStopping(fd, bytes, stopping_, 50);
    };
    // Reads until the peer closes or the server stops (for answers that never end).
    auto peerClosed = [&]() {
        char buffer[4096];
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        // The check does not block. Data that arrives is read and thrown away and counts as not
        // closed; only end of file or an error counts as closed.
        return ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0;
    };

    // Appends what arrives within 50 ms; false when the peer closed or the server stops.
    char buffer[16384];
    // A 50 ms timeout returns true, so the caller's loop re-checks its own condition and
    // stopping_.
    auto receive = [&](std::string& to) {
        if (stopping_)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            return true;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        to.append(buffer, static_cast<std::size_t>(n));
        return true;
    };

    // Read the request head and body.
    std::string data;
    std::size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos) {
        // The size is checked before each read, so the head may exceed the cap by at most one
        // buffer.
        if (data.size() > kMaxRequestHead || !receive(data))
            return;
        headEnd = data.find("\r\n\r\n");
    }
    RecordedRequest request;
    {
        const std::string head = data.substr(0, headEnd);
        std::size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        // With "GET /a HTTP/1.0", the method is the text before the first space, the version is
        // the text after the last space, and the target is what lies between. A line with one
        // space or none leaves the target and version empty.
        const auto a = requestLine.find(' ');
        const auto b = requestLine.rfind(' ');
        request.method = requestLine.substr(0, a);
        if (a != std::string::npos && b != std::string::npos && b > a) {
            request.target = requestLine.substr(a + 1, b - a - 1);
            request.version = requestLine.substr(b + 1);
        }
        // Each header line is split at its first colon and leading spaces are removed from the
        // value. A line without a colon becomes a name with an empty value.
        while (lineEnd != std::string::npos && lineEnd < head.size()) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(
                start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const auto colon = line.find(':');
            std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.headers.emplace_back(line.substr(0, colon), value);
        }
    }
    // Without Content-Length, the body is only what arrived together with the head.
    std::size_t contentLength = 0;
    if (const std::string cl = request.header("Content-Length"); !cl.empty())
        contentLength = std::stoul(cl);
    request.body = data.substr(headEnd + 4);
    while (request.body.size() < contentLength && receive(request.body)) {
    }

    // Copies taken under the lock let the hook and the responder run without holding mutex_, so
    // they can call requests() or setRawAnswer without deadlocking.
    std::function<void(const RecordedRequest&)> hook;
    std::function<std::optional<Answer>(const RecordedRequest&)> responder;
    std::optional<std::string> raw;
    const std::string path = pathOf(request.target);
    {
        std::lock_guard lock(mutex_);
        ++requestCount_;
        // requestCount_ grows even when recording is off, so waitForRequests still works in
        // benchmarks.
        if (recording_)
            requests_.push_back(request);
        hook = onRequest_;
        responder = responder_;
        if (auto it = rawAnswers_.find(path); it != rawAnswers_.end())
            raw = it->second;
    }
    changed_.notify_all();
    if (hook)
        hook(request);
    if (responder) {
        if (auto answer = responder(request)) {
            // A stall never reaches the half-close below. The socket is simply closed once the
            // client goes or the server stops.
            if (answer->stall) {
                while (!stopping_ && !peerClosed())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return;
            }
            // The responder's bytes replace any raw answer registered for the path.
            raw = std::move(answer->raw);
        }
    }

    const std::vector<std::string> parts = segments(path);
    const std::string kind = parts.empty() ? std::string() : parts[0];
    auto okHead = [](std::size_t length) {
        return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
               std::to_string(length) + "\r\n\r\n";
    };

    if (raw) {
        sendAll(*raw);
    } else if (kind == "status" && parts.size() >= 2) {
        // "/status/404/Not%20Found" gives "HTTP/1.0 404 Not Found" with the body
        // "<html><body>404</body></html>". Any code starting with 3 also gets a Location header
        // pointing at this server's /elsewhere.
        const std::string reason = parts.size() >= 3 ? percentDecode(parts[2]) : std::string();
        const std::string body = "<html><body>" + parts[1] + "</body></html>";
        std::string answer =
            "HTTP/1.0 " + parts[1] + (reason.empty() ? "" : " " + reason) +
            "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n";
        if (parts[1].starts_with("3"))
            answer += "Location: " + url("/elsewhere") + "\r\n";
        sendAll(answer + "\r\n" + body);
    } else if (kind == "slow" && parts.size() >= 2) {
        // sleepFor returns false when stopping, and then no answer is sent.
        if (!sleepFor(std::chrono::milliseconds(std::stol(parts[1]))))
            return;
        sendAll(okHead(kPage.size()) + kPage);
    } else if (kind == "stall") {
        const std::string body(100, 'x');
        // Only 50 of the 100 announced body bytes are sent.
        if (!sendAll(okHead(body.size()) + body.substr(0, 50)))
            return;
        while (!stopping_ && !peerClosed())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (kind == "silent") {
        while (!stopping_ && !peerClosed())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (kind == "endless") {
        // Without Content-Length, the client can find the end only by a close, which comes only
        // once sending fails or the server stops.
        if (!sendAll("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"))
            return;
        const std::string piece(16384, 'y');
        while (!stopping_ && sendAll(piece)) {
        }
    } else if (kind == "closemid") {
        const std::string body(1000, 'z');
        // The connection then ends normally, with 500 of the announced bytes missing.
        sendAll(okHead(body.size()) + body.substr(0, 500));
    } else if (kind == "reset") {
        // Linger on with a zero timeout makes close discard pending data and send a reset.
        linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        return; // closing now sends the reset
    } else if (kind == "nostatus") {
        sendAll("This server speaks no HTTP.\r\nNot even a status line.\r\n");
    } else if (kind == "bigheader" && parts.size() >= 2) {
        const std::size_t size = std::stoul(parts[1]);
        std::string answer = "HTTP/1.0 200 OK\r\nX-Big: ";
        answer += std::string(size, 'h');
        answer += "\r\nContent-Length: " + std::to_string(kPage.size()) + "\r\n\r\n" + kPage;
        sendAll(answer);
    } else if (kind == "manyheaders" && parts.size() >= 2) {
        const std::size_t count = std::stoul(parts[1]);
        if (!sendAll("HTTP/1.0 200 OK\r\n"))
            return;
        for (std::size_t i = 0; i < count; ++i)
            if (!sendAll("X-Many-" + std::to_string(i) + ": " + std::string(1000, 'm') + "\r\n"))
                return;
        sendAll("Content-Length: " + std::to_string(kPage.size()) + "\r\n\r\n" + kPage);
    } else if (kind == "size" && parts.size() >= 2) {
        const std::size_t size = std::stoul(parts[1]);
        if (!sendAll(okHead(size)))
            return;
        const std::string piece(16384, 's');
        // The body goes out in pieces of 16384 bytes, with the last one shortened. For example,
        // 20000 bytes are sent as 16384 and then 3616.
        for (std::size_t sent = 0; sent < size; sent += piece.size())
            if (!sendAll(std::string_view(piece).substr(0, std::min(piece.size(), size - sent))))
                return;
    } else {
        sendAll(okHead(kPage.size()) + kPage);
    }
    ::shutdown(fd, SHUT_WR);
    // Let the client read the end before the socket closes.
    for (int i = 0; i < 200 && !stopping_; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) {
            char sink[4096];
            if (::recv(fd, sink, sizeof sink, 0) <= 0)
                break;
        }
    }
}

} // namespace veltrop::test

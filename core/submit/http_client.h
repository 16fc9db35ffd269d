// The program's HTTP client: one HTTP/1.0 request at a time, direct or through a proxy,
// ended from any thread by idle().
#pragma once

#include "core/base/settings.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrop {

class CancelSignal;

struct HttpRequest {
    std::string method = "GET"; // "GET" or "POST"
    std::string url;            // made wire-safe by the client (wireSafeUrl)
    std::string body;           // POST data
    std::string contentType = "application/x-www-form-urlencoded";
    // Header fields sent besides the client's own, as name and value. A name or value
    // holding a CR, LF or NUL byte is refused (HttpError 43) before anything is sent, so no
    // value can add a header line of its own.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string userAgent = "Veltrop"; // empty: no User-Agent header (the library's default)
    std::string proxyServer;           // empty: direct connection
    std::uint16_t proxyPort = 80;
    // When set, the body of a response whose status begins with 2 is written to this file
    // (created or replaced). A request that fails after the file was started removes it.
    std::string localFile;
    // Body bytes kept in HttpResponse::body; the rest is received and dropped.
    std::size_t maxKeptBytes = std::size_t{4} * 1024 * 1024;
    long timeoutMs =
        0; // 0: no limit of the client's own (callers run their own timer and call idle())
    // When above 0: the request ends once the server has sent fewer than kMinTransferRate
    // bytes a second (nothing at all included) for this long, waiting for the connection
    // included.
    long idleTimeoutMs = 0;
    // When above 0: the most body bytes the response may have. A larger Content-Length
    // ends the request before the first body byte, a body that grows beyond it as soon as
    // it does.
    std::uint64_t maxBodyBytes = 0;
    // When set, the request offers gzip and deflate, and a body the server sends in either
    // (asked for or not) is decoded as it arrives: the events, the kept body, the local file
    // and maxBodyBytes all see the decoded bytes.
    bool decodeBody = false;
    // Certificates an https request trusts beyond the system's (Settings::webCertificateFiles);
    // empty: the system's only. One that cannot be read fails an https request with
    // kHttpCertificateFile; a plain http request never reads them.
    std::vector<CertificateFile> extraCertificates;
    // When set, cancelling it ends the request as idle() does, also when the cancel comes
    // just before the request starts (it then ends at once).
    CancelSignal* cancel = nullptr;
};

struct HttpEvents { // all called on the thread that called perform()
    std::function<void(int code, const std::string& description)> connected;
    std::function<void(const std::string& field, const std::string& value)> header;
    std::function<void()> startOfBody;
    std::function<void(std::uint64_t bytesSoFar, std::string_view piece)> transfer;
    std::function<void()> endOfBody;
    std::function<void(int code, const std::string& description)> disconnected;
    // Called at most once, when the request is under way and perform() is about to wait
    // for the server: work of the caller's own that can overlap the wait. It must not
    // throw; a cancel or idle() that comes meanwhile takes effect once it has returned.
    // HttpTransfers never calls it.
    std::function<void()> awaiting;
};

struct HttpResponse {
    int status = 0;
    std::string reason; // the status line's reason phrase as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool truncated = false;        // the body was longer than maxKeptBytes
    bool headersTruncated = false; // more header bytes arrived than the client keeps
};

class HttpError : public std::runtime_error { // what() == std::to_string(code) + ": " + description
public:
    HttpError(int code, std::string description);
    int code() const { return code_; }
    const std::string& description() const { return description_; }

private:
    int code_;
    std::string description_;
};

// Whether a failure code is one of the connection's security (the TLS handshake, or a
// certificate not trusted or not readable) rather than of the connection or the answer.
bool isTlsFailure(int code);

// Failure codes of the client's own (the others are the transfer library's).
inline constexpr int kHttpStatusFailure = 151; // description: "<code> <reason as sent>"
inline constexpr int kHttpInterrupted = 301;   // description: "Interrupted"
// A body beyond HttpRequest::maxBodyBytes (the transfer library's code for a file too
// large); the description says what the server announced or sent.
inline constexpr int kHttpTooLarge = 63;

// A certificate file to trust that cannot be read (the transfer library's code for it); the
// description names the file and the setting that names it.
inline constexpr int kHttpCertificateFile = 77;

// The slowest transfer an idle time-out lets go on, in bytes a second.
inline constexpr long kMinTransferRate = 512;
// The longest header line the transfer library takes (its CURL_MAX_HTTP_HEADER).
inline constexpr std::size_t kMaxHeaderLine = std::size_t{100} * 1024;

// Header bytes kept in HttpResponse::headers; later header lines still reach the header
// event but are not kept.
inline constexpr std::size_t kMaxKeptHeaderBytes = std::size_t{256} * 1024;

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Performs one HTTP/1.0 request; returns when the response has ended. A status that does
    // not begin with 2 throws HttpError(151, "<code> <reason as sent>"); idle() throws
    // HttpError(301, "Interrupted"); other failures HttpError(<libcurl code>, <libcurl text>).
    // Redirections are not followed. Only http and https URLs are used.
    HttpResponse perform(const HttpRequest& request, const HttpEvents& events = {});
    // From any thread: ends the request running at that moment within 200 ms. No effect when
    // none runs.
    void idle();

private:
    friend class HttpTransfers;
    struct Exchange;

    void* multi_ = nullptr; // CURLM*
    std::mutex mutex_;      // guards running_ against the end of perform()
    bool running_ = false;
    std::atomic<bool> idleRequested_{false};
};

// The cancel of a long operation that makes one request after another: cancel() may come
// from any thread at any moment, also between two requests, and every request made with it
// from then on ends within 200 ms with HttpError(301, "Interrupted").
class CancelSignal {
public:
    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    // For the operation, when it starts again.
    void reset() { cancelled_ = false; }

private:
    friend class HttpClient;
    void attach(HttpClient* client);

    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    HttpClient* client_ = nullptr; // the client performing a request with this signal
};

// Several requests in flight at once, all driven by the one thread that calls wait() (one
// multi handle, no thread per request). Each request goes out and ends exactly as
// HttpClient::perform() would send and end it; its events are called from wait().
class HttpTransfers {
public:
    // How one request ended: its response, or the failure perform() would have thrown
    // (an exception thrown by one of its events is kept as it was thrown).
    struct Ended {
        std::size_t id = 0;
        std::optional<HttpResponse> response;
        std::optional<HttpError> failure;
        std::exception_ptr eventFailure;
    };

    HttpTransfers();
    ~HttpTransfers(); // ends every request still in flight, reporting none
    HttpTransfers(const HttpTransfers&) = delete;
    HttpTransfers& operator=(const HttpTransfers&) = delete;

    // Sends a request; returns its id.
    std::size_t start(const HttpRequest& request, const HttpEvents& events = {});
    // Drives every request for up to timeoutMs, returning as soon as one or more have ended
    // (then those, in the order they ended) or wake() was called.
    std::vector<Ended> wait(int timeoutMs);
    // Ends a request in flight at once: it ends with HttpError(301, "Interrupted").
    Ended abort(std::size_t id);
    // From any thread: a wait() in progress (or the next one) returns at once.
    void wake();
    std::size_t inFlight() const { return running_.size(); }

private:
    struct Running;
    Ended finish(std::size_t id, bool done, int result, bool interrupted);

    void* multi_ = nullptr; // CURLM*
    std::map<std::size_t, std::unique_ptr<Running>> running_;
    std::size_t nextId_ = 1;
    std::atomic<bool> woken_{false};
};

} // namespace veltrop

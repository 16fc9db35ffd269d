#include "core/submit/http_client.h"

#include "core/base/text.h"
#include "core/submit/curl_support.h"
#include "core/submit/form_encoding.h"
#include "core/submit/trusted_certificates.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <exception>
#include <memory>
#include <strings.h>

namespace veltrop {

HttpError::HttpError(int code, std::string description)
    : std::runtime_error(std::to_string(code) + ": " + description), code_(code),
      description_(std::move(description)) {}

bool isTlsFailure(int code) {
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

namespace {

// What one perform() collects while libcurl calls back.
struct Transfer {
    const HttpRequest* request = nullptr;
    const HttpEvents* events = nullptr;
    const std::atomic<bool>* idle = nullptr;
    HttpResponse response;
    std::string statusText; // the status line after the protocol version, as sent
    std::size_t keptHeaderBytes = 0;
    bool headersDone = false;
    bool bodyStarted = false;
    std::uint64_t bodyBytes = 0;
    std::FILE* file = nullptr;
    bool fileFailed = false;
    int fileErrno = 0;
    // Why the body was refused as too large; empty while it is within the cap.
    std::string sizeRefused;
    // An exception thrown by an event: kept until libcurl has returned, then rethrown.
    std::exception_ptr eventFailure;

    bool statusIsSuccess() const { return response.status >= 200 && response.status <= 299; }

    void startBody() {
        if (bodyStarted)
            return;
        bodyStarted = true;
        if (!request->localFile.empty() && statusIsSuccess()) {
            file = std::fopen(request->localFile.c_str(), "wb");
            if (file == nullptr) {
                fileFailed = true;
                fileErrno = errno;
            }
        }
        if (events->startOfBody)
            events->startOfBody();
    }

    void endBody() {
        if (!bodyStarted)
            return;
        bodyStarted = false;
        if (events->endOfBody)
            events->endOfBody();
    }

    // Closes the local file; removes it when the request did not end well.
    bool closeFile(bool keep) {
        if (file == nullptr)
            return true;
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        // The last buffered bytes reach the disk only here: a full disk may show now.
        if (!closed && keep && !fileFailed) {
            fileFailed = true;
            fileErrno = errno;
        }
        if (!keep || !closed)
            std::remove(request->localFile.c_str());
        return closed;
    }
};

// A Content-Length above the request's cap ends the request before the body starts.
bool refuseAnnouncedSize(Transfer& t, std::string_view field, std::string_view value) {
    const std::uint64_t cap = t.request->maxBodyBytes;
    if (cap == 0 || field.size() != 14 || strncasecmp(field.data(), "Content-Length", 14) != 0)
        return true;
    std::uint64_t announced = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), announced);
    if (error == std::errc::result_out_of_range)
        announced = UINT64_MAX;
    else if (error != std::errc() || end == value.data())
        return true; // not a number: the body's own size decides
    if (announced <= cap)
        return true;
    t.sizeRefused = "the server announced a body of " + std::string(value) +
                    " bytes, more than the " + std::to_string(cap) + " bytes allowed";
    return false;
}

size_t handleHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (t.idle->load())
        return 0;
    if (line.starts_with("HTTP/")) {
        // A new response begins (after an interim one): start over.
        t.response.headers.clear();
        t.response.headersTruncated = false;
        t.keptHeaderBytes = 0;
        t.headersDone = false;
        const std::string text = trimLineEnd(line);
        const auto blank = text.find(' ');
        t.statusText = blank == std::string::npos ? std::string() : text.substr(blank + 1);
        int status = 0;
        std::size_t i = 0;
        while (i < t.statusText.size() && i < 3 && t.statusText[i] >= '0' &&
               t.statusText[i] <= '9') {
            status = status * 10 + (t.statusText[i] - '0');
            ++i;
        }
        t.response.status = status;
        const auto reasonAt = t.statusText.find(' ');
        t.response.reason =
            reasonAt == std::string::npos ? std::string() : t.statusText.substr(reasonAt + 1);
        return bytes;
    }
    if (t.headersDone)
        return bytes; // trailers
    const std::string text = trimLineEnd(line);
    if (text.empty()) {
        if (t.response.status >= 200)
            t.headersDone = true;
        return bytes;
    }
    if ((text[0] == ' ' || text[0] == '\t') && !t.response.headers.empty()) {
        // A folded continuation of the previous header.
        if (t.keptHeaderBytes + text.size() <= kMaxKeptHeaderBytes) {
            t.response.headers.back().second += text;
            t.keptHeaderBytes += text.size();
        } else {
            t.response.headersTruncated = true;
        }
        return bytes;
    }
    const auto colon = text.find(':');
    std::string field = text.substr(0, colon);
    std::string value;
    if (colon != std::string::npos) {
        auto start = text.find_first_not_of(" \t", colon + 1);
        if (start != std::string::npos)
            value = text.substr(start);
    }
    if (t.events->header)
        t.events->header(field, value);
    if (!refuseAnnouncedSize(t, field, value))
        return 0;
    if (t.keptHeaderBytes + text.size() <= kMaxKeptHeaderBytes) {
        t.keptHeaderBytes += text.size();
        t.response.headers.emplace_back(std::move(field), std::move(value));
    } else {
        t.response.headersTruncated = true;
    }
    return bytes;
}

size_t handleBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (t.idle->load())
        return CURL_WRITEFUNC_ERROR;
    t.startBody();
    if (t.fileFailed)
        return CURL_WRITEFUNC_ERROR;
    t.bodyBytes += bytes;
    if (t.request->maxBodyBytes > 0 && t.bodyBytes > t.request->maxBodyBytes) {
        t.sizeRefused = "the server sent a body of more than the " +
                        std::to_string(t.request->maxBodyBytes) + " bytes allowed";
        return CURL_WRITEFUNC_ERROR;
    }
    const std::string_view piece(data, bytes);
    const std::size_t room = t.request->maxKeptBytes > t.response.body.size()
                                 ? t.request->maxKeptBytes - t.response.body.size()
                                 : 0;
    if (piece.size() > room) {
        t.response.body.append(piece.substr(0, room));
        t.response.truncated = true;
    } else {
        t.response.body.append(piece);
    }
    if (t.file != nullptr && std::fwrite(data, 1, bytes, t.file) != bytes) {
        t.fileFailed = true;
        t.fileErrno = errno;
        return CURL_WRITEFUNC_ERROR;
    }
    if (t.events->transfer)
        t.events->transfer(t.bodyBytes, piece);
    return bytes;
}

int handleConnected(void* user, const char* primaryIp, int primaryPort) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.events->connected)
        t.events->connected(0, std::string("Connected to ") + primaryIp + " port " +
                                   std::to_string(primaryPort));
    return t.idle->load() ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

// The callbacks libcurl calls: an exception must not cross its C frames.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    try {
        return handleHeader(data, size, count, user);
    } catch (...) {
        static_cast<Transfer*>(user)->eventFailure = std::current_exception();
        return 0;
    }
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    try {
        return handleBody(data, size, count, user);
    } catch (...) {
        static_cast<Transfer*>(user)->eventFailure = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
}

int onConnected(void* user, char* primaryIp, char* /*localIp*/, int primaryPort,
                int /*localPort*/) {
    try {
        return handleConnected(user, primaryIp, primaryPort);
    } catch (...) {
        static_cast<Transfer*>(user)->eventFailure = std::current_exception();
        return CURL_PREREQFUNC_ABORT;
    }
}

// The transfer library counts low-speed time in whole seconds.
long idleSeconds(long ms) {
    return std::max(1L, (ms + 999) / 1000);
}

// What the peer did, in place of the transfer library's text where that text would not
// say it.
std::string failureText(const Transfer& t, const HttpRequest& request, CURLcode result,
                        const char* libraryText) {
    if (!t.sizeRefused.empty())
        return t.sizeRefused;
    if (t.fileFailed && !request.localFile.empty())
        return "Cannot write " + request.localFile +
               (t.fileErrno != 0 ? ": " + std::string(std::strerror(t.fileErrno)) : "");
    const std::string_view text(libraryText);
    if (result == CURLE_OPERATION_TIMEDOUT && request.idleTimeoutMs > 0 &&
        text.starts_with("Operation too slow"))
        return "the server sent less than " + std::to_string(kMinTransferRate) +
               " bytes a second for " + std::to_string(idleSeconds(request.idleTimeoutMs)) +
               " seconds";
    // The library takes at most 300 KB of header lines for one response.
    if (result == CURLE_RECV_ERROR && text.starts_with("Too large response headers"))
        return "the server sent more than 307200 bytes of header lines";
    // The library refuses a longer header line as if memory had run out.
    if (result == CURLE_OUT_OF_MEMORY && !t.headersDone)
        return "the server sent a header line longer than " + std::to_string(kMaxHeaderLine) +
               " bytes";
    std::string out(text.empty() ? curl_easy_strerror(result) : libraryText);
    // Through a proxy, a connection that cannot be made is one to the proxy: the message
    // says so, since the setting to check is the proxy's rather than the engine's.
    if (!request.proxyServer.empty() &&
        (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_PROXY))
        out = "the proxy " + request.proxyServer + ":" + std::to_string(request.proxyPort) +
              " could not be reached: " + out;
    return out;
}

CURLM* newMultiHandle() {
    initCurlOnce();
    CURLM* multi = curl_multi_init();
    if (multi == nullptr)
        throw HttpError(CURLE_OUT_OF_MEMORY, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    return multi;
}

} // namespace

HttpClient::HttpClient() : multi_(newMultiHandle()) {}

HttpClient::~HttpClient() {
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void HttpClient::idle() {
    std::lock_guard lock(mutex_);
    if (!running_)
        return;
    idleRequested_ = true;
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void CancelSignal::cancel() {
    cancelled_ = true;
    std::lock_guard lock(mutex_);
    if (client_ != nullptr)
        client_->idle();
}

void CancelSignal::attach(HttpClient* client) {
    std::lock_guard lock(mutex_);
    client_ = client;
}

// One request's easy handle set up for a transfer: the options, the URL and header
// storage that must outlive it, and what the callbacks collect.
struct HttpClient::Exchange {
    HttpRequest request;
    HttpEvents events;
    Transfer transfer;
    std::string url;
    CurlList headers;
    char errorText[CURL_ERROR_SIZE] = {};
    std::atomic<bool> aborted{false};

    Exchange(const HttpRequest& r, const HttpEvents& e) : request(r), events(e) {}

    void configure(CURL* e, const std::atomic<bool>* idle);
    // How the transfer ended: the response, or the failure thrown.
    HttpResponse conclude(bool done, CURLcode result, bool interrupted);
};

void HttpClient::Exchange::configure(CURL* e, const std::atomic<bool>* idle) {
    transfer.request = &request;
    transfer.events = &events;
    transfer.idle = idle;
    url = wireSafeUrl(request.url);
    auto addHeader = [&](const std::string& line) {
        if (!headers.append(line))
            throw HttpError(CURLE_OUT_OF_MEMORY, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    };

    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &onConnected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &transfer);
    // The proxy is the one given, never one from the environment.
    curl_easy_setopt(e, CURLOPT_PROXY, request.proxyServer.c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    if (!request.proxyServer.empty()) {
        curl_easy_setopt(e, CURLOPT_PROXYPORT, static_cast<long>(request.proxyPort));
        curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    }
    if (request.decodeBody)
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    if (!request.userAgent.empty())
        curl_easy_setopt(e, CURLOPT_USERAGENT, request.userAgent.c_str());
    // Only a secure connection reads the certificate files: a plain one goes through
    // whatever they hold. A redirect to https is a request of its own.
    if (strncasecmp(url.c_str(), "https://", 8) == 0)
        trustExtraCertificates(e, request.extraCertificates);
    if (request.timeoutMs > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    if (request.idleTimeoutMs > 0) {
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, request.idleTimeoutMs);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, kMinTransferRate);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, idleSeconds(request.idleTimeoutMs));
    }
    if (request.method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.c_str());
        addHeader("Content-Type: " + request.contentType);
        addHeader("Expect:");
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    for (const auto& [name, value] : request.headers) {
        const auto breaks = [](const std::string& text) {
            return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
        };
        if (name.empty() || breaks(name) || breaks(value))
            throw HttpError(CURLE_BAD_FUNCTION_ARGUMENT, "The request header '" + singleLine(name) +
                                                             "' has no name or holds a line break");
        addHeader(name + ": " + value);
    }
    if (headers.get() != nullptr)
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
}

HttpResponse HttpClient::Exchange::conclude(bool done, CURLcode result, bool interrupted) {
    Transfer& t = transfer;
    const bool ok = !interrupted && done && result == CURLE_OK;
    const bool statusOk = ok && t.statusIsSuccess();
    if (ok && !t.eventFailure) {
        try {
            t.startBody(); // an empty body still has its start and end
        } catch (...) {
            t.eventFailure = std::current_exception();
        }
    }
    const bool fileKept = t.closeFile(statusOk && !t.eventFailure);
    if (t.eventFailure)
        std::rethrow_exception(t.eventFailure);
    t.endBody();

    if (interrupted) {
        if (events.disconnected)
            events.disconnected(kHttpInterrupted, "Interrupted");
        throw HttpError(kHttpInterrupted, "Interrupted");
    }
    if (result != CURLE_OK || !fileKept || t.fileFailed) {
        int code =
            result != CURLE_OK ? static_cast<int>(result) : static_cast<int>(CURLE_WRITE_ERROR);
        if (!t.sizeRefused.empty())
            code = kHttpTooLarge;
        const std::string text = failureText(t, request, static_cast<CURLcode>(code), errorText);
        if (events.disconnected)
            events.disconnected(code, text);
        throw HttpError(code, text);
    }
    if (events.disconnected)
        events.disconnected(t.response.status, t.statusText);
    if (!statusOk)
        throw HttpError(kHttpStatusFailure, t.statusText);
    return std::move(t.response);
}

HttpResponse HttpClient::perform(const HttpRequest& request, const HttpEvents& events) {
    auto* multi = static_cast<CURLM*>(multi_);
    // A new handle for every request: a handle reset and used again keeps a pointer to the
    // last header line of its previous response, which the transfer library (7.88) reads
    // after freeing it when the next response starts with a folded header line. The
    // connections stay with the multi handle either way.
    const CurlEasy easy(curl_easy_init());
    if (!easy)
        throw HttpError(CURLE_OUT_OF_MEMORY, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    CURL* e = easy.get();

    Exchange x(request, events);
    x.configure(e, &idleRequested_);

    // Registered before the request runs: a cancel from now on reaches it through idle(),
    // and one that came earlier is seen by the first test of the loop.
    struct Attachment {
        CancelSignal* signal;
        Attachment(CancelSignal* s, HttpClient* client) : signal(s) {
            if (signal != nullptr)
                signal->attach(client);
        }
        ~Attachment() {
            if (signal != nullptr)
                signal->attach(nullptr);
        }
    } attachment(request.cancel, this);

    {
        std::lock_guard lock(mutex_);
        idleRequested_ = false;
        running_ = true;
    }
    CURLcode result = CURLE_OK;
    bool done = false;
    bool awaited = false;
    if (curl_multi_add_handle(multi, e) != CURLM_OK) {
        std::lock_guard lock(mutex_);
        running_ = false;
        throw HttpError(CURLE_OUT_OF_MEMORY, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    }
    while (true) {
        if (request.cancel != nullptr && request.cancel->cancelled())
            idleRequested_ = true;
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) {
                result = msg->data.result;
                done = true;
            }
        }
        if (done || idleRequested_.load())
            break;
        if (events.awaiting && !awaited) {
            // The caller's work overlaps the server's; then the transfer goes on at once.
            awaited = true;
            events.awaiting();
            continue;
        }
        // libcurl shortens the wait to its own next deadline; idle() wakes it at once.
        curl_multi_poll(multi, nullptr, 0, 5000, nullptr);
    }
    curl_multi_remove_handle(multi, e);
    const bool interrupted = idleRequested_.load() && (!done || result != CURLE_OK);
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        idleRequested_ = false;
    }
    return x.conclude(done, result, interrupted);
}

// Several requests on one multi handle, driven by the caller's thread.
struct HttpTransfers::Running {
    CURL* easy = nullptr;
    std::unique_ptr<HttpClient::Exchange> exchange;
};

HttpTransfers::HttpTransfers() : multi_(newMultiHandle()) {}

HttpTransfers::~HttpTransfers() {
    auto* multi = static_cast<CURLM*>(multi_);
    for (auto& [id, r] : running_) {
        curl_multi_remove_handle(multi, r->easy);
        curl_easy_cleanup(r->easy);
        // A request ended before its end leaves no part of its body behind.
        r->exchange->transfer.closeFile(false);
    }
    running_.clear();
    curl_multi_cleanup(multi);
}

std::size_t HttpTransfers::start(const HttpRequest& request, const HttpEvents& events) {
    auto r = std::make_unique<Running>();
    r->easy = curl_easy_init();
    if (r->easy == nullptr)
        throw HttpError(CURLE_OUT_OF_MEMORY, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    r->exchange = std::make_unique<HttpClient::Exchange>(request, events);
    try {
        r->exchange->configure(r->easy, &r->exchange->aborted);
    } catch (...) {
        curl_easy_cleanup(r->easy);
        throw;
    }
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), r->easy) != CURLM_OK) {
        curl_easy_cleanup(r->easy);
        throw HttpError(CURLE_OUT_OF_MEMORY, curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    }
    const std::size_t id = nextId_++;
    running_.emplace(id, std::move(r));
    return id;
}

HttpTransfers::Ended HttpTransfers::finish(std::size_t id, bool done, int result,
                                           bool interrupted) {
    auto it = running_.find(id);
    const std::unique_ptr<Running> r = std::move(it->second);
    running_.erase(it);
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), r->easy);
    Ended ended;
    ended.id = id;
    try {
        ended.response = r->exchange->conclude(done, static_cast<CURLcode>(result), interrupted);
    } catch (const HttpError& e) {
        ended.failure = e;
    } catch (...) {
        ended.eventFailure = std::current_exception();
    }
    curl_easy_cleanup(r->easy);
    return ended;
}

std::vector<HttpTransfers::Ended> HttpTransfers::wait(int timeoutMs) {
    auto* multi = static_cast<CURLM*>(multi_);
    std::vector<Ended> ended;
    auto collect = [&] {
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            for (const auto& [id, r] : running_) {
                if (r->easy == msg->easy_handle) {
                    ended.push_back(finish(id, true, msg->data.result, false));
                    break;
                }
            }
        }
    };
    collect();
    if (ended.empty() && timeoutMs > 0 && !woken_.exchange(false)) {
        // libcurl shortens the wait to its own next deadline; wake() ends it at once.
        curl_multi_poll(multi, nullptr, 0, timeoutMs, nullptr);
        collect();
    }
    woken_ = false;
    return ended;
}

HttpTransfers::Ended HttpTransfers::abort(std::size_t id) {
    return finish(id, false, CURLE_OK, true);
}

void HttpTransfers::wake() {
    woken_ = true;
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

} // namespace veltrop

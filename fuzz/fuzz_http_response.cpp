// Any bytes as the whole answer of an HTTP server on 127.0.0.1: the client's handling of
// the status line, the header lines and the body never crashes, keeps no more than its
// caps, and ends either with a 2xx response or with a failure of its own kind.
#include "core/submit/http_client.h"

#include "fuzz/loopback_server.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrop;
    static fuzz::LoopbackServer& server = fuzz::LoopbackServer::instance();
    static HttpClient client;
    server.answerNext(std::string(reinterpret_cast<const char*>(data), size));

    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    request.maxKeptBytes = 1024;
    request.maxBodyBytes = 4096;
    request.idleTimeoutMs = 2000;
    std::uint64_t seen = 0;
    HttpEvents events;
    events.transfer = [&](std::uint64_t soFar, std::string_view) { seen = soFar; };
    try {
        const HttpResponse response = client.perform(request, events);
        if (response.status < 200 || response.status > 299 || response.body.size() > 1024 ||
            seen > 4096)
            std::abort();
    } catch (const HttpError& e) {
        if (e.description().empty() && e.code() != kHttpStatusFailure)
            std::abort();
    }
    server.waitUntilServed();
    return 0;
}

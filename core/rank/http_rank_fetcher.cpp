/*
 * Sends each ranking GET through its own HttpClient, with proxy and timeout fixed at construction,
 * and streams the response to the caller's line callback rather than keeping a body.
 */
#include "core/rank/http_rank_fetcher.h"

#include "core/base/file_limits.h"

namespace veltrop {

HttpRankFetcher::HttpRankFetcher(std::string proxyServer, std::uint16_t proxyPort, long timeoutMs)
    : proxyServer_(std::move(proxyServer)), proxyPort_(proxyPort), timeoutMs_(timeoutMs) {}

void HttpRankFetcher::get(const std::string& url, const std::function<void(std::string_view)>& line,
                          CancelSignal& cancel, const std::vector<CertificateFile>& certificates) {
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.userAgent = "Veltrop";
    request.proxyServer = proxyServer_;
    request.proxyPort = proxyPort_;
    request.extraCertificates = certificates;
    request.maxKeptBytes = 0; // the transcript is made from the events
    request.maxBodyBytes = limits::kAnswerBytes;
    request.timeoutMs = timeoutMs_;
    request.cancel = &cancel;
    HttpEvents events;
    // Only the header's value reaches line; its name is dropped, and body pieces follow as the
    // client delivers them.
    events.header = [&line](const std::string&, const std::string& value) { line(value); };
    events.transfer = [&line](std::uint64_t, std::string_view piece) { line(piece); };
    client_.perform(request, events);
}

} // namespace veltrop

// The ranking client's requests over HTTP.
#pragma once

#include "core/rank/rank_run.h"
#include "core/submit/http_client.h"

#include <cstdint>
#include <memory>
#include <string>

namespace veltrop {

// GETs through its own HTTP client, with user agent "Veltrop", through the proxy it was
// given (the one the settings held at start-up; empty: direct), trusting the certificates
// the run names, each request ended after timeoutMs.
class HttpRankFetcher : public RankFetcher {
public:
    HttpRankFetcher(std::string proxyServer, std::uint16_t proxyPort,
                    long timeoutMs = kRankRequestTimeoutMs);
    void get(const std::string& url, const std::function<void(std::string_view)>& line,
             CancelSignal& cancel, const std::vector<CertificateFile>& certificates) override;

private:
    HttpClient client_;
    std::string proxyServer_;
    std::uint16_t proxyPort_;
    long timeoutMs_;
};

} // namespace veltrop

// The IndexNow requests of a run: a single URL is a GET of the endpoint with the URL and
// the key (and the key location, when the site names one) in its query; more URLs of one
// host are a POST of the endpoint with a JSON body.
#pragma once

#include <string>
#include <string_view>

namespace veltrop {

struct IndexNowBatch;
struct SubmissionRequest;

// <endpoint>?url=<url>&key=<key>[&keyLocation=<location>], every value form-encoded.
std::string indexNowGetUrl(std::string_view endpoint, std::string_view url, std::string_view key,
                           std::string_view keyLocation);

// Makes request the one that sends batch to endpoint: its method, URL, content type and
// body (the rest of request is left as it is).
void setIndexNowBatchRequest(SubmissionRequest& request, std::string_view endpoint,
                             const IndexNowBatch& batch, std::string_view key,
                             std::string_view keyLocation);

} // namespace veltrop

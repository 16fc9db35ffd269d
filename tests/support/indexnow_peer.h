// An IndexNow endpoint with a small web site beside it, for the tests:
// tests/peers/indexnow_peer.py on 127.0.0.1 and a free port, over HTTP or HTTPS (with the
// test certificate tests/peers/tls_cert.pem, for 127.0.0.1), stopped with the object.
#pragma once

#include "tests/peers/child_process.h"
#include "tests/support/test_support.h"

#include <memory>
#include <string>
#include <vector>

namespace veltrop::test {

class IndexNowPeer {
public:
    explicit IndexNowPeer(bool https = false);
    ~IndexNowPeer();
    IndexNowPeer(const IndexNowPeer&) = delete;
    IndexNowPeer& operator=(const IndexNowPeer&) = delete;

    // "<scheme>://127.0.0.1:<port>" + path
    std::string url(const std::string& path) const;
    std::string endpoint() const { return url("/indexnow"); }
    // The certificate a client must trust to reach the HTTPS peer.
    static std::string certificate();

    // The endpoint's answers, one per request in order ("202", "429 1"); 200 afterwards.
    void setAnswers(const std::vector<std::string>& answers);
    // A slow endpoint: each answer waits the seconds given, and none goes out before that
    // many requests came in (or 10 s passed), so that runs at once post at once.
    void setDelay(double seconds);
    void holdAnswersUntil(int requests);
    // From now on the endpoint checks each request as the protocol describes it and refuses
    // one that is not right (400, 422, 403), whatever the answers above say; see
    // tests/peers/indexnow_peer.py. The key file it looks for is the site's file (putFile).
    void setStrict();
    // A file of the web site, served at /<path>.
    void putFile(const std::string& path, const std::string& bytes);

    struct Request {
        std::string method;
        std::string target;
        std::string contentType;
        std::string body;
        // Strict: "200" when the request was right, else the status and why ("422 URL not
        // of the host …"); empty when not strict.
        std::string verdict;
    };
    std::vector<Request> requests() const;
    // The number of requests so far (their bodies not read).
    std::size_t requestCount() const;

private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> process_;
    std::string base_;
};

} // namespace veltrop::test

// A web site over HTTPS for the tests: tests/peers/tls_web_peer.py on 127.0.0.1 and a free
// port, with a server certificate of the test's own (see TestAuthority), answering with
// redirections and gzip-encoded bodies where told; stopped with the object.
#pragma once

#include "tests/peers/child_process.h"
#include "tests/support/test_authority.h"
#include "tests/support/test_support.h"

#include <memory>
#include <string>
#include <vector>

namespace veltrop::test {

class TlsWebPeer {
public:
    explicit TlsWebPeer(const ServerCertificate& certificate);
    ~TlsWebPeer();
    TlsWebPeer(const TlsWebPeer&) = delete;
    TlsWebPeer& operator=(const TlsWebPeer&) = delete;

    // "https://127.0.0.1:<port>" + path
    std::string url(const std::string& path) const;
    // The file the site answers /<path> with; gzip-encoded on the wire when asked.
    enum class Encoding { Identity, Gzip };
    void putFile(const std::string& path, const std::string& bytes,
                 Encoding encoding = Encoding::Identity);
    // /<path> answers with status (301, 302, ...) and this Location.
    void redirect(const std::string& path, const std::string& location, int status = 301);
    // Every request so far: "<method> <path>".
    std::vector<std::string> requests() const;

private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> process_;
    std::string base_;
};

} // namespace veltrop::test

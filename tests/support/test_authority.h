// A private certificate authority made for one test with the openssl command, and a
// server certificate it signed for 127.0.0.1 and localhost. Neither is known to the
// system, so a client reaches a server using it only when told to trust the authority.
#pragma once

#include "tests/support/test_support.h"

#include <string>

namespace veltrop::test {

// A server's certificate and its private key (PEM files).
struct ServerCertificate {
    std::string certificate;
    std::string key;
};

class TestAuthority {
public:
    TestAuthority(); // throws std::runtime_error with openssl's output when it fails
    // The authority's certificate: the file a client trusts.
    std::string certificate() const { return dir_.file("authority.pem"); }
    // The certificate it signed for 127.0.0.1 and localhost.
    ServerCertificate server() const { return {dir_.file("server.pem"), dir_.file("server.key")}; }

private:
    TempDir dir_;
};

} // namespace veltrop::test

// A real HTTP proxy (tinyproxy) on 127.0.0.1 for the tests, with a generated configuration
// in a folder of its own; stopped and removed with the object.
#pragma once

#include "testkit/testkit.h"

#include <cstdint>
#include <string>

namespace veltrop::test {

class TinyProxy {
public:
    // Starts the proxy and waits until it accepts connections; throws when it cannot.
    TinyProxy();
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    std::uint16_t port() const { return port_; }
    // The proxy's log (one line per event), to see what went through it.
    std::string log() const;

private:
    TempDir folder_{"veltrop-proxy-"};
    std::uint16_t port_ = 0;
    int pid_ = -1;
};

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t freeLoopbackPort();

} // namespace veltrop::test

// The listening socket every test peer written in C++ starts from.
#pragma once

#include <cstdint>

namespace veltrop::test {

// A listening TCP socket on 127.0.0.1 and a free port; port receives the port. Throws
// std::runtime_error when it cannot listen.
int listenOnLoopback(int backlog, std::uint16_t& port);

} // namespace veltrop::test

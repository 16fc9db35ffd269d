// The socket steps every test peer written in C++ is made of: a listening socket on
// 127.0.0.1, and accepting, sending and waiting that give up as soon as the peer stops.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

namespace veltrop::test {

// A listening TCP socket on 127.0.0.1 and a free port; port receives the port. Throws
// std::runtime_error when it cannot listen.
int listenOnLoopback(int backlog, std::uint16_t& port);

// The next connection (with TCP_NODELAY set), looking every stepMs; -1 once stopping is set.
int acceptUnlessStopping(int listenFd, const std::atomic<bool>& stopping, int stepMs);

// Sends all the bytes, looking every stepMs; false once the client has gone or stopping is
// set.
bool sendUnlessStopping(int fd, std::string_view bytes, const std::atomic<bool>& stopping,
                        int stepMs);

// Waits; false when stopping is set meanwhile.
bool sleepUnlessStopping(std::chrono::milliseconds duration, const std::atomic<bool>& stopping);

} // namespace veltrop::test

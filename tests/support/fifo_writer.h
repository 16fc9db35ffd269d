// A named pipe fed from a thread of the test: a file the program reads that is not a
// regular file, has no size to check first, and may never end.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

namespace veltrop::test {

class FifoWriter {
public:
    // Creates the pipe at path; once a reader opens it, writes bytes of 'x' (endlessly when
    // none are given) until the reader closes it or the object goes.
    explicit FifoWriter(std::string path, std::optional<std::uint64_t> bytes = std::nullopt);
    ~FifoWriter();
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    const std::string& path() const { return path_; }
    std::uint64_t written() const { return written_.load(); }

private:
    std::string path_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> written_{0};
    std::thread thread_;
};

} // namespace veltrop::test

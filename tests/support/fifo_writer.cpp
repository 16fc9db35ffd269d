#include "tests/support/fifo_writer.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrop::test {

FifoWriter::FifoWriter(std::string path, std::optional<std::uint64_t> bytes)
    : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo " + path_ + " failed");
    thread_ = std::thread([this, bytes] {
        // A reader that closes early makes the write fail with EPIPE instead of ending the
        // test process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        const std::string piece(65536, 'x');
        while (!stopping_.load() && (!bytes || written_.load() < *bytes)) {
            std::size_t size = piece.size();
            if (bytes && *bytes - written_.load() < size)
                size = static_cast<std::size_t>(*bytes - written_.load());
            const ssize_t n = ::write(fd, piece.data(), size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written_ += static_cast<std::uint64_t>(n);
        }
        ::close(fd);
    });
}

FifoWriter::~FifoWriter() {
    stopping_ = true;
    // A writer still waiting for its reader, or blocked on a full pipe, is released by a
    // reader that comes and goes.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        char drain[65536];
        while (::read(fd, drain, sizeof drain) > 0) {
        }
        ::close(fd);
    }
    thread_.join();
    ::unlink(path_.c_str());
}

} // namespace veltrop::test

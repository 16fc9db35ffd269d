#include "core/reports/report_lines.h"

#include "core/base/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace veltrop {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kBufferSize = 256 * 1024;

void appendLine(std::string& out, std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces)
        out.append(piece);
    out.append(kLineEnd);
}

} // namespace

void TextSink::line(std::initializer_list<std::string_view> pieces) {
    appendLine(text, pieces);
}

void LinesSink::line(std::initializer_list<std::string_view> pieces) {
    std::string joined;
    for (std::string_view piece : pieces)
        joined.append(piece);
    lines.push_back(std::move(joined));
}

ReportFile::ReportFile(std::string path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw IoError(path_, errno);
    buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
}

ReportFile::~ReportFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

void ReportFile::line(std::initializer_list<std::string_view> pieces) {
    std::size_t size = kLineEnd.size();
    for (std::string_view piece : pieces)
        size += piece.size();
    if (used_ + size > kBufferSize)
        flush();
    if (size > kBufferSize) { // a line longer than the buffer goes out piece by piece
        for (std::string_view piece : pieces)
            writeOut(piece.data(), piece.size());
        writeOut(kLineEnd.data(), kLineEnd.size());
        return;
    }
    char* out = buffer_.get() + used_;
    for (std::string_view piece : pieces) {
        std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
    }
    std::memcpy(out, kLineEnd.data(), kLineEnd.size());
    used_ += size;
}

void ReportFile::flush() {
    writeOut(buffer_.get(), used_);
    used_ = 0;
}

void ReportFile::writeOut(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw IoError(path_, errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void ReportFile::close() {
    if (fd_ < 0)
        return;
    flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throw IoError(path_, errno);
}

} // namespace veltrop

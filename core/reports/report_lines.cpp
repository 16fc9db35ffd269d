#include "core/reports/report_lines.h"

#include "core/ini/files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace veltrop {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kFlushAt = 256 * 1024;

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
    buffer_.reserve(kFlushAt + 4096);
}

ReportFile::~ReportFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

void ReportFile::line(std::initializer_list<std::string_view> pieces) {
    appendLine(buffer_, pieces);
    if (buffer_.size() >= kFlushAt)
        flush();
}

void ReportFile::flush() {
    std::string_view rest = buffer_;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw IoError(path_, errno);
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    buffer_.clear();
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

/*
 * Three line sinks: TextSink joins lines with CR LF into one string, LinesSink keeps each line
 * without an end, and ReportFile writes to disk. ReportFile chooses its target once, in the
 * constructor: an AtomicFile for a regular or missing file, or a direct descriptor for anything
 * else. Lines are packed into a 256 KiB buffer, writeOut sends data to whichever target is open,
 * and close flushes, then commits or closes.
 */
#include "core/reports/report_lines.h"

#include "core/base/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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
    struct stat st {};
    // A failing stat (no file yet) also takes the AtomicFile path; an existing device or pipe is
    // opened as it is, without O_CREAT.
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        directFd_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (directFd_ < 0)
            throw IoError(path_, errno);
    } else {
        file_.emplace(path_);
    }
    // The buffer is left uninitialised; only its first used_ bytes are ever written out.
    buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
}

ReportFile::~ReportFile() {
    if (directFd_ >= 0)
        ::close(directFd_);
}

void ReportFile::line(std::initializer_list<std::string_view> pieces) {
    std::size_t size = kLineEnd.size();
    for (std::string_view piece : pieces)
        size += piece.size();
    // Flushing first keeps the order of lines when an oversized line bypasses the buffer below.
    if (used_ + size > kBufferSize)
        flush();
    // For example, a 300 KiB line: the buffer is flushed, then each piece and the CR LF are
    // written straight out.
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
    if (file_)
        file_->write(std::string_view(data, size));
    else if (directFd_ >= 0 && !writeAll(directFd_, std::string_view(data, size)))
        throw IoError(path_, errno);
}

void ReportFile::close() {
    // A second close does nothing.
    if (!file_ && directFd_ < 0)
        return;
    flush();
    if (file_) {
        file_->commit();
        file_.reset();
        return;
    }
    const int fd = directFd_;
    // Cleared before closing so the destructor never closes the descriptor twice, even when close
    // throws.
    directFd_ = -1;
    if (::close(fd) != 0)
        throw IoError(path_, errno);
}

} // namespace veltrop

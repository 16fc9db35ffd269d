/*
 * Implements the CR LF line sinks. TextSink appends each line and its end to one string, and
 * LinesSink keeps the lines without ends. CrlfFile copies lines into a fixed 256 KiB buffer that
 * goes to its AtomicFile when the next line would not fit, and again on close. crlfText and
 * writeCrlfLines feed whole lists through these.
 */
#include "core/base/crlf_lines.h"

#include <cstring>

namespace veltrop {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kBufferSize = std::size_t{256} * 1024;

} // namespace

void TextSink::line(std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces)
        text.append(piece);
    text.append(kLineEnd);
}

void LinesSink::line(std::initializer_list<std::string_view> pieces) {
    std::string joined;
    for (std::string_view piece : pieces)
        joined.append(piece);
    lines.push_back(std::move(joined));
}

CrlfFile::CrlfFile(std::string path)
    : file_(std::move(path)), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

void CrlfFile::line(std::initializer_list<std::string_view> pieces) {
    std::size_t size = kLineEnd.size();
    for (std::string_view piece : pieces)
        size += piece.size();
    // The buffer is emptied before a line that would overflow it, so a line is never split between
    // buffer and file. For example, with 200 KiB used, a 100 KiB line first sends out the 200 KiB.
    if (used_ + size > kBufferSize)
        flush();
    // After the flush above, the buffer is empty, so writing this line straight to the file keeps
    // the order of lines.
    if (size > kBufferSize) { // a line longer than the buffer goes out piece by piece
        for (std::string_view piece : pieces)
            file_.write(piece);
        file_.write(kLineEnd);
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

void CrlfFile::flush() {
    file_.write(std::string_view(buffer_.get(), used_));
    used_ = 0;
}

void CrlfFile::close() {
    if (closed_)
        return;
    // closed_ is set before flushing, so when flush or commit throws, a later close() does not try
    // again.
    closed_ = true;
    flush();
    file_.commit();
}

std::string crlfText(const std::vector<std::string>& lines) {
    std::size_t total = 0;
    for (const auto& line : lines)
        total += line.size() + kLineEnd.size();
    TextSink out;
    // Reserving the exact total keeps the string from growing during the appends.
    out.text.reserve(total);
    for (const auto& line : lines)
        out.line(line);
    return std::move(out.text);
}

void writeCrlfLines(const std::string& path, const std::vector<std::string>& lines) {
    CrlfFile file(path);
    for (const auto& line : lines)
        file.line(line);
    file.close();
}

} // namespace veltrop

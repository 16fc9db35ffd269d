// Lines ended by CR LF, the form of every report and list the program writes: where the
// lines go (one text, a list of lines, a file written as they come) and the whole-file
// writes built on them.
#pragma once

#include "core/base/files.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

// Receives lines one at a time; a line is given as pieces written one after the other,
// without its line end.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void line(std::initializer_list<std::string_view> pieces) = 0;
    void line(std::string_view text) { line({text}); }
};

// Collects the lines as one text, each line ended by CR LF.
class TextSink : public LineSink {
public:
    using LineSink::line;
    void line(std::initializer_list<std::string_view> pieces) override;
    std::string text;
};

// Collects the lines one by one.
class LinesSink : public LineSink {
public:
    using LineSink::line;
    void line(std::initializer_list<std::string_view> pieces) override;
    std::vector<std::string> lines;
};

// Writes the lines to a file, each ended by CR LF, through an AtomicFile: the file of that
// name stays as it was until close() puts the new one in its place (a file that fails
// half-way, on a full disk say, leaves it whole); a device or a pipe is written directly.
// Lines are gathered in a buffer of some kilobytes between writes. Every failure throws
// IoError with the system's text.
class CrlfFile : public LineSink {
public:
    explicit CrlfFile(std::string path);
    CrlfFile(const CrlfFile&) = delete;
    CrlfFile& operator=(const CrlfFile&) = delete;

    using LineSink::line;
    void line(std::initializer_list<std::string_view> pieces) override;
    // Writes what is buffered and puts the file in place; the lines are on disk only after
    // this. A second call does nothing.
    void close();

private:
    void flush();

    AtomicFile file_;
    bool closed_ = false;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

// The lines joined as they stand, each one ended by CR LF.
std::string crlfText(const std::vector<std::string>& lines);
// Writes the lines, each ended by CR LF, to path through an AtomicFile.
void writeCrlfLines(const std::string& path, const std::vector<std::string>& lines);

} // namespace veltrop

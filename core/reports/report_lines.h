// Where report lines go: a file written line by line, one text, or a list of lines.
#pragma once

#include "core/base/files.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

// Receives a report one line at a time; a line is given as pieces written one after
// the other, without its line end.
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

// Writes the lines to a file, each ended by CR LF. Opening creates the file or empties
// an existing one, so a failure part-way leaves the lines written so far on disk.
// Lines are gathered in a buffer of some kilobytes between writes. Every failure throws
// IoError with the system's text.
class ReportFile : public LineSink {
public:
    explicit ReportFile(std::string path);
    ~ReportFile() override;
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    using LineSink::line;
    void line(std::initializer_list<std::string_view> pieces) override;
    // Writes what is buffered and puts the report in place of the file of its name, which
    // stays as it was until then (a report that fails half-way, on a full disk say, leaves
    // it whole).
    void close();

private:
    void flush();
    void writeOut(const char* data, std::size_t size);

    std::string path_;
    // A report replacing a regular file (or none) is written beside it and put in its
    // place at close(); one written to anything else (a device, a pipe) goes to it directly.
    std::optional<AtomicFile> file_;
    int directFd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

} // namespace veltrop

// The error log: "error.log" in the process's current directory, to which failed, skipped
// and timed-out submissions are appended while it exists. Only Clear Error Log creates it.
#pragma once

#include "core/base/platform.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

inline constexpr std::string_view kErrorLogName = "error.log";
// The one line a cleared log holds.
inline constexpr std::string_view kErrorLogFirstLine = "Veltrop Error Log...";
// The line that opens every entry: "=-" 29 times.
const std::string& errorLogSeparator();

class ErrorLog {
public:
    // The bare name: the file in the current directory at the moment of each access.
    explicit ErrorLog(std::string path = std::string(kErrorLogName));
    const std::string& path() const { return path_; }

    bool exists() const;
    // Appends the separator and the lines, each ended by CR LF, when the file exists;
    // does nothing when it does not. Throws IoError when it exists but cannot be appended.
    void appendEntry(const std::vector<std::string>& lines) const;

    void logTimeOut(std::string_view engine) const;
    void logSkip(std::string_view engine) const;
    void logFailure(std::string_view failureText, std::string_view engine, std::string_view homeUrl,
                    std::string_view method, std::string_view actionUrl) const;

    // The lines of the file, or nothing when it does not exist. Throws IoError.
    std::optional<std::vector<std::string>> lines() const;
    // Creates or replaces the file with its one first line. Throws IoError.
    void clear() const;

private:
    std::string path_;
};

// View Error Log: the lines for a new viewer, or nothing after the message "There is no
// error log to view".
std::optional<std::vector<std::string>> viewErrorLog(const ErrorLog& log, Platform& platform);
// Clear Error Log: shows "Error Log Cleared", or the input/output error's message when the
// file cannot be written. Returns whether it was cleared (the viewer's list is emptied
// only then).
bool clearErrorLog(const ErrorLog& log, Platform& platform);

} // namespace veltrop

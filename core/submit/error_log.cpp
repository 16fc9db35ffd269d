/*
 * Appends CR LF-ended entries to a log that must already exist, each led by the separator line,
 * and reads, recreates or reports on that file for View and Clear Error Log. Every append opens
 * the file by its path anew, so a log removed or created between entries takes effect on the next
 * entry; clear() is the one path that creates it.
 */
#include "core/submit/error_log.h"

#include "core/base/file_limits.h"
#include "core/base/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrop {

const std::string& errorLogSeparator() {
    // Built once on first use: "=-" 29 times gives a 58-character line.
    static const std::string separator = [] {
        std::string s;
        for (int i = 0; i < 29; ++i)
            s += "=-";
        return s;
    }();
    return separator;
}

ErrorLog::ErrorLog(std::string path) : path_(std::move(path)) {}

bool ErrorLog::exists() const {
    return fileExists(path_);
}

void ErrorLog::appendEntry(const std::vector<std::string>& lines) const {
    // Opening without O_CREAT is the test for existence: a missing log stays missing.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        // A missing log is not an error: the entry is dropped.
        if (errno == ENOENT)
            return;
        throw IoError(path_, errno);
    }
    std::string entry = errorLogSeparator() + "\r\n";
    for (const auto& line : lines) {
        entry += line;
        entry += "\r\n";
    }
    // One write, so that an entry is never split by another writer. An entry that goes in
    // only in part (a full disk) is taken out again: the log keeps whole entries.
    struct stat before {};
    // The size before writing is the point to cut back to; if fstat fails, a partial write stays
    // in the file.
    const bool sized = ::fstat(fd, &before) == 0;
    if (!writeAll(fd, entry)) {
        // errno is saved before ftruncate and close can change it.
        const int error = errno;
        if (sized)
            (void)::ftruncate(fd, before.st_size);
        ::close(fd);
        throw IoError(path_, error);
    }
    // A failing close is reported too, since buffered data may not have reached the file.
    if (::close(fd) != 0)
        throw IoError(path_, errno);
}

void ErrorLog::logTimeOut(std::string_view engine) const {
    appendEntry({"Engine Timed Out: " + std::string(engine)});
}

void ErrorLog::logSkip(std::string_view engine) const {
    appendEntry({"User Skipped Engine: " + std::string(engine)});
}

void ErrorLog::logFailure(std::string_view failureText, std::string_view engine,
                          std::string_view homeUrl, std::string_view method,
                          std::string_view actionUrl) const {
    appendEntry({"Error   : " + std::string(failureText) + " Site Name: " + std::string(engine),
                 "URL     : " + std::string(homeUrl), "Method  : " + std::string(method),
                 "Action  : " + std::string(actionUrl)});
}

std::optional<std::vector<std::string>> ErrorLog::lines() const {
    if (!exists())
        return std::nullopt;
    // The read is capped at limits::kErrorLogBytes.
    return readListFile(path_, limits::kErrorLogBytes);
}

void ErrorLog::clear() const {
    // The whole file is replaced, so every earlier entry is gone.
    writeFileAtomic(path_, std::string(kErrorLogFirstLine) + "\r\n");
}

std::optional<std::vector<std::string>> viewErrorLog(const ErrorLog& log, Platform& platform) {
    auto lines = log.lines();
    if (!lines)
        platform.showMessage("There is no error log to view");
    return lines;
}

bool clearErrorLog(const ErrorLog& log, Platform& platform) {
    try {
        log.clear();
    } catch (const IoError& e) {
        platform.showMessage(e.what());
        return false;
    }
    platform.showMessage("Error Log Cleared");
    return true;
}

} // namespace veltrop

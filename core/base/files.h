// File access shared by every store: whole-file reads, the atomic replace that every
// store file goes through, and the list file (one item per line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

// An input/output failure; what() is the text shown to the user, naming the file and
// the system's reason.
class IoError : public std::runtime_error {
public:
    IoError(const std::string& path, int errnum);
    IoError(const std::string& path, const std::string& reason);
    int errnum() const { return errnum_; }

private:
    int errnum_ = 0;
};

// A file larger than its reader allows: refused before any of it is read (a pipe or a
// device after at most one byte beyond the limit). The file is left as it is.
class FileTooLarge : public IoError {
public:
    FileTooLarge(const std::string& path, std::uint64_t limit);
    std::uint64_t limit() const { return limit_; }

private:
    std::uint64_t limit_;
};

// A size for messages: "50 MB", "4 KB" or "100 bytes".
std::string sizeText(std::uint64_t bytes);

// The most any file is read whole when its reader names no limit of its own; every reader
// of the program's own files names one (see core/base/file_limits.h).
inline constexpr std::uint64_t kDefaultReadLimit = std::uint64_t{64} << 20;

// An open file descriptor, closed with the object.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor over without closing it.
    int release();

private:
    int fd_;
};

// Writes every byte to fd; false (errno set) when a write failed.
bool writeAll(int fd, std::string_view bytes);

bool fileExists(const std::string& path); // a regular file (after following links)
bool dirExists(const std::string& path);
// Creates the directory (one level) unless it exists; throws IoError otherwise.
void ensureDir(const std::string& path);
// Removes a file if it exists; throws IoError when it exists and cannot be removed.
void removeFileIfExists(const std::string& path);

// The whole content of a file of at most maxBytes. Throws IoError when it cannot be read
// (missing included), FileTooLarge when it is larger: a regular file's size is checked
// before it is read, anything else (a pipe, a device) is read no further than one byte
// beyond the limit.
std::string readFile(const std::string& path, std::uint64_t maxBytes = kDefaultReadLimit);
// The whole content, or nothing when the file does not exist.
std::optional<std::string> readFileIfExists(const std::string& path,
                                            std::uint64_t maxBytes = kDefaultReadLimit);
// What tells a regular file read earlier from one changed since: its device and inode, its
// size, and the times of its last modification and status change as the file system keeps
// them. Equal stamps mean the same file, unchanged, unless it changed again within the
// file system's time resolution of an earlier change (see FileStamp::settledBefore).
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0; // since the epoch
    std::int64_t changedNs = 0;

    bool operator==(const FileStamp&) const = default;
    // Whether the file's last change lies at least `margin` nanoseconds before the moment
    // `nowNs` (since the epoch): a change after that moment then gives a later change time
    // even on a file system that keeps coarse times.
    bool settledBefore(std::int64_t nowNs, std::int64_t margin) const {
        return changedNs < nowNs - margin && modifiedNs < nowNs - margin;
    }
};
// The stamp of the regular file at path (after following links); nothing when there is no
// regular file there or it cannot be examined.
std::optional<FileStamp> regularFileStamp(const std::string& path);
// readFileIfExists that also gives the stamp of the file it read, taken before reading it
// (nothing when what it read is not a regular file).
std::optional<std::string> readFileIfExists(const std::string& path, std::uint64_t maxBytes,
                                            std::optional<FileStamp>& stamp);
// The same for a file name inside an open folder (many files of one folder read in a
// row); path is the file's full name for messages.
std::optional<std::string> readFileIfExistsAt(int dirFd, const std::string& name,
                                              const std::string& path,
                                              std::uint64_t maxBytes = kDefaultReadLimit);

// The longest name, in bytes, of a file that an AtomicFile can write: its temporary
// (".<name>.XXXXXX") is 8 bytes longer, and Linux file systems hold names of 255 bytes.
inline constexpr std::size_t kMaxAtomicFileNameBytes = 255 - 8;

// A file written in pieces that replaces path atomically at commit(): the pieces go to a
// temporary file beside it (".<name>.XXXXXX", the mode of the file it replaces), which
// commit() flushes to disk and renames over path, flushing the folder. Until then path is
// untouched; a temporary that is not committed is removed with the object. An existing
// file that the user may not write is refused. Something at path that is not a regular
// file (a device, a pipe) is never replaced: it is opened and written directly, and
// commit() only closes it. Failures throw IoError naming path.
class AtomicFile {
public:
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::string& path() const { return path_; }
    // Appends bytes; throws IoError (the temporary stays until the object goes).
    void write(std::string_view bytes);
    void commit();

private:
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
};

// Replaces path with bytes atomically: a temporary file in the same folder is written,
// flushed to disk and renamed over the old file, and the folder is flushed. On any
// failure the temporary file is removed, the old file stays whole and IoError is thrown.
// An existing file that the user may not write is refused, not silently replaced; a
// device or a pipe is written directly (see AtomicFile).
void writeFileAtomic(const std::string& path, std::string_view bytes);

// The same, unless path is already a regular file holding exactly these bytes: an
// unchanged file is left as it is (no write, no flush). Returns whether it was written.
bool writeFileAtomicIfChanged(const std::string& path, std::string_view bytes);

// An exclusive lock on the folder that holds path, kept while the object lives. A program
// that reads a store file, changes it and writes it back does all three under this lock, so
// the window and a scheduled veltrop-cli on one folder never write over each other's change.
// The lock is taken on the folder itself (flock), so no lock file appears among the stores,
// and it outlives the atomic replace of any file in it. A thread that holds the lock of a
// folder already takes it again at no cost; it is released with the outermost holder. Where
// the folder cannot be opened or its file system does not lock, the write goes on unlocked,
// as it would have without the lock.
class StoreLock {
public:
    explicit StoreLock(const std::string& path);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

// List file: items separated by CR LF, the last one too. A missing file reads as empty;
// one larger than maxBytes throws FileTooLarge.
std::vector<std::string> readListFile(const std::string& path,
                                      std::uint64_t maxBytes = kDefaultReadLimit);
std::string listFileText(const std::vector<std::string>& items);
// Writes atomically, only when the file's bytes change; a CR or LF inside an item becomes
// a blank so items stay items.
void writeListFile(const std::string& path, const std::vector<std::string>& items);

} // namespace veltrop

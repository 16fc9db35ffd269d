/*
 * Gives the stores their POSIX file access: whole-file reads under a byte limit, atomic
 * replacement through a temporary beside the target, an exclusive lock on a store folder, and CR
 * LF list files. readWhole is the one reader behind readFile, both readFileIfExists and
 * readFileIfExistsAt. AtomicFile writes a hidden temporary that commit() flushes, renames over the
 * path and follows with a flush of the folder. writeFileAtomic and writeFileAtomicIfChanged both
 * go through AtomicFile. StoreLock keeps a per-thread list of locked folders, so a nested lock on
 * the same folder does not block its own thread.
 */
#include "core/base/files.h"

#include "core/base/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace veltrop {

IoError::IoError(const std::string& path, int errnum)
    : std::runtime_error(path + ": " + std::strerror(errnum)), errnum_(errnum) {}

IoError::IoError(const std::string& path, const std::string& reason)
    : std::runtime_error(path + ": " + reason) {}

// Picks the largest unit that divides the size exactly: 16 MiB gives "16 MB", 4096 gives "4 KB",
// and 1536 gives "1536 bytes" because 1536 % 1024 is 512.
std::string sizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kb = 1024;
    constexpr std::uint64_t mb = kb * 1024;
    if (bytes >= mb && bytes % mb == 0)
        return std::to_string(bytes / mb) + " MB";
    if (bytes >= kb && bytes % kb == 0)
        return std::to_string(bytes / kb) + " KB";
    return std::to_string(bytes) + " bytes";
}

FileTooLarge::FileTooLarge(const std::string& path, std::uint64_t limit)
    : IoError(path, "larger than the " + sizeText(limit) +
                        " allowed for this file, so it was not read (it is left as it is)"),
      limit_(limit) {}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0)
        ::close(fd_);
}

int UniqueFd::release() {
    const int f = fd_;
    fd_ = -1;
    return f;
}

// write may take fewer bytes than asked, so the loop goes on from where the last call stopped.
// EINTR is retried; any other failure leaves errno set for the caller's IoError.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool dirExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ensureDir(const std::string& path) {
    if (dirExists(path))
        return;
    // EEXIST counts as success, since the folder may be created by someone else between the check
    // and mkdir. The mode is reduced by the umask.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        throw IoError(path, errno);
}

void removeFileIfExists(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw IoError(path, errno);
}

namespace {

// Seconds times 1e9 fits a signed 64-bit value for about 292 years either side of the epoch.
std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileStamp stampOf(const struct stat& st) {
    FileStamp stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = nanoseconds(st.st_mtim);
    stamp.changedNs = nanoseconds(st.st_ctim);
    return stamp;
}

// stamp, when given, receives the stamp of a regular file read.
std::optional<std::string> readWhole(int dirFd, const char* name, const std::string& path,
                                     bool missingIsError, std::uint64_t maxBytes,
                                     std::optional<FileStamp>* stamp = nullptr) {
    UniqueFd fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT && !missingIsError)
            return std::nullopt;
        throw IoError(path, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw IoError(path, errno);
    if (S_ISDIR(st.st_mode))
        throw IoError(path, EISDIR);
    // Only a regular file's st_size is a real length; pipes and devices are limited by counting
    // bytes in the loop below.
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > maxBytes)
        throw FileTooLarge(path, maxBytes);
    // The stamp comes from fstat on the open descriptor, so it describes the very file that is
    // read, even if the path is replaced meanwhile.
    if (stamp != nullptr && S_ISREG(st.st_mode))
        *stamp = stampOf(st);
    // What may be read: the limit and one byte to tell a larger pipe or device from one
    // that ends at the limit.
    const std::uint64_t most = maxBytes + 1;
    std::string out;
    // One byte beyond the size lets the read that finds the end of the file happen
    // without growing (and copying) the buffer.
    if (st.st_size > 0)
        out.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t have = 0;
    // Example: a 100-byte file gets a 101-byte buffer; one read returns 100, 100 < 101, and the
    // loop ends after that single call. A pipe, or a file reporting size 0, starts at 4096 and
    // doubles, never past maxBytes + 1.
    for (;;) {
        if (have == out.size())
            out.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(out.size() < 4096 ? 4096 : out.size() * 2, most)));
        const ssize_t n = ::read(fd.get(), out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw IoError(path, errno);
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
        // A file that grew while it was read, or a pipe or device, past the limit.
        if (have > maxBytes)
            throw FileTooLarge(path, maxBytes);
        // A regular file gives less than asked only at its end: no read is needed to
        // find the end.
        if (S_ISREG(st.st_mode) && have < out.size())
            break;
    }
    // Drops the spare byte and any unfilled growth.
    out.resize(have);
    return out;
}

std::string folderOf(const std::string& path) {
    // "sites/x.vlx" gives "sites", "x.vlx" gives "." and "/x" gives "/".
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The umask can only be read by setting it, so it is set to 0 and put back at once.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

std::string readFile(const std::string& path, std::uint64_t maxBytes) {
    // With missingIsError true, readWhole either throws or returns a value.
    return *readWhole(AT_FDCWD, path.c_str(), path, true, maxBytes);
}

std::optional<std::string> readFileIfExists(const std::string& path, std::uint64_t maxBytes) {
    return readWhole(AT_FDCWD, path.c_str(), path, false, maxBytes);
}

std::optional<std::string> readFileIfExists(const std::string& path, std::uint64_t maxBytes,
                                            std::optional<FileStamp>& stamp) {
    // Cleared first, so a missing file or one that is not regular leaves no stamp from an earlier
    // call.
    stamp.reset();
    return readWhole(AT_FDCWD, path.c_str(), path, false, maxBytes, &stamp);
}

std::optional<FileStamp> regularFileStamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return stampOf(st);
}

std::optional<std::string> readFileIfExistsAt(int dirFd, const std::string& name,
                                              const std::string& path, std::uint64_t maxBytes) {
    return readWhole(dirFd, name.c_str(), path, false, maxBytes);
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
    struct stat old {};
    const bool exists = ::stat(path_.c_str(), &old) == 0;
    // Without this check, a rename in a writable folder would replace a file the user may not
    // write.
    if (exists && ::access(path_.c_str(), W_OK) != 0)
        throw IoError(path_, errno);
    if (exists && !S_ISREG(old.st_mode)) {
        // A device or a pipe cannot be replaced by a file: it is written directly (a
        // folder refuses to open for writing).
        fd_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0)
            throw IoError(path_, errno);
        return;
    }
    const auto slash = path_.find_last_of('/');
    const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    // The temporary sits in the same folder so that rename stays within one file system. mkstemp
    // fills in the six X's.
    temporary_ = folderOf(path_) + "/." + base + ".XXXXXX";
    fd_ = ::mkstemp(temporary_.data());
    if (fd_ < 0)
        throw IoError(path_, errno);
    // An existing file keeps all its permission bits, 07777. A new one gets 0666 less the umask,
    // as a plain open would give it.
    const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(fd_, mode) != 0) {
        const int err = errno;
        ::close(fd_);
        ::unlink(temporary_.c_str());
        throw IoError(path_, err);
    }
}

// A temporary that was never committed is removed. A device written directly has no temporary and
// is only closed.
AtomicFile::~AtomicFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        if (!temporary_.empty())
            ::unlink(temporary_.c_str());
    }
}

void AtomicFile::write(std::string_view bytes) {
    if (!writeAll(fd_, bytes))
        throw IoError(path_, errno);
}

void AtomicFile::commit() {
    // fd_ becomes -1 before close, so the destructor never closes it a second time, even when
    // close fails and this throws.
    if (temporary_.empty()) { // written directly
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            throw IoError(path_, errno);
        return;
    }
    // The first error is the one reported. The rename happens only if both fsync and close
    // succeeded, so the old file stays whole otherwise.
    int err = ::fsync(fd_) != 0 ? errno : 0;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(temporary_.c_str());
        throw IoError(path_, err);
    }
    // Flushing the folder makes the rename itself durable. Its failure is ignored because the file
    // has already been replaced.
    UniqueFd dir(::open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

void writeFileAtomic(const std::string& path, std::string_view bytes) {
    AtomicFile file(path);
    file.write(bytes);
    file.commit();
}

bool writeFileAtomicIfChanged(const std::string& path, std::string_view bytes) {
    struct stat st {};
    // Only a regular file of the same size can be equal, so any other size goes straight to the
    // write without a read.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uintmax_t>(st.st_size) == bytes.size()) {
        std::optional<std::string> old;
        try {
            // The limit is the expected size, so a file that grew since stat throws FileTooLarge.
            // That is an IoError, so the file is simply written.
            old = readFileIfExists(path, bytes.size());
        } catch (const IoError&) {
            // Unreadable: written as it would have been without the comparison.
        }
        if (old && *old == bytes)
            return false;
    }
    writeFileAtomic(path, bytes);
    return true;
}

namespace {
// The folders (device, inode) whose lock this thread holds.
thread_local std::vector<std::pair<dev_t, ino_t>> heldFolderLocks;
} // namespace

StoreLock::StoreLock(const std::string& path) {
    UniqueFd folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (folder.get() < 0 || ::fstat(folder.get(), &st) != 0)
        return;
    // The folder is identified by device and inode, so two different paths to one folder count as
    // the same lock.
    const std::pair<dev_t, ino_t> id(st.st_dev, st.st_ino);
    // Already held by this thread: fd_ stays -1, so this object releases nothing and the outer
    // holder keeps the lock.
    for (const auto& held : heldFolderLocks)
        if (held == id)
            return;
    int rc;
    while ((rc = ::flock(folder.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    // Any failure other than EINTR leaves the folder unlocked, and the caller goes on without the
    // lock.
    if (rc != 0)
        return;
    heldFolderLocks.push_back(id);
    fd_ = folder.release();
}

StoreLock::~StoreLock() {
    if (fd_ < 0)
        return;
    struct stat st {};
    if (::fstat(fd_, &st) == 0)
        std::erase(heldFolderLocks, std::pair<dev_t, ino_t>(st.st_dev, st.st_ino));
    ::close(fd_); // releases the lock
}

std::vector<std::string> readListFile(const std::string& path, std::uint64_t maxBytes) {
    auto text = readFileIfExists(path, maxBytes);
    // A missing file reads as an empty list.
    if (!text)
        return {};
    return splitLines(*text);
}

// Each item takes its length plus two bytes for CR LF. Example: {"a", "b"} becomes "a\r\nb\r\n",
// and an empty list becomes "".
std::string listFileText(const std::vector<std::string>& items) {
    std::string out;
    std::size_t total = 0;
    for (const auto& item : items)
        total += item.size() + 2;
    out.reserve(total);
    for (const auto& item : items) {
        if (item.find_first_of("\r\n") == std::string::npos)
            out += item;
        else
            out += singleLine(item);
        out += "\r\n";
    }
    return out;
}

void writeListFile(const std::string& path, const std::vector<std::string>& items) {
    writeFileAtomicIfChanged(path, listFileText(items));
}

} // namespace veltrop

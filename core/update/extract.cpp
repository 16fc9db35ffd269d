/*
 * Extracts a ZIP archive flat into one folder in three stages. First every entry's name, kind and
 * declared size is checked before anything is written. Then each file is written into a staging
 * folder inside the target while a background thread starts the disk writes early. Only then are
 * the files renamed over the target's files. Every failure raises ExtractError through refuse, and
 * the holders of the archive, descriptors, Staging and EarlyWriteback unwind in reverse order, so
 * the writer thread stops before the staging folder is emptied and removed. The observer hears of
 * each file start, each kExtractStepBytes written, the batch end and the move.
 */
#include "core/update/extract.h"

#include "core/base/files.h"
#include "core/base/stale_files.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <zip.h>

namespace veltrop {

namespace {

// The name as it can be shown: control bytes and quotes escaped.
std::string shown(std::string_view name) {
    // Each byte below 0x20, 0x7f, a quote or a backslash becomes \xNN, so a name holding a line
    // break shows as "a\x0Ab" and cannot break the message's line or its quoting.
    std::string out = "\"";
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Every refusal goes through here, and callers rely on it never returning: no code after a refuse
// call runs.
[[noreturn]] void refuse(const std::string& why) {
    throw ExtractError(why);
}

std::string systemText(int errnum) {
    return std::strerror(errnum);
}

// Turns a libzip error code into its text through a temporary zip_error_t, which is released once
// the text is copied.
std::string zipText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// The staging folder: created inside the target so the files can be renamed into
// place, and removed with whatever it still holds.
class Staging {
public:
    // mkdtemp fills in the six X characters of path_ in place and makes a folder with a unique
    // name. It sits inside the target so the later renames stay within one file system.
    explicit Staging(const std::string& targetDir) {
        path_ = targetDir + "/" + std::string(kUpdateStagingPrefix) + "XXXXXX";
        if (::mkdtemp(path_.data()) == nullptr)
            refuse("cannot create a staging folder in " + targetDir + ": " + systemText(errno));
        fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The destructor never runs for a constructor that throws, so the empty folder is removed
        // here before refusing.
        if (fd_ < 0) {
            const int err = errno;
            ::rmdir(path_.c_str());
            refuse("cannot open " + path_ + ": " + systemText(err));
        }
    }
    // fdopendir takes over fd_, and rewinddir starts the listing from the beginning. Each entry
    // but . and .. is unlinked as a file, which suffices because extractEntry only ever creates
    // plain files here. rmdir then removes the folder, and it succeeds only when the folder is
    // empty.
    ~Staging() {
        if (DIR* d = ::fdopendir(fd_)) {
            ::rewinddir(d);
            while (const dirent* e = ::readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    ::unlinkat(::dirfd(d), e->d_name, 0);
            }
            ::closedir(d); // closes fd_
        } else {
            ::close(fd_);
        }
        ::rmdir(path_.c_str());
    }
    // Copying is deleted so that exactly one object closes fd_ and removes the folder.
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

// Writes the staged files out to disk in the background while the extraction goes on,
// so the one flush at the end finds little left to wait for.
class EarlyWriteback {
public:
    // Every 40 ms the thread runs syncfs on the staging folder's file system, with the mutex
    // released so the destructor can set stop_ during a sync. wait_for returns true at once when
    // stop_ is set, which ends the loop without another sync.
    explicit EarlyWriteback(int fd)
        : thread_([this, fd] {
              std::unique_lock lock(mutex_);
              while (!stop_) {
                  if (wake_.wait_for(lock, std::chrono::milliseconds(40), [this] { return stop_; }))
                      break;
                  lock.unlock();
                  ::syncfs(fd);
                  lock.lock();
              }
          }) {}
    // Sets stop_ under the mutex, wakes the thread and joins it, so no syncfs uses the descriptor
    // after this returns. It must therefore be destroyed before the descriptor is closed.
    ~EarlyWriteback() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    // Declared last so the mutex, condition variable and flag are constructed before the thread
    // starts in the initializer and first touches them.
    std::thread thread_;
};

struct ZipCloser {
    // Discards the archive without writing anything back, since it was opened only for reading.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

enum class EntryKind { File, Folder };

// The last component of an entry's name after the checks every name must pass.
std::pair<EntryKind, std::string> entryName(zip_t* za, zip_uint64_t index) {
    const char* raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    if (raw == nullptr)
        refuse("entry " + std::to_string(index + 1) + " has no name");
    const std::string_view name(raw);
    if (name.empty())
        refuse("entry " + std::to_string(index + 1) + " has an empty name");
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            refuse("entry " + shown(name) + " has a control character in its name");
    const bool drive = name.size() >= 2 && name[1] == ':' &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    if (name.front() == '/' || name.front() == '\\' || drive)
        refuse("entry " + shown(name) + " has an absolute name");
    // Walks every component so that a ".." anywhere is refused, not only at the end; last keeps
    // the final component.
    std::size_t start = 0;
    std::string_view last;
    for (;;) {
        const std::size_t end = name.find_first_of("/\\", start);
        last = name.substr(start,
                           end == std::string_view::npos ? std::string_view::npos : end - start);
        if (last == "..")
            refuse("entry " + shown(name) + " names a parent folder");
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (last.empty())
        return {EntryKind::Folder, {}};
    if (last == ".")
        refuse("entry " + shown(name) + " names no file");
    // Such a file would be taken for the staging folder of a later update, or removed at
    // the next start as a write that never ended.
    if (isWorkingEntryName(last))
        refuse("entry " + shown(name) + " is named like a working file of the update");

    // When the archive records Unix attributes, the high 16 bits of the external attributes hold
    // the file mode. A link or special file is refused, a folder is skipped, and type 0 (none
    // recorded) passes as a file. Attributes from other systems go unchecked.
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
        const mode_t type = (attributes >> 16) & S_IFMT;
        if (type == S_IFLNK)
            refuse("entry " + shown(name) + " is a link");
        if (type == S_IFDIR)
            return {EntryKind::Folder, {}};
        if (type != 0 && type != S_IFREG)
            refuse("entry " + shown(name) + " is not an ordinary file");
    }
    return {EntryKind::File, std::string(last)};
}

// The names of the folders inside dir, from one reading of the folder.
std::unordered_set<std::string> foldersIn(const std::string& dir) {
    std::unordered_set<std::string> out;
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
    if (!d)
        refuse("cannot read " + dir + ": " + systemText(errno));
    while (const dirent* e = ::readdir(d.get())) {
        bool folder = e->d_type == DT_DIR;
        // File systems that do not record the type report DT_UNKNOWN. Then fstatat without
        // following links decides, so a link to a folder is not counted as a folder.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            folder = ::fstatat(::dirfd(d.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(st.st_mode);
        }
        if (folder)
            out.emplace(e->d_name);
    }
    return out;
}

struct Entry {
    zip_uint64_t index;
    std::string name;
    std::uint64_t size;
};

// The archive's files (folders left out), every name and declared size checked before
// anything is written.
std::vector<Entry> checkedEntries(zip_t* za, const ExtractLimits& limits) {
    // The whole archive is checked before the target is made. Sizes are summed as they come, so
    // with the defaults of 256 MiB per entry and 1 GiB in all, five entries of 250 MiB each are
    // refused at the fifth, which brings the total to 1250 MiB.
    const zip_int64_t count = zip_get_num_entries(za, 0);
    std::vector<Entry> entries;
    std::uint64_t declaredTotal = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        auto [kind, name] = entryName(za, index);
        if (kind == EntryKind::Folder)
            continue;
        zip_stat_t st;
        zip_stat_init(&st);
        // An entry whose size is unknown could not be checked against the limits, so it is refused
        // as well.
        if (zip_stat_index(za, index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            refuse("entry " + shown(name) + " cannot be read: " + zip_strerror(za));
        if (st.size > limits.maxEntryBytes)
            refuse("entry " + shown(name) + " declares " + std::to_string(st.size) +
                   " bytes, more than the " + std::to_string(limits.maxEntryBytes) +
                   " a data file may have");
        declaredTotal += st.size;
        if (declaredTotal > limits.maxTotalBytes)
            refuse("the archive declares more than " + std::to_string(limits.maxTotalBytes) +
                   " bytes");
        entries.push_back({index, std::move(name), st.size});
    }
    return entries;
}

// The target folder, made when it is missing; true when it was made here.
bool makeTarget(const std::string& targetDir) {
    struct stat targetStat {};
    // stat follows links, so a link to a folder serves as the target. A missing target is made one
    // level deep only, since mkdir fails when the parent is missing too. Any other stat error is
    // refused.
    if (::stat(targetDir.c_str(), &targetStat) != 0) {
        if (errno != ENOENT || ::mkdir(targetDir.c_str(), 0777) != 0)
            refuse("cannot create " + targetDir + ": " + systemText(errno));
        return true;
    }
    if (!S_ISDIR(targetStat.st_mode))
        refuse(targetDir + " is not a folder");
    return false;
}

// Writes one entry into the staging folder; returns the bytes written, which are the
// bytes it declares.
std::uint64_t extractEntry(zip_t* za, const Entry& entry, const Staging& staging,
                           std::vector<char>& buffer, ExtractObserver& observer) {
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(za, entry.index, 0));
    if (!file)
        refuse("entry " + shown(entry.name) + " cannot be read: " + zip_strerror(za));
    // O_TRUNC lets a later entry with the same flattened name replace an earlier one. O_NOFOLLOW
    // refuses to write through a link standing in the staging folder.
    UniqueFd out(::openat(staging.fd(), entry.name.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.get() < 0)
        refuse("cannot create " + staging.path() + "/" + entry.name + ": " + systemText(errno));
    std::uint64_t written = 0;
    std::uint64_t nextStep = kExtractStepBytes;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
        if (n < 0)
            refuse("entry " + shown(entry.name) + " is damaged: " + zip_file_strerror(file.get()));
        if (n == 0)
            break;
        written += static_cast<std::uint64_t>(n);
        // The check comes before the write, so data past the declared size never reaches disk, and
        // the sizes checked earlier bound what is written.
        if (written > entry.size)
            refuse("entry " + shown(entry.name) + " holds more data than the " +
                   std::to_string(entry.size) + " bytes it declares");
        if (!writeAll(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(n))))
            refuse("cannot write " + staging.path() + "/" + entry.name + ": " + systemText(errno));
        // With 64 KiB reads, the first read makes written 65536 against nextStep 32768. The loop
        // reports two steps and leaves nextStep at 98304.
        while (written >= nextStep) {
            observer.progressStep();
            nextStep += kExtractStepBytes;
        }
    }
    // Fewer bytes than declared are refused too, so each staged file is exactly its declared size.
    if (written != entry.size)
        refuse("entry " + shown(entry.name) + " holds " + std::to_string(written) +
               " bytes, not the " + std::to_string(entry.size) + " it declares");
    // The handle is released first so the deleter does not close it a second time. An error libzip
    // reports at close refuses the entry.
    zip_file_t* raw = file.release();
    if (const int err = zip_fclose(raw); err != 0)
        refuse("entry " + shown(entry.name) + " is damaged: " + zipText(err));
    // The close is checked because a failed write can be reported only at close.
    if (::close(out.release()) != 0)
        refuse("cannot write " + staging.path() + "/" + entry.name + ": " + systemText(errno));
    return written;
}

// Moves the staged files over the target's, after one flush for all of them, then
// flushes the folder.
void moveIntoTarget(const Staging& staging, const std::string& targetDir,
                    const std::vector<std::string>& files) {
    // A file of the target that is a folder cannot be replaced: refuse before moving.
    const auto folders = foldersIn(targetDir);
    for (const auto& name : files)
        if (folders.count(name))
            refuse(targetDir + "/" + name + " is a folder and cannot be replaced by a file");
    // One syncfs puts the staged data on disk before any name in the target points at it.
    if (::syncfs(staging.fd()) != 0)
        refuse("cannot flush " + staging.path() + ": " + systemText(errno));
    UniqueFd target(::open(targetDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (target.get() < 0)
        refuse("cannot open " + targetDir + ": " + systemText(errno));
    std::size_t moved = 0;
    for (const auto& name : files) {
        // Each renameat replaces one target file in a single step. A failure midway leaves the
        // earlier files replaced, and the message counts them.
        if (::renameat(staging.fd(), name.c_str(), target.get(), name.c_str()) != 0) {
            const int err = errno;
            throw ExtractError("cannot move " + name + " into " + targetDir + ": " +
                               systemText(err) + " (" + std::to_string(moved) +
                               " files were replaced before it)");
        }
        ++moved;
    }
    ::fsync(target.get());
}

} // namespace

// The order matters: entries are checked before the target is made, and the target must exist
// before Staging creates its folder inside it.
ExtractResult extractFlat(const std::string& archive, const std::string& targetDir,
                          ExtractObserver& observer, const ExtractLimits& limits) {
    int openError = 0;
    std::unique_ptr<zip_t, ZipCloser> za(zip_open(archive.c_str(), ZIP_RDONLY, &openError));
    if (!za)
        refuse(archive + " is not a readable ZIP archive: " + zipText(openError));

    const std::vector<Entry> entries = checkedEntries(za.get(), limits);
    const bool createdTarget = makeTarget(targetDir);

    ExtractResult result;
    try {
        Staging staging(targetDir);
        // One 64 KiB buffer is shared by every entry.
        std::vector<char> buffer(std::size_t{64} << 10);
        // Built after staging and reset before the move, so its thread has stopped before the
        // final syncfs. On an exception it is destroyed before staging closes the descriptor.
        std::optional<EarlyWriteback> writeback(std::in_place, staging.fd());
        std::unordered_set<std::string> seen;
        for (const auto& entry : entries) {
            observer.fileStarted(entry.size);
            result.bytes += extractEntry(za.get(), entry, staging, buffer, observer);
            // A name that comes twice is listed once, at its first place. Its file holds the later
            // entry's data, and result.bytes counts both entries.
            if (seen.insert(entry.name).second)
                result.files.push_back(entry.name);
            observer.message(0, "Unzipped " + entry.name);
        }
        observer.batchEnded();
        writeback.reset();
        moveIntoTarget(staging, targetDir, result.files);
    } catch (...) {
        // staging has already been destroyed here, and rmdir removes only an empty folder, so a
        // target made by this call goes away unless files were already moved into it.
        if (createdTarget)
            ::rmdir(targetDir.c_str());
        throw;
    }
    observer.directoryUpdated();
    return result;
}

} // namespace veltrop

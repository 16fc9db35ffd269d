/*
 * Removes what interrupted writes left behind. removeStaleEntries scans one folder with readdir
 * and matches each name against two patterns: the atomic-write temporary and the update staging
 * folder. It skips anything modified at or after the cutoff, unlinks a matching regular file and
 * empties and removes a matching staging directory. removeStaleTemporaries runs that scan over
 * each folder the program writes to, then checks the engine archive. The default cutoff is
 * kLoaded, so the running process's own in-flight temporaries survive.
 */
#include "core/base/stale_files.h"

#include "core/base/app_dir.h"
#include "core/base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrop {

namespace {

// The six characters mkstemp and mkdtemp put in place of "XXXXXX".
bool isTemplateSuffix(std::string_view text) {
    // The suffix must be exactly six ASCII letters or digits: "aB3xY9" passes, "aB3x-9" fails.
    if (text.size() != 6)
        return false;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// Depth-first: empties the directory through its descriptor, then removes it from its parent.
// O_NOFOLLOW makes a link's open fail, so only the final directory removal is tried, and its
// failure is ignored.
void removeTree(int parentFd, const char* name) {
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* d = ::fdopendir(fd)) {
            while (const dirent* e = ::readdir(d)) {
                const std::string_view entry(e->d_name);
                if (entry == "." || entry == "..")
                    continue;
                struct stat st {};
                if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                if (S_ISDIR(st.st_mode))
                    removeTree(fd, e->d_name);
                else
                    ::unlinkat(fd, e->d_name, 0);
            }
            ::closedir(d); // closes fd
        } else {
            ::close(fd);
        }
    }
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

// Set while static objects are initialized at program load, which is what processStartTime
// reports.
const FileTime kLoaded = std::chrono::system_clock::now();

// Joins the seconds and nanoseconds of the modification time into one system_clock duration, so it
// compares with the cutoff.
FileTime modified(const struct stat& st) {
    return FileTime(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

} // namespace

bool isAtomicWriteTemporary(std::string_view name, std::string_view fileName) {
    // "." + file + "." + six template characters, the file's name not empty.
    if (name.size() < 9 || name.front() != '.' || name[name.size() - 7] != '.' ||
        !isTemplateSuffix(name.substr(name.size() - 6)))
        return false;
    // For ".Veltrop.ini.a1B2c3" (19 characters) the dot sits at index 12 and the file part is
    // substr(1, 11) = "Veltrop.ini". Nine is the minimum: dot, one character, dot, six.
    const std::string_view file = name.substr(1, name.size() - 8);
    return fileName.empty() ? !file.empty() : file == fileName;
}

bool isUpdateStagingFolder(std::string_view name) {
    return name.size() == kUpdateStagingPrefix.size() + 6 &&
           name.starts_with(kUpdateStagingPrefix) &&
           isTemplateSuffix(name.substr(kUpdateStagingPrefix.size()));
}

bool isWorkingEntryName(std::string_view name) {
    return name.starts_with(kUpdateStagingPrefix) || isAtomicWriteTemporary(name);
}

FileTime processStartTime() {
    return kLoaded;
}

std::size_t removeStaleEntries(const std::string& folder, std::string_view fileName,
                               bool stagingFolders, FileTime olderThan) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return 0;
    }
    std::size_t removed = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        const bool temporary = isAtomicWriteTemporary(name, fileName);
        const bool staging = stagingFolders && isUpdateStagingFolder(name);
        if (!temporary && !staging)
            continue;
        struct stat st {};
        // Entries modified at or after olderThan may belong to a write still running, so they
        // stay.
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || modified(st) >= olderThan)
            continue;
        // A temporary's name on a directory or link, or a staging name on a plain file, is left as
        // it is.
        if (temporary && S_ISREG(st.st_mode)) {
            if (::unlinkat(fd, e->d_name, 0) == 0)
                ++removed;
        } else if (staging && S_ISDIR(st.st_mode)) {
            removeTree(fd, e->d_name);
            ++removed;
        }
    }
    ::closedir(d);
    return removed;
}

std::size_t removeStaleTemporaries(const AppDir& dir, const std::string& settingsPath,
                                   FileTime olderThan) {
    std::size_t removed = 0;
    // The empty folder name stands for the application folder itself; staging folders are looked
    // for only in data.
    for (const auto folder : {std::string_view(), layout::kSitesDir, layout::kReportsDir})
        removed += removeStaleEntries(dir.path(folder), {}, false, olderThan);
    removed += removeStaleEntries(dir.path(layout::kDataDir), {}, true, olderThan);
    if (!settingsPath.empty()) {
        const auto slash = settingsPath.find_last_of('/');
        // With no slash, the settings file lies in the current folder. A leading-slash path such
        // as "/x.ini" yields an empty folder, which is then scanned as "/".
        const std::string folder = slash == std::string::npos ? "." : settingsPath.substr(0, slash);
        const std::string file =
            slash == std::string::npos ? settingsPath : settingsPath.substr(slash + 1);
        removed += removeStaleEntries(folder.empty() ? "/" : folder, file, false, olderThan);
    }
    if (removeStaleArchive(dir, olderThan))
        ++removed;
    return removed;
}

bool removeStaleArchive(const AppDir& dir, FileTime olderThan) {
    const std::string archive = dir.path(layout::kArchive);
    struct stat st {};
    // lstat keeps a link named like the archive from counting as the archive.
    if (::lstat(archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || modified(st) >= olderThan)
        return false;
    return ::unlink(archive.c_str()) == 0;
}

} // namespace veltrop

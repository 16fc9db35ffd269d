#include "core/app/window_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace veltrop {

namespace {

// The lock file opened for the lock; -1 when it can be neither created nor opened. Not
// inherited by the programs the window starts (the browser), which would keep the lock
// after the window has gone.
int openLockFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 && errno != ENOENT)
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); // a folder that is not writable
    return fd;
}

} // namespace

std::unique_ptr<WindowLock> WindowLock::acquire(const AppDir& dir) {
    auto lock = std::make_unique<WindowLock>(openLockFile(dir.path(layout::kWindowLock)));
    if (!lock->held())
        return lock;
    int result = 0;
    do {
        result = ::flock(lock->fd_.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return lock;
    if (errno == EWOULDBLOCK)
        return nullptr;
    // A file system without locks: the window opens unguarded.
    return std::make_unique<WindowLock>(-1);
}

std::string windowAlreadyOpenMessage(const AppDir& dir) {
    std::string folder = dir.root();
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return "Veltrop is already open on the folder " + folder +
           ". Only one window may use an application folder at a time: switch to that window, "
           "or close it before opening another one.";
}

} // namespace veltrop

// One window per application folder. The window holds an exclusive advisory lock (flock)
// on the file veltrop.lock in the folder for as long as it runs. The kernel drops the lock
// with the last descriptor of the process, so a window that was killed leaves nothing that
// blocks the next one: the next window simply takes the lock. The command line never takes
// it and works beside a window.
//
// flock rather than a lock file holding a process id: there is no stale state to recognise
// (a recycled process id, a folder shared between machines), and rather than fcntl record
// locks, which a process loses as soon as it closes any descriptor of the file.
#pragma once

#include "core/base/app_dir.h"
#include "core/base/files.h"

#include <memory>
#include <string>

namespace veltrop {

class WindowLock {
public:
    // Takes the lock of dir. Null when another window holds it. A folder where the lock
    // file can be neither created nor opened (missing, or not writable and never locked
    // before) gives a lock that holds nothing: the window opens and start-up reports what
    // it finds there.
    static std::unique_ptr<WindowLock> acquire(const AppDir& dir);

    explicit WindowLock(int fd) : fd_(fd) {}

    // Whether the lock is held (false only for a folder where it could not be taken).
    bool held() const { return fd_.get() >= 0; }

private:
    UniqueFd fd_;
};

// The message of a second window on the folder: names the folder.
std::string windowAlreadyOpenMessage(const AppDir& dir);

} // namespace veltrop

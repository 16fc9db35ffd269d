/*
 * Schedules jobs through systemd user units or the user's crontab, running systemctl and crontab
 * as child processes through runProgram, which feeds a child's input, collects its output and
 * returns its exit code. addJob installs the job with its backend and then saves its record,
 * undoing the install if saving throws. removeJob loads the record, undoes the install while
 * collecting notes on failed steps, then deletes the record. Crontab edits read, change and write
 * under one lock. runJobNow forks the job itself with its output appended to its log.
 */
#include "core/schedule/scheduler.h"

#include "core/base/files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veltrop {

namespace {

// The pointers point into the strings' own buffers, so words must outlive the result and must not
// be changed; the final null pointer ends the list, as execvp and execv need. Example:
// {"crontab","-l"} gives three entries, the last one null.
std::vector<char*> argvOf(std::vector<std::string>& words) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

// SIGPIPE held back from this thread while it feeds a child: a child that ends without
// reading all its input makes the write fail (EPIPE) instead of ending the program. A
// SIGPIPE the writes raised is taken before the signal is let through again.
class SigpipeHeld {
public:
    // Reads the pending set before blocking, so the destructor knows whether a SIGPIPE was already
    // waiting that these writes did not raise.
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~SigpipeHeld() {
        // With a zero timeout sigtimedwait takes each pending SIGPIPE without waiting, so none is
        // delivered when the old mask returns; a SIGPIPE pending before construction is left
        // alone.
        if (!pendingBefore_) {
            const timespec none{0, 0};
            while (::sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    // Not copyable: each copy would restore the mask and drain the signal again.
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool pendingBefore_ = false;
};

// One number from a waitpid status: the exit status, or 128 plus the signal (signal 9 gives 137),
// or -1 for any other status.
int exitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

int waitFor(pid_t pid) {
    int status = 0;
    // Retries only when a signal interrupts waitpid; any other failure gives -1 and no status.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return exitCodeOf(status);
}

// The first line of a command's complaint, for a message.
std::string firstLine(const std::string& text) {
    // With no newline find gives npos and substr keeps the whole text; an empty first line, as for
    // an empty stderr, becomes "no message".
    const std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? "no message" : line;
}

// Joins with single blanks: {"systemctl","--user","daemon-reload"} gives "systemctl --user
// daemon-reload".
std::string commandText(const std::vector<std::string>& argv) {
    std::string text;
    for (const auto& a : argv)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

// Runs a scheduler command; ScheduleError with its message when it fails.
std::string runOrThrow(const std::vector<std::string>& argv,
                       const std::optional<std::string>& input = std::nullopt) {
    const ProgramResult result = runProgram(argv, input);
    // Any nonzero code throws, including 127 for a program that could not start and 128 plus a
    // signal; stdout is returned only on success.
    if (result.exitCode != 0)
        throw ScheduleError(commandText(argv) + " failed (exit code " +
                            std::to_string(result.exitCode) + "): " + firstLine(result.err));
    return result.out;
}

std::vector<std::string> systemctl(std::initializer_list<std::string> words) {
    std::vector<std::string> argv = {"systemctl", "--user"};
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
}

// The user's crontab; empty when the user has none.
std::string readCrontab() {
    const ProgramResult result = runProgram({"crontab", "-l"});
    if (result.exitCode == 0)
        return result.out;
    // Only exit code 1 with nothing printed and "no crontab" in stderr counts as a user without a
    // crontab; every other failure throws.
    if (result.exitCode == 1 && result.out.empty() &&
        result.err.find("no crontab") != std::string::npos)
        return {};
    throw ScheduleError("crontab -l failed (exit code " + std::to_string(result.exitCode) +
                        "): " + firstLine(result.err));
}

void writeCrontab(const std::string& text) {
    runOrThrow({"crontab", "-"}, text);
}

std::string unitPath(const std::string& unit) {
    return userUnitDir() + "/" + unit;
}

void removeUnits(std::string_view name) {
    removeFileIfExists(unitPath(timerUnitName(name)));
    removeFileIfExists(unitPath(serviceUnitName(name)));
}

void addSystemdJob(const ScheduledJob& job) {
    // If either unit file exists the name is taken, perhaps by a job of another folder, because
    // every folder shares the one unit directory.
    for (const auto& unit : {serviceUnitName(job.name), timerUnitName(job.name)})
        if (std::filesystem::exists(unitPath(unit)))
            throw ScheduleError("A job named " + job.name + " is already scheduled (" +
                                unitPath(unit) +
                                "); remove it from its application folder first, or choose "
                                "another name.");
    std::error_code error;
    // The error_code form does not throw, and a directory that already exists is not an error.
    std::filesystem::create_directories(userUnitDir(), error);
    if (error)
        throw IoError(userUnitDir(), error.value());
    // Order matters: both files must exist before daemon-reload, and the reload must come before
    // enable, so systemd knows the new units when the timer is enabled and started.
    try {
        writeFileAtomic(unitPath(serviceUnitName(job.name)), serviceUnitText(job));
        writeFileAtomic(unitPath(timerUnitName(job.name)), timerUnitText(job));
        runOrThrow(systemctl({"daemon-reload"}));
        runOrThrow(systemctl({"enable", "--now", timerUnitName(job.name)}));
    } catch (...) {
        runProgram(systemctl({"disable", "--now", timerUnitName(job.name)}));
        removeUnits(job.name);
        runProgram(systemctl({"daemon-reload"}));
        throw;
    }
}

// The crontab is the user's, shared by every application folder and every program that
// schedules: its read, change and write run under a lock on the user's home folder, so two
// jobs added or removed at the same moment both keep their change. Without a home folder
// nothing is locked.
std::unique_ptr<StoreLock> lockUsersCrontab() {
    const char* home = std::getenv("HOME");
    // HOME must be absolute; if it is unset or relative the result is null and the crontab is
    // edited without a lock.
    if (home == nullptr || *home != '/')
        return nullptr;
    return std::make_unique<StoreLock>(std::string(home) + "/crontab");
}

void addCronJob(const ScheduledJob& job) {
    // Held until the function returns, covering both the duplicate check and the write.
    const auto lock = lockUsersCrontab();
    const std::string crontab = readCrontab();
    if (crontabHasJob(crontab, job.name))
        throw ScheduleError("A job named " + job.name +
                            " is already in the crontab (crontab -l); remove it from its "
                            "application folder first, or choose another name.");
    writeCrontab(crontabWithJob(crontab, job));
}

// systemctl failures do not throw here: each failed step becomes a note and the later steps still
// run, so the unit files are deleted even when the manager does not answer.
void removeSystemdJob(const ScheduledJob& job, std::vector<std::string>& notes) {
    const ProgramResult disabled =
        runProgram(systemctl({"disable", "--now", timerUnitName(job.name)}));
    if (disabled.exitCode != 0)
        notes.push_back("systemctl --user disable --now " + timerUnitName(job.name) +
                        " failed: " + firstLine(disabled.err));
    bool any = false;
    for (const auto& unit : {timerUnitName(job.name), serviceUnitName(job.name)}) {
        // Existence is tested before each delete; the note is added only when neither file was
        // there.
        any = any || std::filesystem::exists(unitPath(unit));
        removeFileIfExists(unitPath(unit));
    }
    if (!any)
        notes.push_back("The units of " + job.name + " were not in " + userUnitDir() + ".");
    const ProgramResult reloaded = runProgram(systemctl({"daemon-reload"}));
    if (reloaded.exitCode != 0)
        notes.push_back("systemctl --user daemon-reload failed: " + firstLine(reloaded.err));
}

void removeCronJob(const ScheduledJob& job, std::vector<std::string>& notes) {
    const auto lock = lockUsersCrontab();
    const std::string crontab = readCrontab();
    bool removed = false;
    const std::string rest = crontabWithoutJob(crontab, job.name, &removed);
    // The crontab is written back only when a line of the job was found; otherwise it stays
    // untouched and a note is returned.
    if (!removed) {
        notes.push_back("The crontab held no line of " + job.name + ".");
        return;
    }
    writeCrontab(rest);
}

} // namespace

ProgramResult runProgram(const std::vector<std::string>& argv,
                         const std::optional<std::string>& input) {
    // Three pipes for the child's stdin (used only when input is given), stdout and stderr; after
    // the fork the parent keeps the write end of the first and the read ends of the other two.
    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int* pair : {inPipe, outPipe, errPipe})
            for (int i : {0, 1})
                if (pair[i] >= 0)
                    ::close(pair[i]);
    };
    // O_CLOEXEC closes the original pipe descriptors at exec, while the dup2 copies on 0, 1 and 2
    // stay open, so the child holds no stray pipe end that would keep an output open.
    if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 ||
        ::pipe2(errPipe, O_CLOEXEC) != 0) {
        closeAll();
        throw ScheduleError("Cannot start " + commandText(argv) + ": no pipe");
    }
    // A mutable copy, because argvOf hands out non-const char pointers into it.
    std::vector<std::string> words = argv;
    std::vector<char*> args = argvOf(words);
    // Made before the fork: the child of a program with threads only calls what is safe.
    const std::string cannotRun = "cannot run " + argv[0] + " (not found, or not allowed)\n";
    const pid_t pid = ::fork();
    if (pid < 0) {
        closeAll();
        throw ScheduleError("Cannot start " + commandText(argv) + ": fork failed");
    }
    // The child only duplicates descriptors, execs, writes and calls _exit, which skips the
    // parent's atexit handlers and stream flushes.
    if (pid == 0) {
        if (input) {
            ::dup2(inPipe[0], STDIN_FILENO);
        } else {
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, STDIN_FILENO);
        }
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::execvp(args[0], args.data());
        // Reached only when exec fails: the message goes into the stderr pipe and 127 becomes the
        // exit code.
        writeAll(STDERR_FILENO, cannotRun);
        ::_exit(127);
    }
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // Feed the input and drain both outputs together, so no side waits on a full pipe.
    const std::string toWrite = input.value_or(std::string());
    // Counts the bytes of toWrite the pipe has taken so far.
    std::size_t written = 0;
    int inFd = inPipe[1];
    // Written as far as the pipe takes, so that the outputs are read in between.
    ::fcntl(inFd, F_SETFL, ::fcntl(inFd, F_GETFL) | O_NONBLOCK);
    // With no bytes to send the write end is closed at once, so a child reading the pipe sees end
    // of file.
    if (toWrite.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    ProgramResult result;
    int outFd = outPipe[0];
    int errFd = errPipe[0];
    // Active for the whole loop, so it covers every write to the child.
    const SigpipeHeld held;
    // Each stream closes when it is done (input written or refused, an output at end of file or
    // failed), and the loop ends when all three are closed.
    while (outFd >= 0 || errFd >= 0 || inFd >= 0) {
        // poll ignores negative descriptors, so closed streams can stay in the array.
        pollfd fds[3] = {{inFd, POLLOUT, 0}, {outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (inFd >= 0 && fds[0].revents != 0) {
            const ssize_t n = ::write(inFd, toWrite.data() + written, toWrite.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            // A write error other than an interrupt or a full pipe, such as EPIPE from a child
            // that stopped reading, counts all input as sent so it is not retried.
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                written = toWrite.size();
            if (written == toWrite.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
        for (int i : {1, 2}) {
            int& fd = i == 1 ? outFd : errFd;
            if (fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            // A hang-up also sets revents, so a closed output is read once more, and the zero
            // return then closes it.
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 1 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    // Waited for only after the loop, so the child is never blocked on a full output pipe while
    // the parent waits.
    result.exitCode = waitFor(pid);
    return result;
}

std::string userUnitDir() {
    // XDG_CONFIG_HOME is used only when it is an absolute path.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
        return std::string(config) + "/systemd/user";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/systemd/user";
}

JobBackend detectBackend() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A systemd directory under a nonempty XDG_RUNTIME_DIR is taken to mean the user's manager
    // runs.
    if (runtime != nullptr && *runtime != '\0' && dirExists(std::string(runtime) + "/systemd"))
        return JobBackend::Systemd;
    return JobBackend::Cron;
}

void addJob(const ScheduledJob& job) {
    checkJob(job);
    if (fileExists(jobFilePath(job.folder, job.name)))
        throw ScheduleError("The folder already has a job named " + job.name +
                            "; remove it first (veltrop-cli schedule remove " + job.name + ").");
    ensureDir(jobsDir(job.folder));
    // The scheduler entry comes first and the record second; if saving the record throws, the
    // entry is removed again and the notes of that removal are dropped.
    if (job.backend == JobBackend::Systemd)
        addSystemdJob(job);
    else
        addCronJob(job);
    try {
        saveJobRecord(job);
    } catch (...) {
        std::vector<std::string> ignored;
        if (job.backend == JobBackend::Systemd)
            removeSystemdJob(job, ignored);
        else
            removeCronJob(job, ignored);
        throw;
    }
}

std::vector<std::string> removeJob(const std::string& folder, std::string_view name) {
    // The backend comes from the saved record, not from detectBackend, so the job leaves the
    // scheduler it was added to.
    const ScheduledJob job = loadJobRecord(folder, name);
    std::vector<std::string> notes;
    if (job.backend == JobBackend::Systemd)
        removeSystemdJob(job, notes);
    else
        removeCronJob(job, notes);
    // The record goes even when the scheduler steps gave only notes.
    removeFileIfExists(jobFilePath(folder, name));
    return notes;
}

std::string nextRun(const ScheduledJob& job) {
    if (job.backend == JobBackend::Cron)
        return "cron decides";
    const ProgramResult result = runProgram(
        systemctl({"show", timerUnitName(job.name), "-p", "NextElapseUSecRealtime", "--value"}));
    if (result.exitCode != 0)
        return "unknown (systemctl: " + firstLine(result.err) + ")";
    // Only the first line of the output is kept; an empty value or "n/a" means the timer has no
    // next run.
    std::string when = result.out.substr(0, result.out.find('\n'));
    if (when.empty() || when == "n/a")
        return "none planned (is the timer enabled? systemctl --user status " +
               timerUnitName(job.name) + ")";
    return when;
}

int runJobNow(const ScheduledJob& job) {
    checkJob(job);
    ensureDir(jobsDir(job.folder));
    const std::string log = jobLogPath(job.folder, job.name);
    std::vector<std::string> words = jobCommand(job);
    std::vector<char*> args = argvOf(words);
    const std::string cannotRun = "cannot run " + job.program + " (not found, or not allowed)\n";
    const pid_t pid = ::fork();
    if (pid < 0)
        throw ScheduleError("Cannot run the job " + job.name + ": fork failed");
    if (pid == 0) {
        // No terminal to ask on and nothing to read, as under the scheduler.
        ::setsid();
        const int null = ::open("/dev/null", O_RDONLY);
        const int out = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        // If /dev/null or the log cannot be opened, or the folder cannot be entered, the child
        // ends with 127 before exec and writes nothing to the log.
        if (null < 0 || out < 0 || ::chdir(job.folder.c_str()) != 0)
            ::_exit(127);
        ::dup2(null, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execv(args[0], args.data());
        // Reached only when execv fails; execv does not search PATH, and by now stderr is the log,
        // so the message lands there.
        writeAll(STDERR_FILENO, cannotRun);
        ::_exit(127);
    }
    // Blocks until the job ends; the code follows exitCodeOf.
    return waitFor(pid);
}

} // namespace veltrop

/*
 * Runs the command-line program in a forked child with stdout and stderr sent to files in a
 * temporary directory and its config home and working directory set. In a plain build the child's
 * address space is also capped. The parent polls the child every 20 ms until it exits or the
 * deadline passes, and kills it at the deadline. It then gathers the time taken, the peak resident
 * size, the exit code and both outputs.
 */
#include "tests/support/bounded_cli.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace veltrop::test {

BoundedCliResult runCliBounded(const std::vector<std::string>& args, const std::string& configHome,
                               const std::string& workingDir, double maxSeconds, long maxMemoryMb) {
    const TempDir outputs("veltrop-bounded-");
    const std::string outPath = outputs.file("out");
    const std::string errPath = outputs.file("err");
    // execv needs char* pointers, so the arguments are copied into strings it can point into;
    // these must live until execv.
    std::vector<std::string> copies = args;
    std::string program = VELTROP_CLI_PATH;
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    // Only the child runs this block. A failed chdir ends it with 126 and a failed execv with 127.
    // _exit skips destructors and atexit handlers inherited from the parent.
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        if (kSanitizerMemoryFactor == 1) {
            // Megabytes become bytes by a 20-bit shift: 512 MB gives 536870912 bytes. The soft and
            // hard limits are set alike.
            const rlim_t bytes = static_cast<rlim_t>(maxMemoryMb) << 20;
            const struct rlimit memory { bytes, bytes };
            ::setrlimit(RLIMIT_AS, &memory);
        }
        if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0)
            ::_exit(126);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    BoundedCliResult result;
    int status = 0;
    struct rusage usage {};
    const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(maxSeconds));
    // Under WNOHANG, wait4 returns 0 while the child still runs; status and usage are filled only
    // once it is reaped.
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            result.killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakMemoryKb = usage.ru_maxrss;
    // A child ended by a signal reports 128 plus the signal number, so the SIGKILL sent at the
    // deadline gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readBytes(outPath);
    result.err = readBytes(errPath);
    return result;
}

} // namespace veltrop::test

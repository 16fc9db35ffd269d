/*
 * Starts a peer program as a child whose standard output goes into a pipe, then waits up to ten
 * seconds for the first line the child prints. If no line arrives, the constructor kills and reaps
 * the child and throws. Otherwise the destructor sends SIGTERM and reaps it.
 */
#include "tests/peers/child_process.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace veltrop::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program. The copy that dup2 makes on
    // stdout has no close-on-exec flag, so it survives the exec.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    pid_ = pid;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool ended = false;
    // Polling in 50 ms steps keeps the ten-second limit checked even while the child prints
    // nothing. End of file (the child exited or closed stdout) or a newline ends the read.
    while (!ended && std::chrono::steady_clock::now() < until) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char c = 0;
        const ssize_t n = ::read(pipeFds[0], &c, 1);
        if (n <= 0 || c == '\n')
            ended = true;
        else
            firstLine_ += c;
    }
    ::close(pipeFds[0]);
    // A child that prints only an empty line counts as not started.
    if (firstLine_.empty()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        throw std::runtime_error("peer " + argv[0] + " did not start");
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

} // namespace veltrop::test

// A peer run as a child process (a Python server, ...) that prints one line when it is
// ready, typically the port it listens on. Terminated and reaped with the object.
#pragma once

#include <string>
#include <vector>

namespace veltrop::test {

class ChildProcess {
public:
    // Starts argv[0] (looked up in PATH) and waits up to 10 s for its first line of output.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    const std::string& firstLine() const { return firstLine_; }
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    std::string firstLine_;
};

} // namespace veltrop::test

/*
 * Implements the shared test helpers: file reads and writes that throw on failure, a recording
 * platform fake, and the runner that starts veltrop-cli in a child process. runCli forks and sends
 * the child's output and errors to two files in a scratch folder. The child then adjusts its own
 * environment and folder and execs the program. The parent waits, then reads both files and the
 * child's resource use. runCliIn puts the application-folder options in front of the arguments,
 * and pipeHolding makes a descriptor to pass as stdinFd.
 */
#include "tests/support/test_support.h"

#include "core/base/files.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace veltrop::test {

void makeDirs(const std::string& path) {
    fs::create_directories(path);
}

void writeBytes(const std::string& path, const std::string& bytes) {
    const fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    // trunc drops any earlier content, so each call leaves exactly the given bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out << bytes;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    return fs::exists(path);
}

std::string sourceDir() {
    return VELTROP_SOURCE_DIR;
}

void copyBundledData(const std::string& appDir) {
    fs::create_directories(appDir + "/data");
    // overwrite_existing lets a later call refresh a folder that was copied before.
    fs::copy(sourceDir() + "/data", appDir + "/data",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void FakePlatform::showMessage(const std::string& text, const std::string& title) {
    messages.push_back(text);
    titles.push_back(title);
}

std::optional<std::string> FakePlatform::chooseSaveFile(const SaveFileChoice& choice) {
    saveChoices.push_back(choice);
    // Answers are used in order, one per dialog. Once the queue is empty every further dialog
    // counts as cancelled, though its choice is still recorded.
    if (saveAnswers.empty())
        return std::nullopt;
    auto answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

std::optional<std::string> FakePlatform::chooseOpenFile(const OpenFileChoice& choice) {
    openChoices.push_back(choice);
    if (openAnswers.empty())
        return std::nullopt;
    auto answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

void FakePlatform::playSound(const std::string& path) {
    sounds.push_back(path);
}

bool FakePlatform::openUrl(const std::string& url) {
    openedUrls.push_back(url);
    return openUrlSucceeds;
}

CliResult runCli(const std::vector<std::string>& args, const std::string& configHome,
                 const std::string& workingDir, int stdinFd,
                 const std::vector<std::pair<std::string, std::string>>& env) {
    // The scratch folder lives until this function returns, after both output files have been
    // read.
    TempDir scratch;
    const std::string outPath = scratch.file("out");
    const std::string errPath = scratch.file("err");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // Only the child runs this branch, so its changes to descriptors, environment and folder leave
    // the test process as it was.
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (stdinFd >= 0)
            ::dup2(stdinFd, 0);
        if (!configHome.empty())
            ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
        if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0)
            ::_exit(126);
        std::vector<char*> argv;
        std::string program = VELTROP_CLI_PATH;
        argv.push_back(program.data());
        // execv takes pointers to mutable characters, so the arguments are copied into strings the
        // child owns.
        std::vector<std::string> copies = args;
        for (auto& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    CliResult result;
    result.peakMemoryKb = usage.ru_maxrss;
    // A child ended by a signal reports 128 plus the signal number, the way shells do: SIGKILL (9)
    // gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readBytes(outPath);
    result.err = readBytes(errPath);
    return result;
}

int pipeHolding(const std::string& text) {
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    // The whole text is written before the read end is handed out, so it has to fit in the pipe's
    // buffer. Closing the write end lets the reader see end of file after the text.
    const bool whole = writeAll(fds[1], text);
    ::close(fds[1]);
    if (!whole)
        throw std::runtime_error("cannot fill the pipe");
    return fds[0];
}

long peakMemoryKb() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

CliResult runCliIn(const TempDir& app, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--appdir", app.path(), "--settings", app.file("settings.ini")};
    all.insert(all.end(), args.begin(), args.end());
    return runCli(all);
}

} // namespace veltrop::test

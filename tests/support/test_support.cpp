#include "tests/support/test_support.h"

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

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "veltrop-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make read-only folders left by a test removable again.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& relative) const {
    return path_ + "/" + relative;
}

void makeDirs(const std::string& path) {
    fs::create_directories(path);
}

void writeBytes(const std::string& path, const std::string& bytes) {
    const fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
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
    fs::copy(sourceDir() + "/data", appDir + "/data",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

SiteRecord filledSite() {
    SiteRecord s;
    s.scheme = "http://";
    s.pageAddress = "www.site.example/";
    s.recomputeFullUrl();
    s.title = "Tom & Jerry";
    s.description = "Cartoons for all\nsince 1940";
    s.category = "Travel => Agents";
    s.keys[0] = "cat";
    s.keys[1] = "mouse";
    s.name = "Ann Lee";
    s.email = "ann@site.example";
    s.company = "ACME";
    s.address = "1 Main St";
    s.city = "Springfield";
    s.state = "OR";
    s.zip = "97477";
    s.country = "USA";
    s.phone = "555-0100";
    s.fax = "555-0101";
    return s;
}

std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

void FakePlatform::showMessage(const std::string& text, const std::string& title) {
    messages.push_back(text);
    titles.push_back(title);
}

std::optional<std::string> FakePlatform::chooseSaveFile(const SaveFileChoice& choice) {
    saveChoices.push_back(choice);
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
                 const std::string& workingDir) {
    TempDir scratch;
    const std::string outPath = scratch.file("out");
    const std::string errPath = scratch.file("err");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (!configHome.empty())
            ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0)
            ::_exit(126);
        std::vector<char*> argv;
        std::string program = VELTROP_CLI_PATH;
        argv.push_back(program.data());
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
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readBytes(outPath);
    result.err = readBytes(errPath);
    return result;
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

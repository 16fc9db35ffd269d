// A full disk: the application folder lies on a small file system of its own (a tmpfs the
// test mounts, so it needs root), filled to the last block before each command. Every
// command that writes must fail with a message naming the system's reason, leave every
// file of the folder as it was, and leave no temporary behind.
#include "core/base/stale_files.h"

#include "tests/peers/engine_simulator.h"
#include "tests/support/test_support.h"
#include "tests/update/zip_builder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/mount.h>
#include <unistd.h>

namespace veltrop {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>; // path below the folder -> bytes

constexpr const char* kNoSpace = "No space left on device";

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (::mount("tmpfs", disk.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
        mounted = true;
        test::copyBundledData(app());
        test::makeDirs(app() + "/sites");
        // Every kind of file the commands below write, with contents of their own.
        engine("Good", "/ok");
        engine("Bad", "/status/404/Not%20Found");
        serve(test::zipBytes({{"Good.vlx", test::noise(300000)}, {"sites.vlx", "Good\r\n"}}));
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {"site", "set", "FORWARD=http://", "URL=acme.example/", "TITLE=Acme"},
                 {"profile", "save", "Acme"},
                 {"site", "set", "URL=bolt.example/", "TITLE=Bolt"},
                 {"profile", "save", "Bolt"},
                 {"batch", "save", "Sites", "--site", "http://acme.example/"},
                 {"engines", "save", "Mine", "--engine", "Good"},
                 {"settings", "set", "OrvikName=Owner", "UpdateURL=" + server.url("/vleng.zip")},
                 {"page", "--out", app() + "/page.htm", "--url", "http://acme.example/"},
                 {"errorlog", "clear"},
                 {"submit", "--engine", "Bad", "--engine", "Good", "--text",
                  app() + "/report.txt"}}) {
            const auto r = run(args);
            ASSERT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
        }
        std::string log = test::readBytes(app() + "/error.log");
        ASSERT_NE(log.find("404 Not Found"), std::string::npos);
        // The log ends where a block of the file system ends, so that an entry appended to
        // it needs a new block.
        log += std::string(4096 - log.size() % 4096, '-');
        log.replace(log.size() - 2, 2, "\r\n");
        test::writeBytes(app() + "/error.log", log);
    }
    void TearDown() override {
        if (mounted)
            ::umount2(disk.path().c_str(), MNT_DETACH);
    }

    std::string app() const { return disk.file("app"); }
    // The engine data archive the update downloads.
    void serve(const std::string& archive) {
        server.setRawAnswer(
            "/vleng.zip",
            test::EngineSimulator::rawResponse(
                "200 OK", {{"Content-Length", std::to_string(archive.size())}}, archive));
    }
    void engine(const std::string& name, const std::string& path) {
        test::writeBytes(app() + "/data/" + name + ".vlx",
                         test::crlf({"[SITE]", "ACTION=" + server.url(path), "METHOD=POST",
                                     "URL=http://home.example/", "[Fields]", "URL=u"}));
    }
    // In the application folder, which is also the current directory (error.log lies there).
    test::CliResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--appdir", app(), "--settings", app() + "/settings.ini"});
        return test::runCli(args, {}, app());
    }
    // Takes every free block of the file system.
    void fill() {
        const std::string path = disk.file("filler" + std::to_string(fillers++));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        const int error = errno;
        ::close(fd);
        ASSERT_EQ(error, ENOSPC);
        // Partial blocks may still take a few bytes: take them too.
        const int more = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        while (::write(more, "f", 1) > 0) {
        }
        ::close(more);
    }
    Files filesOfApp() const {
        Files files;
        for (const auto& entry : fs::recursive_directory_iterator(app()))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), app()).string()] =
                    test::readBytes(entry.path().string());
        return files;
    }

    test::TempDir disk;
    bool mounted = false;
    int fillers = 0;
    test::EngineSimulator server;
};

TEST_F(FullDisk, EveryWriteFailsWithItsReasonAndKeepsTheOldFiles) {
    struct Case {
        std::vector<std::string> args;
        std::string message;   // printed on standard error
        std::string archive{}; // when not empty: the update downloads this one from now on
    };
    const std::vector<Case> cases = {
        {{"profile", "save", "Cog"}, "/sites/vlxprofiles.vlx: No space left on device"},
        {{"profile", "delete", "Acme"}, kNoSpace},
        {{"site", "set", "URL=cog.example/"}, "/sites/last.vlx: No space left on device"},
        {{"batch", "save", "Sites", "--site", "http://cog.example/"},
         "/sites/Sites.vlb: No space left on device"},
        {{"batch", "save", "More", "--site", "http://cog.example/"},
         "/sites/More.vlb: No space left on device"},
        {{"engines", "save", "Mine", "--engine", "Bad"},
         "/sites/Mine.vlx: No space left on device"},
        {{"settings", "set", "OrvikName=Someone else"}, "/settings.ini: No space left on device"},
        {{"page", "--out", app() + "/page.htm", "--url", "http://cog.example/"},
         "/page.htm: No space left on device"},
        {{"errorlog", "clear"}, "error.log: No space left on device"},
        {{"submit", "--engine", "Bad"}, "error.log: No space left on device"},
        {{"submit", "--engine", "Good", "--text", app() + "/report.txt"},
         "/report.txt: No space left on device"},
        {{"update"}, "/vleng.zip: No space left on device"},
        // Small enough to wait in the write buffer until the file is closed.
        {{"update"},
         "/vleng.zip: No space left on device",
         test::zipBytes({{"Good.vlx", "[SITE]\r\n"}, {"sites.vlx", "Good\r\n"}})},
    };
    const Files before = filesOfApp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        if (!c.archive.empty())
            serve(c.archive);
        fill();
        const auto r = run(c.args);
        EXPECT_NE(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        const Files now = filesOfApp();
        for (const auto& [name, bytes] : before) {
            const auto it = now.find(name);
            EXPECT_TRUE(it != now.end() && it->second == bytes) << name << " changed";
        }
        for (const auto& [name, bytes] : now) {
            EXPECT_TRUE(before.count(name)) << name << " was left behind";
            EXPECT_FALSE(isAtomicWriteTemporary(fs::path(name).filename().string())) << name;
        }
    }
}

} // namespace
} // namespace veltrop

// CR LF lines: the text and file writers, and the atomic writers' handling of what is not
// a regular file.
#include "core/base/crlf_lines.h"
#include "core/base/files.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrop::test {
namespace {

TEST(CrlfLines, TextEndsEveryLineWithCrLf) {
    EXPECT_EQ(crlfText({}), "");
    EXPECT_EQ(crlfText({""}), "\r\n");
    EXPECT_EQ(crlfText({"one", "", "three"}), crlf({"one", "", "three"}));
    TextSink pieces;
    pieces.line({"a", "b", ""});
    pieces.line("c");
    EXPECT_EQ(pieces.text, "ab\r\nc\r\n");
}

TEST(CrlfLines, WrittenFileReplacesTheOldOneWhole) {
    TempDir dir;
    const std::string path = dir.file("lines.txt");
    writeBytes(path, std::string(5000, 'x'));
    writeCrlfLines(path, {"first", "second"});
    EXPECT_EQ(readBytes(path), "first\r\nsecond\r\n");
    int entries = 0; // no temporary file is left beside it
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(CrlfFile, LinesAcrossAndBeyondItsBufferArriveWhole) {
    TempDir dir;
    const std::string huge(600 * 1024, 'h'); // longer than the buffer
    CrlfFile file(dir.file("big"));
    TextSink same;
    for (int i = 0; i < 40000; ++i) {
        const std::string piece(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
        file.line({"#", piece});
        same.line({"#", piece});
        if (i == 20000) {
            file.line({huge, "|", huge});
            same.line({huge, "|", huge});
        }
    }
    file.close();
    file.close(); // a second close does nothing
    EXPECT_EQ(readBytes(dir.file("big")), same.text);
}

TEST(CrlfFile, CloseReportsAFullDisk) {
    if (!exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    CrlfFile file("/dev/full");
    file.line("a line");
    EXPECT_THROW(file.close(), IoError);
}

// Each atomic writer, given a pipe, writes into it and leaves it a pipe: renaming a file
// over it would replace it (and, run by the superuser over a device, the device).
TEST(AtomicWrite, APipeIsWrittenDirectlyNotReplaced) {
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> writers = {
        {"writeFileAtomic", [](const std::string& p) { writeFileAtomic(p, "one\r\ntwo\r\n"); }},
        {"writeFileAtomicIfChanged",
         [](const std::string& p) { writeFileAtomicIfChanged(p, "one\r\ntwo\r\n"); }},
        {"writeCrlfLines",
         [](const std::string& p) {
             writeCrlfLines(p, {"one", "two"});
         }},
        {"CrlfFile",
         [](const std::string& p) {
             CrlfFile file(p);
             file.line("one");
             file.line({"t", "wo"});
             file.close();
         }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = dir.file("pipe");
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        // A reader that is already open lets the writer open the pipe without waiting, and
        // the few bytes fit into the pipe's buffer.
        UniqueFd reader(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        ASSERT_GE(reader.get(), 0);
        write(path);
        std::string got(64, '\0');
        const ssize_t n = ::read(reader.get(), got.data(), got.size());
        got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        EXPECT_EQ(got, "one\r\ntwo\r\n");
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        int entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
            ++entries;
        EXPECT_EQ(entries, 1) << "a temporary file was left beside the pipe";
    }
}

TEST(AtomicWrite, AFolderIsRefusedAndStays) {
    TempDir dir;
    const std::string path = dir.file("folder");
    makeDirs(path);
    EXPECT_THROW(writeFileAtomic(path, "x"), IoError);
    EXPECT_THROW(writeCrlfLines(path, {"x"}), IoError);
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

} // namespace
} // namespace veltrop::test

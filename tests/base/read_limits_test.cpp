// Reading a file with a limit: a regular file is measured before it is read, anything else
// (a pipe, a device) is read no further than one byte past the limit; either way the
// refusal names the file and the limit, and the file is left as it is.
#include "core/base/files.h"
#include "core/base/ini_file.h"

#include "tests/support/bounded_case.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrop {
namespace {

constexpr std::uint64_t kLimit = 1 << 20;
// Growth of this process's peak memory allowed for one refusal: the limit and a little.
constexpr long kMemoryBoundKb = 8 * 1024;

// A sparse file of the size: costs no disk.
void sparseFile(const std::string& path, std::uint64_t size) {
    test::writeBytes(path, "");
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

struct ReadCase {
    const char* what;
    std::function<std::string(const test::TempDir&)> source; // makes the file, gives its path
    std::optional<std::uint64_t> readBytes;                  // nothing: refused
};

TEST(ReadLimits, EachKindOfFileIsReadUpToItsLimitAndRefusedPastIt) {
    std::unique_ptr<test::FifoWriter> fifo; // the pipe of the case running
    const ReadCase cases[] = {
        {"file at the limit",
         [](const test::TempDir& d) {
             test::writeBytes(d.file("f"), std::string(kLimit, 'a'));
             return d.file("f");
         },
         kLimit},
        {"file one byte over",
         [](const test::TempDir& d) {
             test::writeBytes(d.file("f"), std::string(kLimit + 1, 'a'));
             return d.file("f");
         },
         std::nullopt},
        {"empty file",
         [](const test::TempDir& d) {
             test::writeBytes(d.file("f"), "");
             return d.file("f");
         },
         0},
        {"sparse 1 GB file",
         [](const test::TempDir& d) {
             sparseFile(d.file("f"), std::uint64_t{1} << 30);
             return d.file("f");
         },
         std::nullopt},
        {"pipe ending at the limit",
         [&](const test::TempDir& d) {
             fifo = std::make_unique<test::FifoWriter>(d.file("p"), kLimit);
             return d.file("p");
         },
         kLimit},
        {"pipe one byte over",
         [&](const test::TempDir& d) {
             fifo = std::make_unique<test::FifoWriter>(d.file("p"), kLimit + 1);
             return d.file("p");
         },
         std::nullopt},
        {"endless pipe",
         [&](const test::TempDir& d) {
             fifo = std::make_unique<test::FifoWriter>(d.file("p"));
             return d.file("p");
         },
         std::nullopt},
        {"/dev/zero", [](const test::TempDir&) { return std::string("/dev/zero"); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempDir dir;
        const std::string path = c.source(dir);
        struct stat before {};
        const bool regular = ::stat(path.c_str(), &before) == 0 && S_ISREG(before.st_mode);
        test::expectBoundedCase(c.what, 30.0, kMemoryBoundKb, [&] {
            try {
                const std::string bytes = readFile(path, kLimit);
                ASSERT_TRUE(c.readBytes.has_value()) << "read " << bytes.size() << " bytes";
                EXPECT_EQ(bytes.size(), *c.readBytes);
            } catch (const FileTooLarge& e) {
                EXPECT_FALSE(c.readBytes.has_value()) << e.what();
                EXPECT_EQ(e.limit(), kLimit);
                EXPECT_EQ(std::string(e.what()).rfind(path + ": larger than the 1 MB allowed", 0),
                          0u)
                    << e.what();
            }
        });
        if (fifo) {
            // Not a byte more than the limit and one was taken from the pipe (the pipe's
            // own buffer holds at most 64 KB more of what the writer sent).
            EXPECT_LE(fifo->written(), kLimit + 1 + 65536 + 65536);
            fifo.reset();
        }
        if (regular) {
            struct stat after {};
            ASSERT_EQ(::stat(path.c_str(), &after), 0);
            EXPECT_EQ(after.st_size, before.st_size);
        }
    }
}

// Every reader of whole files goes through the same limit: a list file, an INI file (also
// one section of it), a file that may be missing.
TEST(ReadLimits, ListAndIniReadersRefuseAFilePastTheirLimit) {
    const test::TempDir dir;
    const std::string path = dir.file("big.vlx");
    sparseFile(path, std::uint64_t{1} << 30);
    const std::function<void()> readers[] = {
        [&] { readListFile(path, kLimit); },
        [&] { IniFile ini(path, IniLines::Cut, kLimit); },
        [&] { IniFile::sectionOf(path, "Section", kLimit); },
        [&] { readFileIfExists(path, kLimit); },
    };
    for (std::size_t i = 0; i < std::size(readers); ++i) {
        SCOPED_TRACE(i);
        test::expectBoundedCase("reader " + std::to_string(i), 30.0, kMemoryBoundKb, [&] {
            try {
                readers[i]();
                ADD_FAILURE() << "read";
            } catch (const FileTooLarge& e) {
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("1 MB"), std::string::npos) << e.what();
            }
        });
    }
    EXPECT_FALSE(readFileIfExists(dir.file("missing"), kLimit).has_value());
    EXPECT_EQ(readListFile(dir.file("missing"), kLimit), std::vector<std::string>{});
}

TEST(ReadLimits, SizesInMessagesUseTheLargestWholeUnit) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {50 * 1024 * 1024, "50 MB"}, {4096, "4 KB"}, {1536, "1536 bytes"},
        {100, "100 bytes"},          {0, "0 bytes"}, {(1 << 20) + 1024, "1025 KB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sizeText(c.bytes), c.text) << c.bytes;
}

} // namespace
} // namespace veltrop

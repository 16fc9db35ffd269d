// veltrop-cli against outside input without end: store and data files of a gigabyte (sparse,
// so they cost no disk), a sitemap that is a pipe or /dev/zero, a sitemap or key file from a
// server that keeps sending. Each ends with a message naming the file (or address) and its
// limit, leaves the file as it is, and stays far below the memory and time the input
// would take if it were read whole.
#include "tests/peers/scripted_peer.h"
#include "tests/support/bounded_cli.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrop {
namespace {

using test::PeerConnection;
using test::ScriptedPeer;

constexpr std::uint64_t kHuge = std::uint64_t{1} << 30;
// Far from both the normal figures (well under a second, some tens of MB for a 50 MB
// sitemap) and from what reading a gigabyte takes.
constexpr double kMaxSeconds = 60;
constexpr long kMaxPeakMemoryKb = 300L * 1024 * test::kSanitizerMemoryFactor;
// The address space the program may use at all: reading one of these inputs whole fails
// within it instead of taking the machine's memory.
constexpr long kAddressSpaceMb = 1536;

class BoundsCli : public ::testing::Test {
protected:
    BoundsCli() {
        test::copyBundledData(app.path());
        test::makeDirs(app.file("sites"));
        test::makeDirs(app.file("batch"));
        test::writeBytes(app.file("sites/last.vlx"),
                         test::crlf({"[LastSaved]", "FORWARD=http://", "URL=127.0.0.1:9/"}));
    }

    test::BoundedCliResult cli(std::vector<std::string> rest) {
        std::vector<std::string> all = {"--appdir", app.path(), "--settings", settingsFile()};
        all.insert(all.end(), rest.begin(), rest.end());
        return test::runCliBounded(all, config.path(), work.path(), kMaxSeconds, kAddressSpaceMb);
    }
    std::string settingsFile() const { return config.file("Veltrop.ini"); }

    // The run ended by itself, in time and memory, with the message.
    static void expectRefused(const std::string& what, const test::BoundedCliResult& r,
                              const std::string& says) {
        EXPECT_FALSE(r.killed) << "still running after " << kMaxSeconds << " s";
        EXPECT_LT(r.seconds, kMaxSeconds);
        EXPECT_LT(r.peakMemoryKb, kMaxPeakMemoryKb);
        EXPECT_NE((r.out + r.err).find(says), std::string::npos) << r.out << r.err;
        std::cout << "[ figures  ] " << what << ": " << r.seconds << " s, peak memory "
                  << r.peakMemoryKb << " KB\n";
    }

    test::TempDir app, config, work;
};

struct StoreCase {
    std::string file; // relative to the application directory; "settings": the settings file
    std::vector<std::string> command;
    std::string limit;
};

TEST_F(BoundsCli, AGigabyteStoreOrDataFileIsRefusedUnreadAndLeftAsItIs) {
    const StoreCase cases[] = {
        {"sites/custmsg.vlx", {"start"}, "1 MB"},
        {"data/sites.vlx", {"start"}, "1 MB"},
        {"data/custeng.vlx", {"start"}, "1 MB"},
        {"data/categories.vlx", {"start"}, "1 MB"},
        {"sites/last.vlx", {"start"}, "1 MB"},
        {"settings", {"start"}, "1 MB"},
        {"sites/vlxplist.vlx", {"profile", "list"}, "16 MB"},
        {"sites/vlxprofiles.vlx", {"profile", "load", "Shop"}, "128 MB"},
        {"data/Yahoo.vlx", {"request", "Yahoo"}, "4 MB"},
        {"batch/site.txt", {"import", "--save", "site.txt"}, "1 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = c.file == "settings" ? settingsFile() : app.file(c.file);
        if (c.file == "sites/vlxprofiles.vlx")
            test::writeBytes(app.file("sites/vlxplist.vlx"), "Shop\r\n");
        test::writeBytes(path, "");
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kHuge)), 0);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);

        const auto r = cli(c.command);
        const std::string name = path.substr(path.find_last_of('/') + 1);
        expectRefused(c.file, r, name + ": larger than the " + c.limit + " allowed");

        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        ::unlink(path.c_str());
        // The bundled data file comes back for the next case.
        if (c.file.starts_with("data/"))
            test::copyBundledData(app.path());
        ::unlink(app.file("sites/vlxplist.vlx").c_str());
    }
}

// Answers every request with a body that never ends.
void endless(PeerConnection& c) {
    if (!c.readUntil("") || !c.send("HTTP/1.0 200 OK\r\n\r\n"))
        return;
    const std::string piece(65536, '<');
    while (c.send(piece)) {
    }
}

TEST_F(BoundsCli, AnEndlessSitemapOrKeyFileStopsAtItsLimit) {
    ScriptedPeer server(endless);
    const std::string key = "abcd1234abcd1234";
    ASSERT_EQ(cli({"indexnow", "key", "set", key, "--location", server.url("/key.txt")}).exitCode,
              0);
    // The run reaches the IndexNow engine: were a sitemap read, its post stays on this machine.
    ASSERT_EQ(cli({"settings", "set", "IndexNow.IndexNow=http://127.0.0.1:9/indexnow"}).exitCode,
              0);
    test::FifoWriter fifo(work.file("pipe.xml"));
    const struct {
        std::string what;
        std::vector<std::string> command;
        std::string says;
        int exitCode; // a run that completed with its IndexNow engine failed: 0
    } cases[] = {
        {"/dev/zero",
         {"submit", "--site", "http://127.0.0.1:9/", "--engine", "IndexNow", "--sitemap",
          "/dev/zero"},
         "The sitemap /dev/zero is larger than 50 MB",
         0},
        {"endless pipe",
         {"submit", "--site", "http://127.0.0.1:9/", "--engine", "IndexNow", "--sitemap",
          fifo.path()},
         "The sitemap " + fifo.path() + " is larger than 50 MB",
         0},
        {"endless sitemap download",
         {"submit", "--site", "http://127.0.0.1:9/", "--engine", "IndexNow", "--sitemap",
          server.url("/sitemap.xml")},
         "The sitemap " + server.url("/sitemap.xml") + " is larger than 50 MB",
         0},
        {"endless key file download",
         {"indexnow", "key", "check"},
         "The key file " + server.url("/key.txt") +
             " could not be fetched (63: the server sent a body of more than the 4096 bytes "
             "allowed)",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = cli(c.command);
        expectRefused(c.what, r, c.says);
        EXPECT_EQ(r.exitCode, c.exitCode);
    }
}

} // namespace
} // namespace veltrop

/*
 * Tests flat extraction of a ZIP archive into the data folder. Each test builds an archive with
 * the zip builder and runs extractFlat with a Recorder observer. It then compares the folder's
 * contents, the returned file list and byte total, and the recorded callback sequence with
 * expected values. A table of refused archives checks three things for each row: ExtractError is
 * thrown with a message holding the row's reason, the folder is byte-for-byte as before, and no
 * "dir" event fires. The fixture seeds two old files, so both replaced and untouched files can be
 * checked.
 */
#include "core/update/extract.h"
#include "tests/support/test_support.h"
#include "tests/update/zip_builder.h"

#include <algorithm>
#include <dirent.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace veltrop {
namespace {

using test::noise;
using test::TempDir;
using test::ZipEntry;

// Turns each observer callback into one string in call order, so a whole extraction can be
// compared as one vector; sizes and message codes appear as decimal text.
struct Recorder : ExtractObserver {
    std::vector<std::string> events;
    void fileStarted(std::uint64_t size) override {
        events.push_back("start " + std::to_string(size));
    }
    void progressStep() override { events.push_back("step"); }
    void batchEnded() override { events.push_back("end"); }
    void message(int code, const std::string& text) override {
        events.push_back(std::to_string(code) + " " + text);
    }
    void directoryUpdated() override { events.push_back("dir"); }
};

// Every entry of a folder (hidden ones included) with its bytes.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> out;
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr)
        return out;
    // Anything that is not a regular file (a folder, a link) is recorded as "<other>", so a
    // leftover staging folder or a folder in the way still changes the snapshot.
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        out[name] = test::exists(path) && e->d_type == DT_REG ? test::readBytes(path) : "<other>";
    }
    ::closedir(d);
    return out;
}

class Extract : public ::testing::Test {
protected:
    TempDir dir;
    // These are initialised from dir, so dir must stay declared above them: members are
    // initialised in declaration order.
    std::string data = dir.file("data");
    std::string archive = dir.file("vleng.zip");
    void SetUp() override {
        test::writeBytes(dir.file("data/sites.vlx"), "old index\r\n");
        test::writeBytes(dir.file("data/Lycos.vlx"), "old lycos\r\n");
    }
};

TEST_F(Extract, AGoodArchiveReplacesAndAddsFilesAndReportsProgress) {
    const std::string big = noise(100000);
    test::writeZip(archive, {{"sites.vlx", "Lycos\r\nYahoo\r\n"},
                             {"Yahoo.vlx", big},
                             {"empty.vlx", ""},
                             {"exact.vlx", std::string(32768, 'x')}});
    Recorder r;
    const auto result = extractFlat(archive, data, r);

    EXPECT_EQ(result.files,
              (std::vector<std::string>{"sites.vlx", "Yahoo.vlx", "empty.vlx", "exact.vlx"}));
    // The byte total counts the data written: "Lycos\r\nYahoo\r\n" is 14 bytes, plus 100000, 0 and
    // 32768, giving 132782.
    EXPECT_EQ(result.bytes, 14u + 100000u + 32768u);
    // Lycos.vlx is not in the archive and survives: extraction replaces and adds files but deletes
    // none.
    EXPECT_EQ(snapshot(data),
              (std::map<std::string, std::string>{{"sites.vlx", "Lycos\r\nYahoo\r\n"},
                                                  {"Lycos.vlx", "old lycos\r\n"},
                                                  {"Yahoo.vlx", big},
                                                  {"empty.vlx", ""},
                                                  {"exact.vlx", std::string(32768, 'x')}}));
    // Steps match one per full 32768 bytes: 100000 gives 3 (100000 / 32768 ≈ 3.05), exactly 32768
    // gives 1, and 14 or 0 bytes give none. "end" and then "dir" come once, after the last file.
    EXPECT_EQ(r.events, (std::vector<std::string>{
                            "start 14", "0 Unzipped sites.vlx", "start 100000", "step", "step",
                            "step", "0 Unzipped Yahoo.vlx", "start 0", "0 Unzipped empty.vlx",
                            "start 32768", "step", "0 Unzipped exact.vlx", "end", "dir"}));
}

// A folder is an entry whose name ends in "/" or whose attributes say so; engine names
// hold blanks.
TEST_F(Extract, FoldersInTheArchiveAreFlattened) {
    // Folder entries produce no file, and every file lands under its last name component, with a
    // backslash also taken as a separator, so "win\\HotBot.vlx" becomes HotBot.vlx and
    // "other/sites.vlx" replaces the old index.
    test::writeZip(archive, {{"engines/", "", true},
                             {"engines/Yahoo.vlx", "yahoo"},
                             {"engines/more", "", false, S_IFDIR},
                             {"engines/more/Alta Vista.vlx", "alta vista"},
                             {"win\\HotBot.vlx", "hotbot"},
                             {"other/sites.vlx", "index"}});
    Recorder r;
    extractFlat(archive, data, r);
    EXPECT_EQ(snapshot(data), (std::map<std::string, std::string>{{"sites.vlx", "index"},
                                                                  {"Lycos.vlx", "old lycos\r\n"},
                                                                  {"Yahoo.vlx", "yahoo"},
                                                                  {"Alta Vista.vlx", "alta vista"},
                                                                  {"HotBot.vlx", "hotbot"}}));
}

TEST_F(Extract, EntriesOfExactlyTheLimitsAreAccepted) {
    test::writeZip(archive, {{"sites.vlx", "new index"}, {"b.vlx", noise(90000)}});
    ExtractLimits limits;
    limits.maxEntryBytes = 90000;
    // Both limits are inclusive: the 90000-byte entry equals maxEntryBytes, and "new index" (9
    // bytes) plus 90000 equals maxTotalBytes.
    limits.maxTotalBytes = 90009;
    Recorder r;
    EXPECT_EQ(extractFlat(archive, data, r, limits).bytes, 90009u);
}

TEST_F(Extract, AMissingDataFolderIsCreated) {
    // This second temporary folder has no data folder at all, so extractFlat has to create it.
    TempDir fresh;
    test::writeZip(archive, {{"sites.vlx", "index"}});
    Recorder r;
    extractFlat(archive, fresh.file("data"), r);
    EXPECT_EQ(test::readBytes(fresh.file("data/sites.vlx")), "index");
}

// One row of the refusal table: archive holds the raw bytes written as the archive file, reason
// must appear in the error message, and limits stay default unless the row sets them.
struct Refusal {
    const char* what;
    std::string archive; // bytes
    const char* reason;  // part of the message
    ExtractLimits limits = {};
};

std::string corrupted() {
    std::string a = test::zipBytes({{"sites.vlx", noise(5000), false, 0, true}});
    // Flips bits in one byte 2500 bytes into the entry's data, which must then be reported as
    // damaged.
    a[test::firstDataOffset(a) + 2500] ^= 0x55;
    return a;
}

std::string understated() {
    std::string a = test::zipBytes({{"sites.vlx", std::string(300000, 'a')}});
    // The entry really holds 300000 bytes while its declared sizes say 1000, so the reader finds
    // more data than declared.
    test::setDeclaredSizes(a, 1000);
    return a;
}

std::string withGood(const ZipEntry& bad) {
    // The bad entry comes after two acceptable ones, so the snapshot check proves nothing from the
    // earlier entries reached the data folder before the refusal.
    return test::zipBytes({{"sites.vlx", "new index"}, {"Excite.vlx", noise(70000)}, bad});
}

std::vector<Refusal> refusals() {
    // Holds 9 + 90000 bytes: over the 50000 entry limit for small, and over the 80000 total for
    // smallTotal.
    const std::string good = test::zipBytes({{"sites.vlx", "new index"}, {"b.vlx", noise(90000)}});
    ExtractLimits small;
    small.maxEntryBytes = 50000;
    ExtractLimits smallTotal;
    smallTotal.maxTotalBytes = 80000;
    // Cutting even the last 10 bytes removes part of the end-of-central-directory record a ZIP
    // reader looks for at the end of the file.
    return {
        {"corrupt", corrupted(), "damaged"},
        {"truncated", good.substr(0, good.size() / 2), "not a readable ZIP archive"},
        {"cut before the end", good.substr(0, good.size() - 10), "not a readable ZIP archive"},
        {"not an archive", "<html>Not Found</html>", "not a readable ZIP archive"},
        {"empty file", "", "not a readable ZIP archive"},
        {"parent", withGood({"../evil.vlx", "x"}), "names a parent folder"},
        {"parent inside", withGood({"a/../../evil.vlx", "x"}), "names a parent folder"},
        {"dot dot", withGood({"..", "x"}), "names a parent folder"},
        {"backslash parent", withGood({"a\\..\\evil.vlx", "x"}), "names a parent folder"},
        {"absolute", withGood({"/tmp/evil.vlx", "x"}), "absolute name"},
        {"absolute backslash", withGood({"\\evil.vlx", "x"}), "absolute name"},
        {"drive", withGood({"C:evil.vlx", "x"}), "absolute name"},
        {"dot", withGood({"a/.", "x"}), "names no file"},
        {"line break", withGood({"evil\n.vlx", "x"}), "control character"},
        // Names of the update's own working entries (the first found by the fuzzer).
        {"staging prefix", withGood({".update-x", "x"}), "named like a working file"},
        {"staging folder", withGood({"sub/.update-Ab12Cd", "x"}), "named like a working file"},
        {"write temporary", withGood({".sites.vlx.Ab12Cd", "x"}), "named like a working file"},
        {"link", withGood({"sites2.vlx", "/etc/passwd", false, S_IFLNK}), "is a link"},
        {"fifo", withGood({"pipe.vlx", "", false, S_IFIFO}), "is not an ordinary file"},
        {"larger than declared", understated(), "more data than"},
        {"entry over the limit", good, "more than the 50000", small},
        {"total over the limit", good, "declares more than 80000", smallTotal},
    };
}

TEST_F(Extract, ARefusedArchiveLeavesTheDataFolderAsItWas) {
    // Each row rewrites the same archive path and takes its own before-snapshot, so a leftover
    // from one row fails that row rather than the following ones.
    for (const auto& c : refusals()) {
        SCOPED_TRACE(c.what);
        test::writeBytes(archive, c.archive);
        const auto before = snapshot(data);
        Recorder r;
        try {
            // Only ExtractError is caught; any other exception leaves the loop and ends the test.
            extractFlat(archive, data, r, c.limits);
            ADD_FAILURE() << "accepted";
        } catch (const ExtractError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        EXPECT_EQ(snapshot(data), before); // no staging folder left either
        EXPECT_TRUE(std::find(r.events.begin(), r.events.end(), "dir") == r.events.end());
    }
}

TEST_F(Extract, ARefusalShowsTheNameWithItsControlBytesEscaped) {
    test::writeZip(archive, {{"sites.vlx", "new index"}, {"a\"b\x01\x7f\\c.vlx", "x"}});
    Recorder r;
    try {
        extractFlat(archive, data, r);
        ADD_FAILURE() << "accepted";
    } catch (const ExtractError& e) {
        // The quote, both control bytes and the backslash are shown as \x with two uppercase hex
        // digits: 0x22, 0x01, 0x7F and 0x5C.
        EXPECT_STREQ(e.what(), "entry \"a\\x22b\\x01\\x7F\\x5Cc.vlx\" has a control character "
                               "in its name");
    }
}

TEST_F(Extract, AFolderInTheWayIsRefusedBeforeAnyFileMoves) {
    // A folder already sits where Yahoo.vlx would go; sites.vlx comes first in the archive, yet it
    // too must stay unchanged, so the whole archive is checked before anything is moved.
    test::makeDirs(dir.file("data/Yahoo.vlx"));
    test::writeZip(archive, {{"sites.vlx", "new"}, {"Yahoo.vlx", "yahoo"}});
    const auto before = snapshot(data);
    Recorder r;
    EXPECT_THROW(extractFlat(archive, data, r), ExtractError);
    EXPECT_EQ(snapshot(data), before);
}

} // namespace
} // namespace veltrop

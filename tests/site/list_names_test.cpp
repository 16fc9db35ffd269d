// The names of batch lists and engine lists: what is refused, and that a refusal writes
// nothing and a listed name never leads to a file outside the sites folder.
#include "core/base/app_dir.h"
#include "core/engines/engine_lists.h"
#include "core/site/batch_lists.h"
#include "core/site/saved_lists.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace veltrop {
namespace {

using test::crlf;
using test::readBytes;
using test::TempDir;
using test::writeBytes;

// Collects every path under folder, files and folders alike, at any depth. The list is sorted, so
// two snapshots are equal only when nothing was added, removed or renamed. A missing folder gives
// an empty list, since the recursive iterator would throw on it.
std::vector<std::string> filesUnder(const std::string& folder) {
    std::vector<std::string> out;
    if (!std::filesystem::exists(folder))
        return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        out.push_back(e.path().string());
    // Sorting makes the comparison independent of the order the directory iterator yields entries.
    std::sort(out.begin(), out.end());
    return out;
}

// A name the saves must refuse, with a fragment its NameRefused message must contain.
struct Refusal {
    std::string name;
    std::string messagePart;
};

// Each name must be refused by both list kinds. The empty name gets its own message; separators, a
// drive prefix, line breaks or a NUL give "may not hold"; "." and ".." give "name folders". The
// NUL name is built with an explicit length of 8 so the byte after "nul" is kept.
const Refusal kRefusedByBoth[] = {
    {"", "Please enter a name."}, {"a/b", "may not hold"},
    {"..\\up", "may not hold"},   {"../../etc/x", "may not hold"},
    {"C:list", "may not hold"},   {"two\nlines", "may not hold"},
    {"cr\rname", "may not hold"}, {std::string("nul\0byte", 8), "may not hold"},
    {"..", "name folders"},       {".", "name folders"},
};

TEST(ListNames, RefusedNamesWriteNothingForEitherKindOfList) {
    for (const auto& r : kRefusedByBoth) {
        SCOPED_TRACE(r.name);
        TempDir tmp;
        const AppDir dir{tmp.path()};
        // A file already in sites lets the snapshot show that a refusal neither deletes nor adds
        // anything there.
        writeBytes(tmp.file("sites/keep.txt"), "x");
        const auto before = filesUnder(tmp.path());
        // Both saves share one signature, so one loop checks each kind. ADD_FAILURE marks a save
        // that returned instead of throwing.
        for (auto* save : {&saveBatchList, &saveEngineList}) {
            try {
                save(dir, r.name, {"entry"});
                ADD_FAILURE() << "saved";
            } catch (const NameRefused& e) {
                EXPECT_NE(std::string(e.what()).find(r.messagePart), std::string::npos) << e.what();
            }
        }
        EXPECT_EQ(filesUnder(tmp.path()), before);
    }
}

TEST(ListNames, EngineListsMayNotReplaceTheStoresOwnFiles) {
    const char* reserved[] = {"englist",  "ENGLIST", "last",       "custmsg", "vlxprofiles",
                              "vlxplist", "vlxurls", "VlxUrlsRev", "vlxbatch"};
    for (const char* name : reserved) {
        SCOPED_TRACE(name);
        TempDir tmp;
        const AppDir dir{tmp.path()};
        writeBytes(tmp.file("sites/englist.vlx"), crlf({"mine"}));
        const auto before = filesUnder(tmp.path());
        try {
            saveEngineList(dir, name, {"Yahoo"});
            ADD_FAILURE() << "saved";
        } catch (const NameRefused& e) {
            EXPECT_NE(std::string(e.what()).find("it would replace the program's own file"),
                      std::string::npos);
        }
        EXPECT_EQ(filesUnder(tmp.path()), before);
        EXPECT_EQ(readBytes(tmp.file("sites/englist.vlx")), crlf({"mine"}));
    }
    // A batch list file ends in .vlb, so these names collide with nothing there.
    TempDir tmp;
    const AppDir dir{tmp.path()};
    saveBatchList(dir, "englist", {"http://a.com"});
    EXPECT_EQ(readBytes(tmp.file("sites/englist.vlb")), crlf({"http://a.com"}));
    // listNameProblem gives a false value for a usable name; a dot and spaces inside an engine
    // list name are accepted.
    EXPECT_FALSE(listNameProblem("englist", kBatchListExtension));
    EXPECT_FALSE(listNameProblem("My list. v2", kEngineListExtension));
}

// A hand-edited names list naming a path outside the sites folder or a store file:
// deleting it removes the name and touches no file.
TEST(ListNames, DeletingAListedUnusableNameTouchesNoFile) {
    TempDir tmp;
    const AppDir dir{tmp.path()};
    writeBytes(tmp.file("outside.vlx"), "keep");
    writeBytes(tmp.file("sites/vlxprofiles.vlx"), "[P]\r\n");
    // The names list holds one name escaping the sites folder and one naming a store file, between
    // them and a usable name.
    writeBytes(tmp.file("sites/englist.vlx"), crlf({"../outside", "vlxprofiles", "ok"}));

    // Each delete returns the names left, in their listed order, while both target files stay as
    // they were.
    EXPECT_EQ(deleteEngineList(dir, "../outside"), (std::vector<std::string>{"vlxprofiles", "ok"}));
    EXPECT_EQ(deleteEngineList(dir, "vlxprofiles"), std::vector<std::string>{"ok"});
    EXPECT_EQ(readBytes(tmp.file("outside.vlx")), "keep");
    EXPECT_EQ(readBytes(tmp.file("sites/vlxprofiles.vlx")), "[P]\r\n");
    // Loading by such a name throws for both list kinds, rather than reading outside the sites
    // folder.
    EXPECT_THROW(loadEngineList(dir, "../outside"), NameRefused);
    EXPECT_THROW(loadBatchList(dir, "../outside"), NameRefused);
}

} // namespace
} // namespace veltrop

/*
 * Tests the catalogue functions that read the engine index, the custom engines and the categories
 * from the data/ folder of an app directory, and that find per-engine definition files. They also
 * fix the order of the major-engine names. Each test writes its input files into a fresh temporary
 * directory, wraps that directory in an AppDir, and compares the lists the loaders return. The
 * index test shows that addCustomEngines extends a list that is already loaded, and that
 * reloadEngineIndex replaces the list and returns the heading text.
 */
#include "core/base/app_dir.h"
#include "core/base/engine_names.h"
#include "core/engines/catalogue.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

using test::crlf;
using test::TempDir;

TEST(Catalogue, IndexSortedWithBlankFirstAndCustomDuplicatesKept) {
    TempDir dir;
    const AppDir app(dir.path());
    test::writeBytes(dir.file("data/sites.vlx"), crlf({"Yahoo", "excite", "", "Alta Vista"}));
    test::writeBytes(dir.file("data/custeng.vlx"), "Yahoo\nMy Engine");
    auto engines = loadEngineIndex(app);
    // The blank line of sites.vlx is kept and sorts first, and the order ignores letter case, so
    // "excite" falls between "Alta Vista" and "Yahoo".
    EXPECT_EQ(engines, (std::vector<std::string>{"", "Alta Vista", "excite", "Yahoo"}));
    addCustomEngines(app, engines);
    // custeng.vlx uses bare newlines and has no final newline, yet both of its names are merged.
    // Duplicates are not removed, so "Yahoo" appears twice.
    EXPECT_EQ(engines, (std::vector<std::string>{"", "Alta Vista", "excite", "My Engine", "Yahoo",
                                                 "Yahoo"}));
    // The reload after a data update leaves the custom engines out.
    EXPECT_EQ(reloadEngineIndex(app, engines), "4 Search Engines Available");
    // Four entries remain: the blank one plus the three named engines, which is the same count the
    // heading reports.
    EXPECT_EQ(engines.size(), 4u);
}

TEST(Catalogue, MissingFilesGiveEmptyLists) {
    TempDir dir;
    const AppDir app(dir.path());
    EXPECT_TRUE(loadCategories(app).empty());
    EXPECT_TRUE(loadEngineIndex(app).empty());
    std::vector<std::string> engines = {"A"};
    addCustomEngines(app, engines);
    // With no custeng.vlx, the list passed in comes back unchanged.
    EXPECT_EQ(engines, (std::vector<std::string>{"A"}));
}

TEST(Catalogue, CategoriesSortedAsTheyStand) {
    TempDir dir;
    test::writeBytes(dir.file("data/categories.vlx"),
                     crlf({"Personal", "Business => Law", " Miscellaneous"}));
    // Names are not trimmed, so the leading space of " Miscellaneous" stays and puts it ahead of
    // the letters.
    EXPECT_EQ(loadCategories(AppDir(dir.path())),
              (std::vector<std::string>{" Miscellaneous", "Business => Law", "Personal"}));
}

TEST(Catalogue, DefinitionFiles) {
    TempDir dir;
    const AppDir app(dir.path());
    test::writeBytes(dir.file("data/Lycos.vlx"), "[SITE]\r\n");
    // secret.vlx sits in the app folder itself, one level above data/, which is where the relative
    // names below would lead.
    test::writeBytes(dir.file("secret.vlx"), "[SITE]\r\n");
    EXPECT_EQ(definitionPath(app, "Lycos"), dir.path() + "/data/Lycos.vlx");
    EXPECT_TRUE(definitionExists(app, "Lycos"));
    EXPECT_FALSE(definitionExists(app, "lycos")); // names are exact
    EXPECT_FALSE(definitionExists(app, "Lycos UK"));
    // A name cannot reach outside the data folder.
    EXPECT_FALSE(definitionExists(app, "../secret"));
    // The backslash separator is refused as well as the forward slash.
    EXPECT_FALSE(definitionExists(app, "..\\secret"));
}

TEST(Catalogue, MajorEnginesInTheirOrder) {
    const auto& major = engine_names::kMajorEngines;
    EXPECT_EQ(std::vector<std::string>(major.begin(), major.end()),
              (std::vector<std::string>{"AOL NetFind", "Excite", "HotBot", "Infoseek", "Lycos",
                                        "Veltrop Search", "Webcrawler", "Alta Vista", "Yahoo"}));
}

} // namespace
} // namespace veltrop

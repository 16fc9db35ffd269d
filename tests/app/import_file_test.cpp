/*
 * Tests reading import files and managing the batch folder. parseImportFile reads the profile
 * section from text and gives absent keys placeholder values. readImportFile and importSelected
 * read named files from batch/. listBatchFiles lists that folder and deleteSelected deletes from
 * it. Cases cover key letter case, empty values, the 255-byte cut, a byte-order mark, and a
 * section written by writeStoredForm.
 */
#include "core/app/import.h"
#include "core/base/app_dir.h"
#include "core/base/ini_file.h"
#include "core/site/profile_store.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace veltrop {
namespace {

using test::crlf;
using test::TempDir;

TEST(ImportFile, OnlyProfileAndUrlGiveTheDefaults) {
    const auto got =
        parseImportFile(crlf({"[Veltrop Profile]", "PROFILE=acme", "URL=www.acme.test"}));
    EXPECT_EQ(got.profile, "acme");
    const SiteRecord& s = got.site;
    // Without FORWARD the scheme stays empty.
    EXPECT_EQ(s.scheme, "");
    EXPECT_EQ(s.pageAddress, "www.acme.test");
    EXPECT_EQ(s.fullUrl, "www.acme.test"); // no FORWARD: the page address alone
    for (const auto* field :
         {&s.title, &s.description, &s.company, &s.city, &s.country, &s.address})
        EXPECT_EQ(*field, "None Entered");
    EXPECT_EQ(s.category, "Miscellaneous");
    EXPECT_EQ(s.state, "NA");
    EXPECT_EQ(s.zip, "00000");
    EXPECT_EQ(s.phone, "000-000-0000");
    EXPECT_EQ(s.fax, "000-000-0000");
    EXPECT_EQ(s.email, kPlaceholderEmail);
    // The name has no placeholder and stays empty.
    EXPECT_EQ(s.name, "");
    for (const auto& k : s.keys)
        EXPECT_EQ(k, "");
}

TEST(ImportFile, KeysInAnyLetterCaseAndPresentButEmptyKeys) {
    // Section and key names match in any letter case, and the [Other] section is skipped. The
    // repeated section adds CITY, but its KEY3 does not replace the first one. Keys that are
    // present but empty stay empty instead of getting placeholders.
    const auto got = parseImportFile(
        crlf({"[veltrop PROFILE]", "profile=Acme", "forward=https://", "url=acme.test/",
              "TITLE=", "desc=Widgets ", "key3=blue", "Email=", "ZIP=", "[Other]", "TITLE=x",
              "[Veltrop Profile]", "KEY3=later", "CITY=Bonn"}));
    EXPECT_EQ(got.profile, "Acme");
    EXPECT_EQ(got.site.fullUrl, "https://acme.test/");
    EXPECT_EQ(got.site.title, "");
    // The trailing space is trimmed.
    EXPECT_EQ(got.site.description, "Widgets");
    EXPECT_EQ(got.site.keys[2], "blue"); // the first line of a key counts
    EXPECT_EQ(got.site.city, "Bonn");
    EXPECT_EQ(got.site.email, "");
    EXPECT_EQ(got.site.zip, "");
    EXPECT_EQ(got.site.company, "None Entered");
}

// Each value is cut to its first 255 bytes, whatever the length of its key, and never
// inside a UTF-8 sequence.
TEST(ImportFile, ValuesAreCutAt255Bytes) {
    // 254 single bytes plus this two-byte sequence make 256 bytes. A cut at 255 would split the
    // sequence, so the whole sequence is dropped.
    const std::string letter = "\xC3\xA9"; // two bytes
    struct Case {
        std::string line;
        // These pointers to members select which field each row compares.
        std::string ImportedSite::*text; // the profile, or nullptr: a site field
        std::string SiteRecord::*field;
        std::string expected;
    } cases[] = {
        {"TITLE=" + std::string(400, 't'), nullptr, &SiteRecord::title, std::string(255, 't')},
        {"PROFILE=" + std::string(300, 'p'), &ImportedSite::profile, nullptr,
         std::string(255, 'p')},
        {"URL=" + std::string(300, 'u'), nullptr, &SiteRecord::pageAddress, std::string(255, 'u')},
        {"COMPANY=" + std::string(254, 'c') + letter, nullptr, &SiteRecord::company,
         std::string(254, 'c')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 8));
        auto got = parseImportFile(crlf({"[Veltrop Profile]", c.line}));
        EXPECT_EQ(c.text ? got.*c.text : got.site.*c.field, c.expected);
    }
}

// Editors often start a UTF-8 file with a byte-order mark; the file is read past it.
TEST(ImportFile, AByteOrderMarkIsReadPast) {
    const std::string text =
        "\xEF\xBB\xBF" + crlf({"[Veltrop Profile]", "PROFILE=Acme", "URL=acme.test/"});
    EXPECT_EQ(parseImportFile(text).profile, "Acme");

    TempDir dir;
    const AppDir app(dir.path());
    test::writeBytes(dir.file("batch/acme.txt"), text);
    // Files are looked up by name inside batch/.
    EXPECT_EQ(readImportFile(app, "acme.txt").profile, "Acme");
    SiteRecord current;
    const auto imported = importSelected(app, {"acme.txt"}, current);
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0].profile, "Acme");
    // Importing stores a profile that can then be found by its URL.
    EXPECT_EQ(profileForUrl(app, "acme.test/"), "Acme");
}

TEST(ImportFile, AProfileSectionUnderTheImportHeadIsAnImportFile) {
    SiteRecord site;
    site.scheme = "http://";
    site.pageAddress = "www.acme.test/";
    site.title = "Acme";
    site.description = "Widgets\nand more";
    // A keyword in slot 18 checks that the later keyword slots round-trip too.
    site.keys[17] = "last";
    site.email = "me@acme.test";
    IniFile ini;
    ini.writeString(kImportSection, "PROFILE", "acme");
    // The stored form is written under the import section, so the same text reads as an import
    // file.
    writeStoredForm(ini, kImportSection, site);
    const auto got = parseImportFile(ini.toText());
    // The expected full URL is derived from the scheme and page address set above.
    site.recomputeFullUrl();
    site.description = "Widgets and more"; // joined into one line, as a profile load gives it
    EXPECT_EQ(got.site, site);
    EXPECT_EQ(got.profile, "acme");
}

TEST(ImportFile, AMissingFileOrOneWithoutTheSectionReadsAsDefaults) {
    TempDir dir;
    const AppDir app(dir.path());
    // This file exists but lacks the profile section.
    test::writeBytes(dir.file("batch/other.txt"), crlf({"[Something]", "PROFILE=x", "URL=y"}));
    for (const char* name : {"gone.txt", "other.txt"}) {
        const auto got = readImportFile(app, name);
        EXPECT_EQ(got.profile, "");
        EXPECT_EQ(got.site.pageAddress, "");
        EXPECT_EQ(got.site.title, "None Entered");
    }
}

TEST(BatchDirectory, ListsOrdinaryFilesSortedAndDeletesTheSelected) {
    TempDir dir;
    const AppDir app(dir.path());
    // A batch folder that does not exist gives an empty list.
    EXPECT_TRUE(listBatchFiles(app).empty()); // no batch directory yet
    for (const char* name : {"b.txt", "A.ini", "c", ".hidden"})
        test::writeBytes(dir.file(std::string("batch/") + name), "x");
    test::makeDirs(dir.file("batch/folder"));
    ASSERT_EQ(::symlink(dir.file("batch/folder").c_str(), dir.file("batch/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("batch/c").c_str(), dir.file("batch/filelink").c_str()), 0);
    test::writeBytes(dir.file("outside"), "x");

    // Only regular files are listed, and a link to a file counts. Dot files, subfolders and a link
    // to a folder are left out.
    EXPECT_EQ(listBatchFiles(app), (std::vector<std::string>{"A.ini", "b.txt", "c", "filelink"}));

    test::FakePlatform platform;
    const auto after =
        deleteSelected(app, {"b.txt", "gone.txt", "../outside", "folder", "filelink"}, platform);
    // The returned value is the refreshed listing.
    EXPECT_EQ(after, (std::vector<std::string>{"A.ini", "c"}));
    EXPECT_TRUE(test::exists(dir.file("outside")));
    EXPECT_TRUE(test::exists(dir.file("batch/folder")));
    // One message covers the whole batch.
    EXPECT_EQ(platform.messages, std::vector<std::string>{"Files Deleted"});

    // An empty selection still shows the message, which is why the count becomes 2.
    deleteSelected(app, {}, platform);
    EXPECT_EQ(platform.messages.size(), 2u);
}

} // namespace
} // namespace veltrop

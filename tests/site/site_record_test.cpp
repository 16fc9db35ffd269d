/*
 * Tests SiteRecord and its stored form: one INI section per site, with fixed key names and order.
 * Saving joins the description into one line ending in a space, and loading takes that space off
 * again. Reading matches keys in any letter case, and missing keys take caller-given defaults.
 * Also covered are the stored-key index, building fullUrl, clearing all fields, and the checks run
 * before a save or a load.
 */
#include "core/base/app_dir.h"
#include "core/base/ini_file.h"
#include "core/base/text.h"
#include "core/site/site_record.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

// Every field is filled with a distinct value. The address holds a space and the description a
// newline, to show how each is stored.
SiteRecord sample() {
    SiteRecord s;
    s.scheme = "http://";
    s.pageAddress = "www.example.com/a b";
    s.title = "Title";
    s.description = "line one\nline two";
    s.category = "Business => Law";
    for (int i = 0; i < 18; ++i)
        s.keys[i] = "k" + std::to_string(i + 1);
    s.name = "N";
    s.email = "e@x";
    s.company = "C";
    s.address = "A";
    s.city = "Ci";
    s.state = "S";
    s.zip = "Z";
    s.country = "Co";
    s.phone = "P";
    s.fax = "F";
    s.recomputeFullUrl();
    return s;
}

TEST(SiteRecord, StoredFormOrderAndKeyNames) {
    IniFile ini;
    writeStoredForm(ini, "LastSaved", sample());
    const auto lines = splitLines(ini.toText());
    std::vector<std::string> expected = {
        "[LastSaved]", "FORWARD=http://",         "URL=www.example.com/a b",
        "TITLE=Title", "desc=line one line two ", "CATEGORY=Business => Law"};
    for (int i = 1; i <= 18; ++i)
        expected.push_back("KEY" + std::to_string(i) + "=k" + std::to_string(i));
    for (const char* l : {"NAME=N", "COMPANY=C", "CITY=Ci", "COUNTRY=Co", "email=e@x", "address=A",
                          "state=S", "zip=Z", "phone=P", "fax=F", ""})
        expected.push_back(l);
    EXPECT_EQ(lines, expected);
}

TEST(SiteRecord, RoundTripKeepsTheDescriptionFromGrowing) {
    SiteRecord s = sample();
    IniFile ini;
    // Three rounds from each previous result: if the trailing space were not dropped on read, the
    // description would grow a space each round.
    for (int start = 0; start < 3; ++start) {
        writeStoredForm(ini, "LastSaved", s);
        SiteRecord back;
        readStoredForm(ini, "LastSaved", back, {});
        EXPECT_EQ(back.description, "line one line two");
        EXPECT_EQ(back.joinedDescription(), "line one line two ");
        s = back;
    }
    // Reading "DESC" finds the key written as "desc".
    EXPECT_EQ(ini.readString("LastSaved", "DESC"), "line one line two ");
}

TEST(SiteRecord, JoinedDescription) {
    struct Case {
        std::string memo;
        std::string joined;
        std::string restored; // the memo after a save and a restore
    };
    // CRLF counts as one break, and "a\n\nb" keeps both breaks as two spaces. An empty memo gets
    // no trailing space. A memo already ending in a blank gains a second one, and restoring takes
    // off only that one.
    const Case cases[] = {
        {"", "", ""},
        {"abc", "abc ", "abc"},
        {"a\r\nb\r\nc", "a b c ", "a b c"},
        {"a\n", "a ", "a"},
        {"a\n\nb", "a  b ", "a  b"},
        {"ends with blank ", "ends with blank  ", "ends with blank "},
    };
    for (const auto& c : cases) {
        SiteRecord s;
        s.description = c.memo;
        EXPECT_EQ(s.joinedDescription(), c.joined) << c.memo;
        SiteRecord back;
        back.setStoredDescription(s.joinedDescription());
        EXPECT_EQ(back.description, c.restored) << c.memo;
        EXPECT_EQ(back.joinedDescription(), c.joined) << c.memo;
    }
}

TEST(SiteRecord, CutsOnWrite) {
    SiteRecord s;
    s.title = std::string(300, 't');
    s.description = std::string(300, 'd');
    IniFile ini;
    writeStoredForm(ini, "p", s);
    // A 300-character title is kept as 249 characters, a 300-character description as 250.
    EXPECT_EQ(ini.readString("p", "TITLE"), std::string(249, 't'));
    EXPECT_EQ(ini.readString("p", "DESC"), std::string(250, 'd'));
}

TEST(SiteRecord, ReadsKeysInAnyCaseAndDefaults) {
    const IniFile ini = IniFile::fromText(
        test::crlf({"[p]", "forward=https://", "url=site.test", "EMAIL=a@b", "ZIP=123", ""}));
    std::array<std::string, kStoredKeyCount> defaults;
    defaults.fill("def");
    SiteRecord s;
    // Section "P" finds "[p]". Keys missing from the section take the default at their stored-key
    // position; keys[17] is the last keyword.
    readStoredForm(ini, "P", s, defaults);
    EXPECT_EQ(s.fullUrl, "https://site.test");
    EXPECT_EQ(s.email, "a@b");
    EXPECT_EQ(s.zip, "123");
    EXPECT_EQ(s.title, "def");
    EXPECT_EQ(s.keys[17], "def");
}

// Every stored key is found in any letter case, and only by its exact name.
TEST(SiteRecord, StoredKeyIndexFindsExactlyTheKeys) {
    const auto& keys = storedFormKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string name(keys[i]);
        SCOPED_TRACE(name);
        EXPECT_EQ(storedKeyIndex(name), static_cast<int>(i));
        EXPECT_EQ(storedKeyIndex(asciiLower(name)), static_cast<int>(i));
        std::string upper = name;
        for (auto& c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        EXPECT_EQ(storedKeyIndex(upper), static_cast<int>(i));
    }
    // Near misses: key numbers out of range, extra or missing letters, surrounding spaces,
    // embedded NULs, and non-ASCII bytes.
    const std::string notKeys[] = {"",
                                   "KEY0",
                                   "KEY19",
                                   "KEY100",
                                   "FORWARDS",
                                   "ORWARD",
                                   "fax ",
                                   " fax",
                                   "fa",
                                   std::string("URL\0", 4),
                                   std::string("\0URL", 4),
                                   std::string(8, '\0'),
                                   "INDEXNOWKEY",
                                   "\xC3\x89MAIL",
                                   "emaiL\xff",
                                   "k\xE9y1"};
    for (const auto& key : notKeys) {
        SCOPED_TRACE(testing::PrintToString(key));
        EXPECT_EQ(storedKeyIndex(key), -1);
    }
}

TEST(SiteRecord, FullUrlAndClear) {
    SiteRecord s = sample();
    s.pageAddress = "http://twice.test";
    // The scheme is prepended without checking the address, so a doubled scheme stays doubled.
    s.recomputeFullUrl();
    EXPECT_EQ(s.fullUrl, "http://http://twice.test");
    s.scheme = "https://"; // choosing a scheme alone does not recompute
    EXPECT_EQ(s.fullUrl, "http://http://twice.test");
    s.clearAllFields();
    EXPECT_EQ(s.scheme, "");
    EXPECT_EQ(s.fullUrl, "");
    // Clearing empties the fields but sets category to the prompt text "SELECT A CATEGORY".
    EXPECT_EQ(s.category, "SELECT A CATEGORY");
    EXPECT_EQ(s.description, "");
    EXPECT_EQ(s.keys[0], "");
}

TEST(SiteRecord, SaveAndLoadChecks) {
    SiteRecord s;
    s.scheme = "https://";
    // An empty address stops the save with a message. Once an address is present the check passes
    // and fullUrl is recomputed.
    EXPECT_EQ(beginSaveCurrentSite(s), "You must at least have a web site entered to save.");
    s.pageAddress = "x.test";
    EXPECT_EQ(beginSaveCurrentSite(s), std::nullopt);
    EXPECT_EQ(s.fullUrl, "https://x.test");

    test::TempDir dir;
    const AppDir app(dir.path());
    EXPECT_EQ(beginLoadSavedSite(app), "You cannot load a site profile until you save one.");
    // An existing profiles file is enough to allow a load, even when it is empty.
    test::writeBytes(dir.file("sites/vlxprofiles.vlx"), "");
    EXPECT_EQ(beginLoadSavedSite(app), std::nullopt);
}

} // namespace
} // namespace veltrop

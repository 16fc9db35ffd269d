/*
 * Tests the site profile store, which keeps four files in the sites folder: profile sections, a
 * names list, a list of full URLs, and a map whose sections are full URLs, each naming a profile.
 * Each save reads and rewrites these files, and the tests compare raw bytes, so CRLF line ends,
 * key order and trailing blank lines all matter. Profile names match in any letter case. A delete
 * must keep a URL while some remaining profile is still mapped to it. ProfileBatch gathers saves
 * and writes them on commit, and must leave the same bytes as the same saves made one by one.
 */
#include "core/base/app_dir.h"
#include "core/base/files.h"
#include "core/site/profile_store.h"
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

SiteRecord makeSite(const std::string& scheme, const std::string& address,
                    const std::string& title = "Title") {
    SiteRecord s;
    s.scheme = scheme;
    s.pageAddress = address;
    s.title = title;
    s.recomputeFullUrl();
    return s;
}

class ProfileStoreTest : public ::testing::Test {
protected:
    // Reads the raw bytes of a sites file, so line ends and blank lines take part in comparisons.
    std::string sites(const std::string& file) const {
        return readBytes(tmp.file("sites/" + file));
    }
    void writeSites(const std::string& file, const std::string& bytes) const {
        writeBytes(tmp.file("sites/" + file), bytes);
    }

    TempDir tmp;
    // dir must stay declared after tmp: members initialise in declaration order, so tmp.path() is
    // ready when dir is built.
    AppDir dir{tmp.path()};
};

TEST_F(ProfileStoreTest, FirstSaveWritesTheFourFilesByTheConventions) {
    SiteRecord s = test::filledSite();
    // A 300-character title shows the cut on save; keys get k1 to k18 so each KEY line is
    // distinct.
    s.title = std::string(300, 't');
    for (std::size_t i = 0; i < s.keys.size(); ++i)
        s.keys[i] = "k" + std::to_string(i + 1);

    saveProfile(dir, "Acme", s);

    // The 300-character title is stored as 249 characters, and the description as one line ending
    // in a space. Key names mix letter cases, and the section ends with a blank line.
    std::vector<std::string> lines = {"[Acme]",
                                      "FORWARD=http://",
                                      "URL=www.site.example/",
                                      "TITLE=" + std::string(249, 't'),
                                      "desc=Cartoons for all since 1940 ",
                                      "CATEGORY=Travel => Agents"};
    for (int i = 1; i <= 18; ++i)
        lines.push_back("KEY" + std::to_string(i) + "=k" + std::to_string(i));
    for (const char* l : {"NAME=Ann Lee", "COMPANY=ACME", "CITY=Springfield", "COUNTRY=USA",
                          "email=ann@site.example", "address=1 Main St", "state=OR", "zip=97477",
                          "phone=555-0100", "fax=555-0101", ""})
        lines.emplace_back(l);
    EXPECT_EQ(sites("vlxprofiles.vlx"), crlf(lines));
    EXPECT_EQ(sites("vlxplist.vlx"), crlf({"Acme"}));
    EXPECT_EQ(sites("vlxurls.vlx"), crlf({"http://www.site.example/"}));
    // The map's section name is the full URL, and its profile key names the profile saved with it.
    EXPECT_EQ(sites("vlxurlsrev.vlx"), crlf({"[http://www.site.example/]", "profile=Acme", ""}));
}

TEST_F(ProfileStoreTest, LoadGivesBackWhatWasSavedWithTheDescriptionAsOneLine) {
    SiteRecord s = makeSite("https://", "shop.example.org/x");
    s.description = "one\r\ntwo\r\nthree";
    s.keys[17] = "last keyword";
    s.email = "a@b.c";
    saveProfile(dir, "Shop", s);

    // The stale record shows that load overwrites every field, fullUrl included. A profile never
    // stamped by setLastRun reports "Last Submission: Unknown".
    SiteRecord loaded = makeSite("http://", "stale");
    EXPECT_EQ(loadProfile(dir, "Shop", loaded), "Last Submission: Unknown");
    SiteRecord expected = s;
    // Line breaks become single spaces, and the trailing space added on save is dropped on load.
    expected.description = "one two three";
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(loaded.fullUrl, "https://shop.example.org/x");
}

TEST_F(ProfileStoreTest, NewNamesAndUrlsFollowInFirstSavedOrder) {
    saveProfile(dir, "Zeta", makeSite("http://", "z.com"));
    saveProfile(dir, "alpha", makeSite("http://", "a.com"));
    // Saving Zeta again adds no name but appends its new URL. Names keep first-saved order, not
    // alphabetical, so "Zeta" stays before "alpha".
    saveProfile(dir, "Zeta", makeSite("http://", "z2.com"));

    EXPECT_EQ(sites("vlxplist.vlx"), crlf({"Zeta", "alpha"}));
    EXPECT_EQ(sites("vlxurls.vlx"), crlf({"http://z.com", "http://a.com", "http://z2.com"}));
    EXPECT_EQ(profileNames(dir), (std::vector<std::string>{"Zeta", "alpha"}));
    const std::string profiles = sites("vlxprofiles.vlx");
    EXPECT_LT(profiles.find("[Zeta]"), profiles.find("[alpha]"));
    // The old address stays in the URL list and the map, still naming this profile.
    EXPECT_EQ(profileForUrl(dir, "http://z.com"), "Zeta");
    EXPECT_EQ(profileForUrl(dir, "http://z2.com"), "Zeta");
}

TEST_F(ProfileStoreTest, ResaveReplacesTheFieldsAndKeepsLastRunInItsPlace) {
    saveProfile(dir, "Acme", makeSite("http://", "acme.com", "Old"));
    setLastRun(dir, "Acme", "12/16/26");
    const std::string stamped = sites("vlxprofiles.vlx");
    // setLastRun puts the LASTRUN line right after fax, before the section's blank line.
    ASSERT_NE(stamped.find("fax=\r\nLASTRUN=Last Submission: 12/16/26\r\n\r\n"), std::string::npos);

    saveProfile(dir, "Acme", makeSite("http://", "acme.com", "New"));

    std::string expected = stamped;
    // 9 is the length of "TITLE=Old". Only the title changes; LASTRUN keeps its place.
    expected.replace(expected.find("TITLE=Old"), 9, "TITLE=New");
    EXPECT_EQ(sites("vlxprofiles.vlx"), expected);
    EXPECT_EQ(sites("vlxplist.vlx"), crlf({"Acme"}));
    SiteRecord loaded;
    EXPECT_EQ(loadProfile(dir, "Acme", loaded), "Last Submission: 12/16/26");
    EXPECT_EQ(loaded.title, "New");
}

TEST_F(ProfileStoreTest, SetLastRunOfAProfileThatIsGoneWritesNothing) {
    saveProfile(dir, "Acme", makeSite("http://", "acme.com"));
    const std::string before = sites("vlxprofiles.vlx");
    // Stamping a name the store lacks must leave the file byte-for-byte the same.
    setLastRun(dir, "Deleted", "1/2/03");
    EXPECT_EQ(sites("vlxprofiles.vlx"), before);
}

TEST_F(ProfileStoreTest, LoadOfAMissingProfileOrKeyGivesTheLoadDefaults) {
    // The section uses lowercase keys and is looked up below as "partial", so both key and section
    // matching ignore case.
    writeSites("vlxprofiles.vlx", crlf({"[Partial]", "url=only.com", "title=", ""}));
    struct Case {
        const char* name;
        std::string address;
        std::string title;
    } cases[] = {{"Nobody", "", "None Entered"}, {"partial", "only.com", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SiteRecord s = makeSite("http://", "x");
        s.keys[0] = "old";
        EXPECT_EQ(loadProfile(dir, c.name, s), "Last Submission: Unknown");
        EXPECT_EQ(s.scheme, "");
        EXPECT_EQ(s.pageAddress, c.address);
        // With the scheme reset to empty, fullUrl is just the address.
        EXPECT_EQ(s.fullUrl, c.address);
        EXPECT_EQ(s.title, c.title);
        EXPECT_EQ(s.description, "None Entered");
        EXPECT_EQ(s.category, "Miscellaneous");
        EXPECT_EQ(s.keys[0], "");
        EXPECT_EQ(s.name, "");
        for (const auto* f : {&s.company, &s.city, &s.country, &s.address})
            EXPECT_EQ(*f, "None Entered");
        EXPECT_EQ(s.email, kPlaceholderEmail);
        EXPECT_EQ(s.state, "NA");
        EXPECT_EQ(s.zip, "00000");
        EXPECT_EQ(s.phone, "000-000-0000");
        EXPECT_EQ(s.fax, "000-000-0000");
    }
}

TEST_F(ProfileStoreTest, NamesDifferingInCaseAreOneProfileListedOnce) {
    saveProfile(dir, "Acme", makeSite("http://", "acme.com", "First"));
    // The second spelling rewrites the first spelling's section. The list and the map keep the
    // first spelling, "Acme".
    saveProfile(dir, "ACME", makeSite("http://", "acme.com", "Second"));

    EXPECT_EQ(sites("vlxplist.vlx"), crlf({"Acme"}));
    EXPECT_EQ(profileForUrl(dir, "http://acme.com"), "Acme");
    const std::string profiles = sites("vlxprofiles.vlx");
    EXPECT_EQ(profiles.find("[ACME]"), std::string::npos);
    SiteRecord s;
    loadProfile(dir, "acme", s);
    EXPECT_EQ(s.title, "Second");

    // A store that already lists both spellings loses both names with the one section.
    writeSites("vlxplist.vlx", crlf({"Acme", "Other", "acme"}));
    deleteProfile(dir, "aCME");
    EXPECT_EQ(sites("vlxplist.vlx"), crlf({"Other"}));
    EXPECT_FALSE(profileExists(dir, "Acme"));
}

TEST_F(ProfileStoreTest, EmptyNameIsRefusedAndNothingIsWritten) {
    EXPECT_THROW(saveProfile(dir, "", makeSite("http://", "acme.com")), NameRefused);
    // The refusal comes before any write, so not even the sites folder is created.
    EXPECT_FALSE(test::exists(tmp.file("sites")));
}

TEST_F(ProfileStoreTest, OverlongNameIsCutAlikeInTheListAndTheSection) {
    const std::string longName(300, 'n');
    saveProfile(dir, longName, makeSite("http://", "long.com"));
    ASSERT_EQ(profileNames(dir).size(), 1u);
    const std::string listed = profileNames(dir)[0];
    // A 300-character name is cut to 253 in both the list and the section header, so the listed
    // name can load and delete the profile.
    EXPECT_EQ(listed, std::string(253, 'n'));
    SiteRecord s;
    loadProfile(dir, listed, s);
    EXPECT_EQ(s.pageAddress, "long.com");
    deleteProfile(dir, listed);
    EXPECT_TRUE(profileNames(dir).empty());
    // Once the last profile is deleted, the profiles file is empty, with no stray blank line left.
    EXPECT_EQ(sites("vlxprofiles.vlx"), "");
}

TEST_F(ProfileStoreTest, DeleteRemovesSectionNameMapEntryAndUrl) {
    saveProfile(dir, "Keep", makeSite("http://", "keep.com"));
    saveProfile(dir, "Gone", makeSite("http://", "gone.com"));
    setLastRun(dir, "Keep", "1/1/01");
    // The expected bytes come from a second folder given the same steps without "Gone". The delete
    // must leave exactly what that store holds.
    const std::string keepOnly = [] {
        TempDir other;
        AppDir d{other.path()};
        saveProfile(d, "Keep", makeSite("http://", "keep.com"));
        setLastRun(d, "Keep", "1/1/01");
        return readBytes(other.file("sites/vlxprofiles.vlx"));
    }();

    deleteProfile(dir, "Gone");

    EXPECT_EQ(sites("vlxprofiles.vlx"), keepOnly);
    EXPECT_EQ(sites("vlxplist.vlx"), crlf({"Keep"}));
    EXPECT_EQ(sites("vlxurls.vlx"), crlf({"http://keep.com"}));
    EXPECT_EQ(sites("vlxurlsrev.vlx"), crlf({"[http://keep.com]", "profile=Keep", ""}));
    EXPECT_EQ(profileForUrl(dir, "http://gone.com"), "");
}

// Two profiles saved with one full URL: the map names the later one; deleting one of
// them keeps the URL (the other still uses it) and a map entry naming the other.
TEST_F(ProfileStoreTest, DeletingOneOfTwoProfilesWithOneUrlKeepsTheUrlForTheOther) {
    struct Case {
        const char* deleted;
        const char* remaining;
    } cases[] = {{"Later", "Earlier"}, {"Earlier", "Later"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deleted);
        TempDir t;
        AppDir d{t.path()};
        saveProfile(d, "Earlier", makeSite("http://", "shared.com"));
        saveProfile(d, "Later", makeSite("http://", "shared.com"));
        ASSERT_EQ(profileForUrl(d, "http://shared.com"), "Later");
        ASSERT_EQ(readBytes(t.file("sites/vlxurls.vlx")), crlf({"http://shared.com"}));

        deleteProfile(d, c.deleted);
        EXPECT_EQ(profileForUrl(d, "http://shared.com"), c.remaining);
        EXPECT_EQ(readBytes(t.file("sites/vlxurls.vlx")), crlf({"http://shared.com"}));

        deleteProfile(d, c.remaining);
        EXPECT_EQ(profileForUrl(d, "http://shared.com"), "");
        // The store files stay in place but become empty once no profile remains.
        EXPECT_EQ(readBytes(t.file("sites/vlxurls.vlx")), "");
        EXPECT_EQ(readBytes(t.file("sites/vlxurlsrev.vlx")), "");
        EXPECT_EQ(readBytes(t.file("sites/vlxplist.vlx")), "");
    }
}

// A profile saved again under a new address leaves its old address mapped to it. Deleting
// it deals with every address mapped to it: each goes to a remaining profile saved with
// that address, or leaves the map and (unless another profile uses it) the URL list.
TEST_F(ProfileStoreTest, DeleteDealsWithEveryAddressTheProfileWasSavedWith) {
    struct Case {
        const char* what;
        bool otherWithOldAddress; // "Other" saved with x.com before P1
        std::string urls;         // the URL list after the delete
        std::string map;          // the URL map after the delete
    } cases[] = {
        {"alone", false, "", ""},
        {"another profile with the old address", true, crlf({"http://x.com"}),
         crlf({"[http://x.com]", "profile=Other", ""})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        AppDir d{t.path()};
        if (c.otherWithOldAddress)
            saveProfile(d, "Other", makeSite("http://", "x.com"));
        saveProfile(d, "P1", makeSite("http://", "x.com"));
        saveProfile(d, "P1", makeSite("http://", "y.com"));
        ASSERT_EQ(profileForUrl(d, "http://x.com"), "P1");

        deleteProfile(d, "p1"); // any letter case names the profile
        EXPECT_EQ(readBytes(t.file("sites/vlxurls.vlx")), c.urls);
        EXPECT_EQ(readBytes(t.file("sites/vlxurlsrev.vlx")), c.map);
        // y.com was only ever saved by P1, so it leaves the map in both cases.
        EXPECT_EQ(profileForUrl(d, "http://y.com"), "");
    }
}

// A URL another profile is mapped to stays in the URL list, even when that profile has
// since been saved under another address.
TEST_F(ProfileStoreTest, DeleteKeepsAUrlTheMapGivesToAnotherProfile) {
    saveProfile(dir, "A", makeSite("http://", "a.com"));
    saveProfile(dir, "B", makeSite("http://", "a.com"));
    // The map for a.com names B, the later save, so deleting A must keep a.com in the URL list.
    saveProfile(dir, "B", makeSite("http://", "b.com"));
    deleteProfile(dir, "A");
    EXPECT_EQ(sites("vlxurls.vlx"), crlf({"http://a.com", "http://b.com"}));
    EXPECT_EQ(profileForUrl(dir, "http://a.com"), "B");
}

// A stored profile loads; a name the store does not hold leaves the record alone.
TEST_F(ProfileStoreTest, LoadStoredProfileTellsAMissingProfile) {
    saveProfile(dir, "A", makeSite("http://", "a.com", "Alpha"));
    SiteRecord record = makeSite("http://", "current.com", "Current");
    // A missing name gives a false result and leaves every field of the record as it was. A
    // lowercase "a" still loads profile "A".
    EXPECT_FALSE(loadStoredProfile(dir, "Gone", record));
    EXPECT_EQ(record, makeSite("http://", "current.com", "Current"));
    EXPECT_EQ(loadStoredProfile(dir, "a", record), "Last Submission: Unknown");
    EXPECT_EQ(record.title, "Alpha");
}

TEST_F(ProfileStoreTest, DeleteLeavesAUrlListWithoutItsUrlAndAMapEntryOfAnotherProfile) {
    saveProfile(dir, "A", makeSite("http://", "a.com"));
    // Both files are hand-written: the URL list lacks a.com, and the map gives a.com to a name the
    // store lacks.
    writeSites("vlxurls.vlx", crlf({"http://other.com"}));
    writeSites("vlxurlsrev.vlx", crlf({"[http://a.com]", "profile=Someone Else", ""}));
    deleteProfile(dir, "A");
    // The delete neither adds a.com back nor removes the other name's map entry.
    EXPECT_EQ(sites("vlxurls.vlx"), crlf({"http://other.com"}));
    EXPECT_EQ(profileForUrl(dir, "http://a.com"), "Someone Else");
}

TEST_F(ProfileStoreTest, ProfileForUrlIsEmptyWithoutMapSectionOrKey) {
    EXPECT_EQ(profileForUrl(dir, "http://a.com"), "");
    // The section name matches in any letter case. A section without a profile key gives an empty
    // result, as does a URL with no section.
    writeSites("vlxurlsrev.vlx", crlf({"[HTTP://A.COM]", "profile=A", "[http://b.com]", "x=y"}));
    EXPECT_EQ(profileForUrl(dir, "http://a.com"), "A");
    EXPECT_EQ(profileForUrl(dir, "http://b.com"), "");
    EXPECT_EQ(profileForUrl(dir, "http://c.com"), "");
}

// A few saves and many (which the batch looks up through an index), with repeated names,
// names differing in case and shared full URLs.
TEST_F(ProfileStoreTest, BatchOfSavesGivesTheSameFilesAsSavesOneByOne) {
    std::vector<std::pair<std::string, SiteRecord>> few = {
        {"One", makeSite("http://", "one.com")},
        {"Two", makeSite("https://", "two.com")},
        {"one", makeSite("http://", "one.com/b")},
        {"Three", makeSite("http://", "two.com")},
        {"Two", makeSite("https://", "two.com", "Again")}};
    std::vector<std::pair<std::string, SiteRecord>> many;
    for (int i = 0; i < 60; ++i) {
        // Names cycle through 23 numbers, and every third save spells one in capitals. For
        // example, i = 0 gives "NAME 0" with site0.com, and i = 23 gives "Name 0" with site5.com.
        // Addresses cycle through 9 sites, so full URLs are shared.
        std::string name = "Name " + std::to_string(i % 23);
        if (i % 3 == 0)
            name = "NAME " + std::to_string(i % 23);
        many.emplace_back(name, makeSite("http://", "site" + std::to_string(i % 9) + ".com",
                                         "Title " + std::to_string(i)));
    }
    for (const auto* saves : {&few, &many}) {
        SCOPED_TRACE(saves->size());
        TempDir single;
        TempDir batched;
        const AppDir singleDir{single.path()};
        // Both stores start with "name 5", which the saves of "Name 5" and "NAME 5" must match
        // regardless of letter case.
        writeBytes(single.file("sites/vlxplist.vlx"), crlf({"Before", "name 5"}));
        writeBytes(batched.file("sites/vlxplist.vlx"), crlf({"Before", "name 5"}));
        for (const auto& [name, site] : *saves)
            saveProfile(singleDir, name, site);

        ProfileBatch batch(AppDir{batched.path()});
        for (const auto& [name, site] : *saves)
            batch.saveProfile(name, site);
        // Nothing reaches disk before commit.
        EXPECT_FALSE(test::exists(batched.file("sites/vlxprofiles.vlx")));
        batch.commit();

        for (const char* f : {"vlxprofiles.vlx", "vlxplist.vlx", "vlxurls.vlx", "vlxurlsrev.vlx"})
            EXPECT_EQ(readBytes(batched.file(std::string("sites/") + f)),
                      readBytes(single.file(std::string("sites/") + f)))
                << f;
        EXPECT_EQ(batch.pending(), 0u);
        // A refused save adds nothing to the batch, so pending stays at zero.
        EXPECT_THROW(batch.saveProfile("", makeSite("http://", "x")), NameRefused);
        EXPECT_EQ(batch.pending(), 0u);
    }

    // An empty name anywhere in a batch refuses the whole batch before anything is written.
    TempDir refused;
    const SiteRecord a = makeSite("http://", "a.com");
    // Each entry pairs a name with a pointer to its record. The empty name in second place must
    // stop the first save too.
    const ProfileSave withEmpty[] = {{"A", &a}, {"", &a}};
    EXPECT_THROW(saveProfiles(AppDir{refused.path()}, withEmpty), NameRefused);
    EXPECT_FALSE(test::exists(refused.file("sites/vlxprofiles.vlx")));
}

TEST_F(ProfileStoreTest, HandEditedStoreFilesLoadByTheConventions) {
    // A 10 MiB title line, non-text bytes including a NUL, repeated section names differing in
    // case, and a line without '='.
    const std::string bigLine = "TITLE=" + std::string(std::size_t{10} * 1024 * 1024, 'x');
    std::string binary = "[Bin]\r\nURL=\x01\xff\xfe";
    binary += '\0';
    binary += "z\r\n";
    writeSites("vlxprofiles.vlx", crlf({"[Dup]", "URL=first.com", "[Big]", bigLine, "[dup]",
                                        "URL=second.com", "TITLE=second", "no equals"}) +
                                      binary);
    writeSites("vlxplist.vlx", std::string(std::size_t{10} * 1024 * 1024, 'n') + "\r\nDup\r\n" +
                                   std::string("\xff\x00\r\n", 4));

    SiteRecord s;
    loadProfile(dir, "DUP", s);
    EXPECT_EQ(s.pageAddress, "first.com"); // the first of the repeated key wins
    EXPECT_EQ(s.title, "second");          // the repeated section continues the first
    loadProfile(dir, "Big", s);
    EXPECT_EQ(s.title, std::string(249, 'x'));
    loadProfile(dir, "Bin", s);
    EXPECT_EQ(s.pageAddress, std::string("\x01\xff\xfe\0z", 5));
    EXPECT_EQ(profileNames(dir).size(), 3u);

    // Saving rewrites the file by the conventions: the long line is cut, nothing is lost.
    saveProfile(dir, "New", makeSite("http://", "new.com"));
    const std::string rewritten = sites("vlxprofiles.vlx");
    EXPECT_NE(rewritten.find("[Dup]\r\nURL=first.com\r\nURL=second.com\r\nTITLE=second\r\n"),
              std::string::npos);
    EXPECT_NE(rewritten.find("[Big]\r\nTITLE=" + std::string(249, 'x') + "\r\n\r\n"),
              std::string::npos);
    // The rewrite stays small because the 10 MiB title is cut to 249 characters.
    EXPECT_LT(rewritten.size(), 4096u);
    EXPECT_EQ(profileNames(dir).size(), 4u);
}

TEST_F(ProfileStoreTest, ReloadUrlListKeepsTheListWhenTheFileIsMissing) {
    std::vector<std::string> list = {"kept"};
    // A false result means the file is missing, and the caller's list is left as it was. Blank
    // lines in the file are kept as entries.
    EXPECT_FALSE(reloadUrlList(dir, list));
    EXPECT_EQ(list, std::vector<std::string>{"kept"});
    writeSites("vlxurls.vlx", crlf({"http://a", "", "http://b"}));
    EXPECT_TRUE(reloadUrlList(dir, list));
    EXPECT_EQ(list, (std::vector<std::string>{"http://a", "", "http://b"}));
}

} // namespace
} // namespace veltrop

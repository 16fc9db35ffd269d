// The IndexNow key, key location, sitemap and all-URLs choice in the stored form: after the
// 33 keys, only when set, so a site without them is stored exactly as before and older
// files load without them. The values set last for a site address, kept in the folder's
// database, replace those a profile of that address was saved with.
#include "core/base/app_database.h"
#include "core/base/app_dir.h"
#include "core/base/ini_file.h"
#include "core/site/profile_store.h"
#include "core/site/site_indexnow.h"
#include "core/site/site_record.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

// A site without IndexNow values writes only the stored keys, and no INDEXNOW name appears
// anywhere in the file.
TEST(IndexNowKeyStore, ASiteWithoutAKeyKeepsTheOlderStoredFormAndOlderFilesLoadWithoutOne) {
    test::TempDir app;
    const AppDir dir(app.path());
    SiteRecord site = test::filledSite();
    saveProfile(dir, "Plain", site);
    const std::string before = test::readBytes(dir.path(layout::kProfiles));
    EXPECT_EQ(before.find("INDEXNOW"), std::string::npos);
    const IniFile ini(dir.path(layout::kProfiles));
    EXPECT_EQ(ini.sectionViews("Plain").size(), kStoredKeyCount);

    SiteRecord loaded;
    // loaded starts with a key, which shows that loading a profile without one clears it instead
    // of keeping it.
    loaded.indexNowKey = "left-from-before";
    loadProfile(dir, "Plain", loaded);
    EXPECT_EQ(loaded.indexNowKey, "");
    EXPECT_EQ(loaded.indexNowKeyLocation, "");
}

TEST(IndexNowKeyStore, KeyAndLocationComeBackAndAClearedKeyLeavesTheSection) {
    test::TempDir app;
    const AppDir dir(app.path());
    SiteRecord site = test::filledSite();
    site.indexNowKey = "abcd1234abcd1234";
    site.indexNowKeyLocation = "http://www.site.example/k.txt";
    saveProfile(dir, "Keyed", site);
    setLastRun(dir, "Keyed", "12/16/26");

    const IniFile ini(dir.path(layout::kProfiles));
    const auto lines = ini.sectionViews("Keyed");
    // The three extra lines are the key, its location, and the LASTRUN line that setLastRun added.
    ASSERT_EQ(lines.size(), kStoredKeyCount + 3);
    EXPECT_EQ(lines[kStoredKeyCount - 1].first, "fax"); // the 33 keys first, unchanged
    // The IndexNow lines follow right after the stored keys, with the key before its location.
    EXPECT_EQ(lines[kStoredKeyCount].first, "INDEXNOWKEY");
    EXPECT_EQ(lines[kStoredKeyCount + 1].first, "INDEXNOWKEYLOCATION");

    SiteRecord loaded;
    loadProfile(dir, "Keyed", loaded);
    EXPECT_EQ(loaded.indexNowKey, site.indexNowKey);
    EXPECT_EQ(loaded.indexNowKeyLocation, site.indexNowKeyLocation);

    site.indexNowKey.clear();
    site.indexNowKeyLocation.clear();
    // Clearing both values and saving again removes their lines instead of writing them empty.
    saveProfile(dir, "Keyed", site);
    const IniFile after(dir.path(layout::kProfiles));
    EXPECT_FALSE(after.valueExists("Keyed", "INDEXNOWKEY"));
    EXPECT_FALSE(after.valueExists("Keyed", "INDEXNOWKEYLOCATION"));
    // Saving again keeps the last-run line, which reads back with "Last Submission: " before the
    // date.
    EXPECT_EQ(after.readString("Keyed", "LASTRUN"), "Last Submission: 12/16/26");
}

TEST(IndexNowKeyStore, SitemapAndAllUrlsComeBackAfterTheKeyAndGoWhenCleared) {
    test::TempDir app;
    const AppDir dir(app.path());
    SiteRecord site = test::filledSite();
    site.indexNowKey = "abcd1234abcd1234";
    site.indexNowSitemap = "https://www.site.example/sitemap.xml";
    site.indexNowAllUrls = true;
    saveProfile(dir, "Mapped", site);

    const IniFile ini(dir.path(layout::kProfiles));
    const auto lines = ini.sectionViews("Mapped");
    // Here the three extra lines are the key, the sitemap and the all-URLs choice; the empty
    // location writes no line.
    ASSERT_EQ(lines.size(), kStoredKeyCount + 3);
    EXPECT_EQ(lines[kStoredKeyCount - 1].first, "fax");
    EXPECT_EQ(lines[kStoredKeyCount].first, "INDEXNOWKEY");
    EXPECT_EQ(lines[kStoredKeyCount + 1].first, "INDEXNOWSITEMAP");
    EXPECT_EQ(lines[kStoredKeyCount + 2].first, "INDEXNOWALLURLS");
    // A chosen all-URLs box is stored as "1".
    EXPECT_EQ(lines[kStoredKeyCount + 2].second, "1");

    SiteRecord loaded;
    loadProfile(dir, "Mapped", loaded);
    EXPECT_EQ(loaded.indexNowKey, site.indexNowKey);
    EXPECT_EQ(loaded.indexNowSitemap, site.indexNowSitemap);
    EXPECT_TRUE(loaded.indexNowAllUrls);

    site.indexNowSitemap.clear();
    site.indexNowAllUrls = false;
    // The key stays, but the cleared sitemap and the false choice take their lines out.
    saveProfile(dir, "Mapped", site);
    const IniFile after(dir.path(layout::kProfiles));
    EXPECT_FALSE(after.valueExists("Mapped", "INDEXNOWSITEMAP"));
    EXPECT_FALSE(after.valueExists("Mapped", "INDEXNOWALLURLS"));
    // Loading into the same record resets the sitemap and the choice instead of keeping the values
    // loaded before.
    loadProfile(dir, "Mapped", loaded);
    EXPECT_EQ(loaded.indexNowSitemap, "");
    EXPECT_FALSE(loaded.indexNowAllUrls);
}

// Builds a filled site at the given scheme and address. recomputeFullUrl must follow the change so
// that the full URL matches them.
SiteRecord siteAt(const std::string& scheme, const std::string& address, const std::string& key) {
    SiteRecord site = test::filledSite();
    site.scheme = scheme;
    site.pageAddress = address;
    site.recomputeFullUrl();
    site.indexNowKey = key;
    return site;
}

TEST(IndexNowKeyStore, TheValuesSetLastForAnAddressReplaceWhatItsProfilesWereSavedWith) {
    test::TempDir app;
    const AppDir dir(app.path());
    SiteRecord older = siteAt("http://", "www.site.example/", "older-key-of-the-site");
    older.indexNowKeyLocation = "http://www.site.example/keys/older.txt";
    older.indexNowSitemap = "http://www.site.example/older.xml";
    older.indexNowAllUrls = true;
    saveProfile(dir, "Older", older);
    // The same address in upper case still gets the newer key, as the case table below expects.
    saveProfile(dir, "Upper case", siteAt("HTTP://", "WWW.SITE.EXAMPLE/", "older-key-of-the-site"));
    saveProfile(dir, "Keyless", siteAt("http://", "www.site.example/", ""));
    // A different address keeps its own key, because nothing was recorded for it.
    saveProfile(dir, "Elsewhere", siteAt("http://", "www.other.example/", "key-of-another-site"));

    SiteRecord newer = siteAt("http://", "www.site.example/", "newer-key-of-the-site");
    newer.indexNowSitemap = "http://www.site.example/newer.xml";
    // The newer values are recorded for the address in the database, and "Since" is then saved
    // with those same values.
    recordSiteIndexNow(dir, newer);
    saveProfile(dir, "Since", newer);

    // olderKey reports the profile's saved key only when it is non-empty and differs from the
    // recorded one. That is why Keyless, Since and Elsewhere report nothing.
    const struct {
        const char* profile;
        std::string key;
        std::optional<std::string> olderKey; // what the load tells
    } cases[] = {
        {"Older", "newer-key-of-the-site", "older-key-of-the-site"},
        {"Upper case", "newer-key-of-the-site", "older-key-of-the-site"},
        {"Keyless", "newer-key-of-the-site", std::nullopt},
        {"Since", "newer-key-of-the-site", std::nullopt},
        {"Elsewhere", "key-of-another-site", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        SiteRecord loaded;
        // olderKey starts filled, so a load with nothing to report must reset it to nullopt.
        std::optional<std::string> olderKey = "left from before";
        ASSERT_TRUE(loadStoredProfile(dir, c.profile, loaded, &olderKey));
        EXPECT_EQ(loaded.indexNowKey, c.key);
        EXPECT_EQ(olderKey, c.olderKey);
        if (c.key == newer.indexNowKey) {
            // The location, sitemap and all-URLs choice go with the key.
            EXPECT_EQ(loaded.indexNowKeyLocation, "");
            EXPECT_EQ(loaded.indexNowSitemap, newer.indexNowSitemap);
            EXPECT_FALSE(loaded.indexNowAllUrls);
        }
    }
    // The profiles themselves are left as they were saved.
    const IniFile profiles(dir.path(layout::kProfiles));
    // The file still holds the saved values, so the replacement happens only when a profile is
    // loaded.
    EXPECT_EQ(profiles.readString("Older", "INDEXNOWKEY"), "older-key-of-the-site");
    EXPECT_EQ(profiles.readString("Older", "INDEXNOWSITEMAP"), older.indexNowSitemap);

    SiteRecord loaded;
    std::optional<std::string> olderKey;
    loadProfile(dir, "Older", loaded, &olderKey);
    ASSERT_TRUE(olderKey);
    // The note names the profile and its saved key, and says that the newer key is the one kept.
    const std::string note = olderKeyNote("Older", *olderKey, loaded);
    EXPECT_NE(note.find("\"Older\" holds the IndexNow key older-key-of-the-site"),
              std::string::npos)
        << note;
    EXPECT_NE(note.find("newer-key-of-the-site, is kept"), std::string::npos) << note;
}

// A profile saved with a key, then a key set for an address: a key removed since stays
// removed and the note says so; a site without an address keeps nothing, and a load then
// makes no database.
TEST(IndexNowKeyStore, ARemovedKeyStaysRemovedAndASiteWithoutAnAddressKeepsNothing) {
    const struct {
        const char* name;
        std::string recordedAddress;
        std::string recordedKey;
        std::string loadedKey;
        std::string note; // part of the note, "" when there is none
    } cases[] = {
        {"removed since", "www.site.example/", "", "",
         "https://www.site.example/ was removed since"},
        {"no address", "", "key-without-a-site", "key-of-the-profile", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder, so one case's recorded value cannot reach the other.
        test::TempDir app;
        const AppDir dir(app.path());
        saveProfile(dir, "Keyed", siteAt("https://", "www.site.example/", "key-of-the-profile"));
        recordSiteIndexNow(dir, siteAt("https://", c.recordedAddress, c.recordedKey));
        SiteRecord loaded;
        std::optional<std::string> olderKey;
        loadProfile(dir, "Keyed", loaded, &olderKey);
        EXPECT_EQ(loaded.indexNowKey, c.loadedKey);
        if (c.note.empty()) {
            EXPECT_FALSE(olderKey);
            EXPECT_FALSE(test::exists(dir.path(kDatabaseFile)));
            continue;
        }
        ASSERT_EQ(olderKey, std::optional<std::string>("key-of-the-profile"));
        // For a removed key, the note says the https address was removed since.
        const std::string note = olderKeyNote("Keyed", *olderKey, loaded);
        EXPECT_NE(note.find(c.note), std::string::npos) << note;
    }
}

// A database made before the per-address values gains them and keeps its posts.
TEST(IndexNowKeyStore, ADatabaseOfTheVersionBeforeGainsTheValuesAndKeepsItsRows) {
    test::TempDir app;
    const AppDir dir(app.path());
    test::makeDirs(app.file("sites"));
    {
        // Only the first schema step is applied, giving the layout from before the per-address
        // values. The scope closes the database before the program opens it.
        Database before(dir.path(kDatabaseFile), appSchemaSteps().first(1));
        // A row in the older table that the upgrade has to keep.
        before.exec("INSERT INTO indexnow_endpoints(address) VALUES ('http://endpoint/')");
    }
    saveProfile(dir, "Keyed", siteAt("http://", "www.site.example/", "key-of-the-profile"));
    // Recording a value on the older database has to give it the per-address values; the load
    // below then sees the recorded key.
    recordSiteIndexNow(dir, siteAt("http://", "www.site.example/", "key-set-afterwards"));
    SiteRecord loaded;
    loadProfile(dir, "Keyed", loaded);
    EXPECT_EQ(loaded.indexNowKey, "key-set-afterwards");
    const Database db = openAppDatabase(dir);
    Statement endpoints = db.prepare("SELECT address FROM indexnow_endpoints");
    ASSERT_TRUE(endpoints.step());
    // The endpoint row inserted before the upgrade is still there when the database is reopened.
    EXPECT_EQ(endpoints.text(0), "http://endpoint/");
}

} // namespace
} // namespace veltrop

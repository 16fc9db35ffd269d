// The IndexNow key, key location, sitemap and all-URLs choice in the stored form: after the
// 33 keys, only when set, so a site without them is stored exactly as before and older
// files load without them.
#include "core/base/app_dir.h"
#include "core/base/ini_file.h"
#include "core/site/profile_store.h"
#include "core/site/site_record.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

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
    ASSERT_EQ(lines.size(), kStoredKeyCount + 3);
    EXPECT_EQ(lines[kStoredKeyCount - 1].first, "fax"); // the 33 keys first, unchanged
    EXPECT_EQ(lines[kStoredKeyCount].first, "INDEXNOWKEY");
    EXPECT_EQ(lines[kStoredKeyCount + 1].first, "INDEXNOWKEYLOCATION");

    SiteRecord loaded;
    loadProfile(dir, "Keyed", loaded);
    EXPECT_EQ(loaded.indexNowKey, site.indexNowKey);
    EXPECT_EQ(loaded.indexNowKeyLocation, site.indexNowKeyLocation);

    site.indexNowKey.clear();
    site.indexNowKeyLocation.clear();
    saveProfile(dir, "Keyed", site);
    const IniFile after(dir.path(layout::kProfiles));
    EXPECT_FALSE(after.valueExists("Keyed", "INDEXNOWKEY"));
    EXPECT_FALSE(after.valueExists("Keyed", "INDEXNOWKEYLOCATION"));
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
    ASSERT_EQ(lines.size(), kStoredKeyCount + 3);
    EXPECT_EQ(lines[kStoredKeyCount - 1].first, "fax");
    EXPECT_EQ(lines[kStoredKeyCount].first, "INDEXNOWKEY");
    EXPECT_EQ(lines[kStoredKeyCount + 1].first, "INDEXNOWSITEMAP");
    EXPECT_EQ(lines[kStoredKeyCount + 2].first, "INDEXNOWALLURLS");
    EXPECT_EQ(lines[kStoredKeyCount + 2].second, "1");

    SiteRecord loaded;
    loadProfile(dir, "Mapped", loaded);
    EXPECT_EQ(loaded.indexNowKey, site.indexNowKey);
    EXPECT_EQ(loaded.indexNowSitemap, site.indexNowSitemap);
    EXPECT_TRUE(loaded.indexNowAllUrls);

    site.indexNowSitemap.clear();
    site.indexNowAllUrls = false;
    saveProfile(dir, "Mapped", site);
    const IniFile after(dir.path(layout::kProfiles));
    EXPECT_FALSE(after.valueExists("Mapped", "INDEXNOWSITEMAP"));
    EXPECT_FALSE(after.valueExists("Mapped", "INDEXNOWALLURLS"));
    loadProfile(dir, "Mapped", loaded);
    EXPECT_EQ(loaded.indexNowSitemap, "");
    EXPECT_FALSE(loaded.indexNowAllUrls);
}

} // namespace
} // namespace veltrop

/*
 * Checks the list of sites waiting to be submitted and the named batch lists saved beside it in
 * the sites folder. Sites enter through addSite, the typed drop-down text or the submit page's
 * record, and they leave through a selected index. A batch list is saved as one .vlb file per name
 * plus a vlxbatch.vlx index of names, both written with CR LF line ends, and loading one replaces
 * the current entries. The FakePlatform collects every message and title that would be shown to
 * the user, so tests can check what was said.
 */
#include "core/base/app_dir.h"
#include "core/site/batch_lists.h"
#include "core/site/list_dialogs.h"
#include "core/site/site_record.h"
#include "core/site/sites_to_submit.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace veltrop {
namespace {

using test::crlf;
using test::FakePlatform;
using test::readBytes;
using test::TempDir;
using test::writeBytes;
using Strings = std::vector<std::string>;

// Builds a record from a scheme and an address. recomputeFullUrl runs after both parts are set,
// because the request tests show that fullUrl stays empty when it is never recomputed.
SiteRecord siteWithUrl(const std::string& scheme, const std::string& address) {
    SiteRecord s;
    s.scheme = scheme;
    s.pageAddress = address;
    s.recomputeFullUrl();
    return s;
}

TEST(SitesToSubmit, AddKeepsTheListSortedAndAddsEachExactUrlOnce) {
    SitesToSubmit sites;
    for (const char* url : {"http://b.com", "http://A.com", "", "http://a.com", "http://b.com"})
        addSite(sites, url);
    EXPECT_EQ(sites.entries, (Strings{"http://A.com", "http://a.com", "http://b.com"}));

    // addEnteredSite takes the drop-down text. It returns true when it adds and false for a repeat
    // or an empty text, so the two failed calls leave four entries.
    sites.dropDownText = "http://c.com";
    EXPECT_TRUE(addEnteredSite(sites));
    EXPECT_FALSE(addEnteredSite(sites));
    sites.dropDownText.clear();
    EXPECT_FALSE(addEnteredSite(sites));
    EXPECT_EQ(sites.entries.size(), 4u);

    addSiteUnchecked(sites, "http://b.com"); // the import adds without the presence test
    EXPECT_EQ(sites.entries, (Strings{"http://A.com", "http://a.com", "http://b.com",
                                      "http://b.com", "http://c.com"}));
}

TEST(SitesToSubmit, EnteringTheSubmitPageAddsACandidateUrlOnce) {
    struct Case {
        const char* scheme;
        const char* address;
        Strings expected;
    } cases[] = {{"http://", "", {}},
                 {"", "", {}},
                 {"https://", "", {"https://"}},
                 {"", "bare.com", {"bare.com"}},
                 {"http://", "x.com", {"http://x.com"}}};
    for (const auto& c : cases) {
        // Labels any failure with the scheme and address of its case.
        SCOPED_TRACE(std::string(c.scheme) + c.address);
        SitesToSubmit sites;
        const SiteRecord site = siteWithUrl(c.scheme, c.address);
        enterSubmitPage(sites, site);
        enterSubmitPage(sites, site);
        EXPECT_EQ(sites.entries, c.expected);
    }
}

// A missing selection and index 2 of a two-entry list both count as no selection. Each shows the
// attention message and returns false without removing anything; index 0 then removes quietly.
TEST(SitesToSubmit, RemoveWithoutSelectionShowsAttention) {
    FakePlatform platform;
    SitesToSubmit sites;
    addSite(sites, "http://a.com");
    addSite(sites, "http://b.com");
    EXPECT_FALSE(removeSelectedSite(sites, std::nullopt, platform));
    EXPECT_FALSE(removeSelectedSite(sites, 2, platform));
    ASSERT_EQ(platform.messages,
              (Strings{"You must first select an entry.", "You must first select an entry."}));
    EXPECT_EQ(platform.titles[0], "Attention!");
    EXPECT_EQ(sites.entries.size(), 2u);
    EXPECT_TRUE(removeSelectedSite(sites, 0, platform));
    EXPECT_EQ(sites.entries, Strings{"http://b.com"});
    EXPECT_EQ(platform.messages.size(), 2u);
}

// Without sites/vlxurls.vlx the drop-down keeps its items. With the file, the items become its
// lines in file order, not sorted.
TEST(SitesToSubmit, DropDownReloadsFromTheUrlListFileWhenItExists) {
    TempDir tmp;
    const AppDir dir{tmp.path()};
    SitesToSubmit sites;
    sites.dropDownItems = {"old"};
    reloadSitesDropDown(dir, sites);
    EXPECT_EQ(sites.dropDownItems, Strings{"old"});
    writeBytes(tmp.file("sites/vlxurls.vlx"), crlf({"http://z.com", "http://a.com"}));
    reloadSitesDropDown(dir, sites);
    EXPECT_EQ(sites.dropDownItems, (Strings{"http://z.com", "http://a.com"}));
}

// Each test gets a fresh temporary application folder, so the sites folder and its files start
// absent.
class BatchListTest : public ::testing::Test {
protected:
    // Reads a file under sites/ byte for byte, so the CR LF line ends are checked as well.
    std::string sitesFile(const std::string& f) const { return readBytes(tmp.file("sites/" + f)); }

    TempDir tmp;
    AppDir dir{tmp.path()};
    FakePlatform platform;
    SitesToSubmit sites;
};

// Entries added out of order are written sorted to weekly.vlb, and the name goes into
// vlxbatch.vlx. Loading into a list that already holds an entry replaces it, giving back the same
// three entries with no message.
TEST_F(BatchListTest, SaveAndLoadRoundTripInSortedOrder) {
    for (const char* url : {"http://zeta.com", "http://Alpha.com", "http://beta.com"})
        addSite(sites, url);
    ASSERT_TRUE(prepareBatchListSave(sites, platform));
    ASSERT_TRUE(saveBatchListNamed(dir, "weekly", sites, platform));

    EXPECT_EQ(sitesFile("weekly.vlb"),
              crlf({"http://Alpha.com", "http://beta.com", "http://zeta.com"}));
    EXPECT_EQ(sitesFile("vlxbatch.vlx"), crlf({"weekly"}));

    SitesToSubmit loaded;
    addSite(loaded, "http://dropped.com");
    ASSERT_TRUE(prepareBatchListLoad(dir, platform));
    loadBatchListNamed(dir, "weekly", loaded, platform);
    EXPECT_EQ(loaded.entries, sites.entries);
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(BatchListTest, LoadSortsAHandWrittenListAndKeepsItsDuplicates) {
    writeBytes(tmp.file("sites/vlxbatch.vlx"), crlf({"mine"}));
    writeBytes(tmp.file("sites/mine.vlb"), "http://b\nhttp://A\rhttp://b");
    loadBatchListNamed(dir, "mine", sites, platform);
    EXPECT_EQ(sites.entries, (Strings{"http://A", "http://b", "http://b"}));
}

// Saving "b" again rewrites b.vlb with the new entry. The index stays "b", "a": the name is
// neither repeated nor moved.
TEST_F(BatchListTest, SavingUnderAnExistingNameReplacesTheFileOnly) {
    addSite(sites, "http://one.com");
    ASSERT_TRUE(saveBatchListNamed(dir, "b", sites, platform));
    ASSERT_TRUE(saveBatchListNamed(dir, "a", sites, platform));
    addSite(sites, "http://two.com");
    ASSERT_TRUE(saveBatchListNamed(dir, "b", sites, platform));
    EXPECT_EQ(sitesFile("vlxbatch.vlx"), crlf({"b", "a"}));
    EXPECT_EQ(sitesFile("b.vlb"), crlf({"http://one.com", "http://two.com"}));
}

// Both preparations refuse with their own message, and neither one creates the sites folder.
TEST_F(BatchListTest, MessagesOfAnEmptyListAndOfNoSavedList) {
    EXPECT_FALSE(prepareBatchListSave(sites, platform));
    EXPECT_FALSE(prepareBatchListLoad(dir, platform));
    EXPECT_EQ(platform.messages, (Strings{"Before saving a batch list, you must add items.",
                                          "You cannot load a batch list until you save one."}));
    EXPECT_FALSE(test::exists(tmp.file("sites")));
}

// A name without a file, and the empty name, empty the list and report the file that
// cannot be opened.
TEST_F(BatchListTest, LoadOfANameWithoutFileEmptiesTheListAndSaysSo) {
    // The index lists "gone", but no gone.vlb exists; the empty name maps to the file ".vlb".
    writeBytes(tmp.file("sites/vlxbatch.vlx"), crlf({"gone"}));
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {{"gone", "sites/gone.vlb"}, {"", "sites/.vlb"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform reported;
        SitesToSubmit list;
        addSite(list, "http://a.com");
        // Load returns false, clears the entry added just before it, and reports once with the
        // path it tried.
        EXPECT_FALSE(loadBatchListNamed(dir, c.name, list, reported));
        EXPECT_TRUE(list.entries.empty());
        ASSERT_EQ(reported.messages.size(), 1u);
        EXPECT_NE(reported.messages[0].find(c.file), std::string::npos) << reported.messages[0];
    }
}

// The two saves put the same entry under two names.
TEST_F(BatchListTest, DeleteRemovesFileAndNameAndNothingWithoutSelection) {
    addSite(sites, "http://a.com");
    saveBatchListNamed(dir, "first", sites, platform);
    saveBatchListNamed(dir, "second", sites, platform);

    // With no selection nothing is deleted and the names come back unchanged. Deleting "first"
    // removes both its .vlb and its index line, while "second" stays, and no message is shown.
    EXPECT_EQ(deleteBatchListNamed(dir, std::nullopt, platform).names,
              (Strings{"first", "second"}));
    EXPECT_EQ(deleteBatchListNamed(dir, "first", platform).names, Strings{"second"});
    EXPECT_FALSE(test::exists(tmp.file("sites/first.vlb")));
    EXPECT_TRUE(test::exists(tmp.file("sites/second.vlb")));
    EXPECT_EQ(sitesFile("vlxbatch.vlx"), crlf({"second"}));
    EXPECT_TRUE(platform.messages.empty());
}

} // namespace
} // namespace veltrop

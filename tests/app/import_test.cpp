/*
 * Tests the batch import, which reads "[Veltrop Profile]" INI files from the app folder's batch
 * directory into the profile store. saveSelected, importSelected and prepareSubmitSelected each
 * read the listed files. Each saves the files that name a PROFILE and leaves the last file's site
 * in the caller's record. The fixture shares one temporary app folder, a fake platform that
 * collects messages, and the record `current` that the calls overwrite. Results are checked
 * through the store's own readers and by byte comparison with stores built from single saveProfile
 * calls.
 */
#include "core/app/app_state.h"
#include "core/app/import.h"
#include "core/base/app_dir.h"
#include "core/base/engine_names.h"
#include "core/base/files.h"
#include "core/base/ini_file.h"
#include "core/engines/catalogue.h"
#include "core/site/profile_store.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace veltrop {
namespace {

using test::crlf;
using test::TempDir;

class Import : public ::testing::Test {
protected:
    TempDir dir;
    AppDir app{dir.path()};
    test::FakePlatform platform;
    SiteRecord current;

    // File names are relative to batch/, the same names the import functions are later given.
    void batchFile(const std::string& name, const std::vector<std::string>& lines) {
        test::writeBytes(dir.file("batch/" + name), crlf(lines));
    }
    // A store file that was never written reads as "", so a missing file and an empty one compare
    // alike.
    std::string store(std::string_view relative) const {
        const std::string path = app.path(relative);
        return test::exists(path) ? test::readBytes(path) : "";
    }
};

// The second file has no PROFILE: it still counts among the returned sites but is saved under no
// name and adds no address. The third file's lowercase section and keys still match.
TEST_F(Import, ThreeFilesTheSecondWithoutProfile) {
    batchFile("1.txt", {"[Veltrop Profile]", "PROFILE=One", "FORWARD=http://", "URL=one.test/",
                        "TITLE=First"});
    batchFile("2.txt", {"[Veltrop Profile]", "FORWARD=http://", "URL=two.test/", "TITLE=Second"});
    batchFile("3.txt", {"[veltrop profile]", "profile=Three", "forward=https://", "url=three.test/",
                        "title=", "key1=k", "email=me@three.test"});

    const auto sites = saveSelected(app, {"1.txt", "2.txt", "3.txt"}, current, platform);

    EXPECT_EQ(sites.size(), 3u);
    EXPECT_EQ(profileNames(app), (std::vector<std::string>{"One", "Three"}));
    EXPECT_EQ(store(layout::kUrlList), crlf({"http://one.test/", "https://three.test/"}));
    EXPECT_EQ(profileForUrl(app, "https://three.test/"), "Three");
    EXPECT_EQ(profileForUrl(app, "http://two.test/"), "");
    // The page shows the third file's data.
    EXPECT_EQ(current.fullUrl, "https://three.test/");
    // A present but empty TITLE stays empty.
    EXPECT_EQ(current.title, "");
    EXPECT_EQ(current.keys[0], "k");
    SiteRecord loaded;
    loadProfile(app, "Three", loaded);
    // The record left for the page equals what was stored under the third file's profile.
    EXPECT_EQ(loaded, current);
    EXPECT_EQ(
        platform.messages,
        std::vector<std::string>{"Batch Diretcory profiles have been saved as Veltrop Profiles."});
}

// Two files naming the same profile: the later file's data is what the profile holds, and its name
// is listed once.
TEST_F(Import, TwoFilesWithOneProfileLeaveTheLaterData) {
    batchFile("a", {"[Veltrop Profile]", "PROFILE=Acme", "URL=old.test", "TITLE=Old"});
    batchFile("b", {"[Veltrop Profile]", "PROFILE=Acme", "URL=new.test", "TITLE=New"});
    importSelected(app, {"a", "b"}, current);
    SiteRecord loaded;
    loadProfile(app, "Acme", loaded);
    EXPECT_EQ(loaded.title, "New");
    EXPECT_EQ(profileNames(app), std::vector<std::string>{"Acme"});
    // Both full URLs are listed, and both now lead to the profile.
    EXPECT_EQ(store(layout::kUrlList), crlf({"old.test", "new.test"}));
    EXPECT_EQ(profileForUrl(app, "old.test"), "Acme");
}

// An empty selection leaves `current` untouched; the one message expected below is the one
// saveSelected gives.
TEST_F(Import, MissingFilesAndNoSelectionSaveNothing) {
    current.title = "kept?";
    saveSelected(app, {}, current, platform);
    EXPECT_EQ(current.title, "kept?");
    // Neither a missing file nor a path leading out of batch/ is read, yet `current` is reset to
    // its default title.
    importSelected(app, {"gone.txt", "../escape"}, current);
    EXPECT_EQ(current.title, "None Entered");
    EXPECT_FALSE(test::exists(app.path(layout::kProfiles)));
    EXPECT_EQ(platform.messages.size(), 1u);
}

// The import must leave the four store files byte for byte as the same saves made one at a time,
// starting from the same existing profile and last-run entry.
TEST_F(Import, TheStoreEndsAsTheSameSavesMadeOneByOne) {
    // An existing store, with a profile the import saves over.
    SiteRecord existing;
    existing.pageAddress = "acme.test";
    existing.recomputeFullUrl();
    saveProfile(app, "Acme", existing);
    setLastRun(app, "Acme", "1/2/26");

    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        // i % 7 == 3 gives six files (3, 10, 17, 24, 31, 38) naming "acme", which differs from the
        // stored "Acme" only in case. i % 5 gives five addresses, each used by eight files.
        batchFile("f" + n, {"[Veltrop Profile]", i % 7 == 3 ? "PROFILE=acme" : "PROFILE=P" + n,
                            "FORWARD=http://", "URL=site" + std::to_string(i % 5) + ".test/",
                            "DESC=Site " + n});
        names.push_back("f" + n);
    }
    TempDir other;
    const AppDir oneByOne(other.path());
    saveProfile(oneByOne, "Acme", existing);
    setLastRun(oneByOne, "Acme", "1/2/26");
    for (const auto& name : names) {
        // readImportFile yields the profile name and site that the import would save for that
        // file.
        const auto imported = readImportFile(app, name);
        saveProfile(oneByOne, imported.profile, imported.site);
    }

    importSelected(app, names, current);

    for (auto file :
         {layout::kProfiles, layout::kProfileNames, layout::kUrlList, layout::kUrlMap}) {
        SCOPED_TRACE(file);
        const std::string path = oneByOne.path(file);
        EXPECT_EQ(store(file), test::readBytes(path));
    }
}

// Enough files for several readers at once: every file lands at its place in the list,
// and of two unreadable files the one earlier in the list is reported, nothing saved.
TEST_F(Import, ManyFilesAreReadInListOrderAndTheFirstFailureIsReported) {
    std::vector<std::string> names;
    for (int i = 0; i < 260; ++i) {
        const std::string n = "f" + std::to_string(i);
        batchFile(n,
                  {"[Veltrop Profile]", "PROFILE=P" + n, "FORWARD=http://", "URL=" + n + ".test"});
        // Inserting at the front makes the list run f259 down to f0, the reverse of the creation
        // order.
        names.insert(names.begin(), n); // the list in another order than the names
    }
    const auto sites = importSelected(app, names, current);
    ASSERT_EQ(sites.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(sites[i].profile, "P" + names[i]) << i;
    // The last name in the list is f0, so its site is the one left in `current`.
    EXPECT_EQ(current.fullUrl, "http://f0.test");
    EXPECT_EQ(profileNames(app).size(), names.size());

    TempDir other;
    const AppDir failing(other.path());
    for (const auto& n : names)
        test::writeBytes(other.file("batch/" + n), test::readBytes(dir.file("batch/" + n)));
    // Folders in the place of two files, read by different readers.
    for (const std::size_t i : {std::size_t{201}, std::size_t{130}}) {
        ::unlink(other.file("batch/" + names[i]).c_str());
        test::makeDirs(other.file("batch/" + names[i]));
    }
    // Positions 130 and 201 are folders. The error must name position 130, the earlier one in the
    // list.
    try {
        importSelected(failing, names, current);
        ADD_FAILURE() << "imported";
    } catch (const IoError& e) {
        EXPECT_NE(std::string(e.what()).find("/batch/" + names[130]), std::string::npos)
            << e.what();
    }
    // A failed read saves nothing, not even the files read before it.
    EXPECT_FALSE(test::exists(failing.path(layout::kProfiles)));
}

// The file without PROFILE is not added to the sites to submit. The file without FORWARD is listed
// by its bare URL. Entries already present stay, even when repeated.
TEST_F(Import, SubmitSelectedListsTheSitesAndChoosesTheEngines) {
    batchFile("1.txt", {"[Veltrop Profile]", "PROFILE=One", "FORWARD=http://", "URL=one.test/"});
    batchFile("2.txt", {"[Veltrop Profile]", "FORWARD=http://", "URL=two.test/"});
    batchFile("3.txt", {"[Veltrop Profile]", "PROFILE=Three", "URL=three.test/"});
    for (auto engines : {ImportEngines::Major, ImportEngines::All}) {
        AppState state;
        state.dir = app;
        state.availableEngines = {"Alpha", "Yahoo", "Yahoo"};
        state.sitesToSubmit.entries = {"http://one.test/"};
        prepareSubmitSelected(state, {"1.txt", "2.txt", "3.txt"}, engines);

        EXPECT_EQ(
            state.sitesToSubmit.entries,
            (std::vector<std::string>{"http://one.test/", "http://one.test/", "three.test/"}));
        EXPECT_EQ(state.site.fullUrl, "three.test/");
        EXPECT_EQ(state.currentPage, Page::Submit);
        if (engines == ImportEngines::Major) {
            EXPECT_EQ(state.engines.toSubmit.size(),
                      engine_names::kMajorEngines.size() + 1); // and IndexNow
        } else {
            // All engines are copied as listed, the repeated Yahoo included.
            EXPECT_EQ(state.engines.toSubmit,
                      (std::vector<std::string>{"Alpha", "Yahoo", "Yahoo"}));
        }
        EXPECT_EQ(state.engines.runList, state.engines.toSubmit);
    }
    // Both passes save the same two profiles, and each name is listed once.
    EXPECT_EQ(profileNames(app), (std::vector<std::string>{"One", "Three"}));
}

} // namespace
} // namespace veltrop

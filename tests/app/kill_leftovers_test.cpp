// What a process killed between two writes leaves behind, and how the next start and the
// stores themselves deal with it.
#include "core/app/app_state.h"
#include "core/base/app_dir.h"
#include "core/base/files.h"
#include "core/base/stale_files.h"
#include "core/engines/engine_lists.h"
#include "core/site/batch_lists.h"
#include "core/site/profile_store.h"

#include "tests/support/test_support.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace veltrop {
namespace {

using test::crlf;
using test::TempDir;

// Gives a file or folder a time long before this process started.
void makeOld(const std::string& path) {
    const timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::lutimes(path.c_str(), old), 0) << path;
}

class KillLeftovers : public ::testing::Test {
protected:
    void SetUp() override {
        state.dir = AppDir(dir.path());
        test::writeBytes(dir.file("data/categories.vlx"), crlf({"Personal"}));
        test::writeBytes(dir.file("data/sites.vlx"), crlf({"Yahoo"}));
        test::writeBytes(dir.file("data/vlversion.vlx"), crlf({"[VERSION]", "version=2.35", ""}));
    }
    void start() { startUp(state, store, platform); }
    SiteRecord site(const std::string& url) {
        SiteRecord s = test::filledSite();
        s.pageAddress = url;
        s.recomputeFullUrl();
        return s;
    }

    TempDir dir;
    TempDir config;
    SettingsStore store{config.file("Norvane/Veltrop.ini")};
    AppState state;
    test::FakePlatform platform;
};

TEST(StaleFileNames, OnlyThePatternsOfTheProgramsOwnTemporariesMatch) {
    EXPECT_TRUE(isAtomicWriteTemporary(".vlxplist.vlx.a1B2c3"));
    EXPECT_TRUE(isAtomicWriteTemporary(".Veltrop.ini.ZZZZZZ", "Veltrop.ini"));
    EXPECT_FALSE(isAtomicWriteTemporary(".Veltrop.ini.ZZZZZZ", "other.ini"));
    for (const char* name : {"vlxplist.vlx.a1B2c3", "..a1B2c3", ".vlxplist.vlx.a1B2c", ".x.a1B2-3",
                             ".vlxplist.vlx_a1B2c3", ".vlxplist.vlx.a1B2c34"})
        EXPECT_FALSE(isAtomicWriteTemporary(name)) << name;
    EXPECT_TRUE(isUpdateStagingFolder(".update-Ab12Cd"));
    EXPECT_FALSE(isUpdateStagingFolder(".update-Ab12C"));
    EXPECT_FALSE(isUpdateStagingFolder("update-Ab12Cd"));
}

TEST_F(KillLeftovers, StartUpRemovesTheOldTemporariesOfItsOwnWritesOnly) {
    const std::vector<std::string> stale = {dir.file("sites/.vlxprofiles.vlx.Q1w2E3"),
                                            dir.file("sites/.Mine.vlb.a1b2c3"),
                                            dir.file(".update.log.zzzzzz"),
                                            dir.file("reports/.report.txt.AAAAAA"),
                                            dir.file("data/.vlversion.vlx.b2b2b2"),
                                            config.file("Norvane/.Veltrop.ini.XyZ123"),
                                            dir.file("vleng.zip")};
    for (const auto& path : stale) {
        test::writeBytes(path, "left by a kill");
        makeOld(path);
    }
    test::writeBytes(dir.file("data/.update-Ab12Cd/Yahoo.vlx"), "staged");
    makeOld(dir.file("data/.update-Ab12Cd"));
    // Look-alikes, a temporary of a write going on now, a link and other programs' files stay.
    const std::vector<std::string> kept = {
        dir.file("sites/.vlxprofiles.vlx.Q1w2E"), dir.file("sites/notes.txt"),
        config.file("Norvane/.Other.ini.XyZ123"), dir.file("sites/.vlxplist.vlx.N0wN0w"),
        dir.file("data/.update-keep/file")};
    for (const auto& path : kept)
        test::writeBytes(path, "keep");
    for (std::size_t i = 0; i + 1 < kept.size(); ++i)
        if (i != 3)
            makeOld(kept[i]);
    ::symlink(dir.file("sites/notes.txt").c_str(), dir.file("sites/.link.vlx.L1nkL1").c_str());
    makeOld(dir.file("sites/.link.vlx.L1nkL1"));

    start();

    for (const auto& path : stale)
        EXPECT_FALSE(test::exists(path)) << path;
    EXPECT_FALSE(std::filesystem::exists(dir.file("data/.update-Ab12Cd")));
    for (const auto& path : kept)
        EXPECT_TRUE(test::exists(path)) << path;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("sites/.link.vlx.L1nkL1")));
    EXPECT_TRUE(platform.messages.empty());
}

// The state a kill between the names list and the profile file used to leave: a listed
// name without a profile. It can be deleted, and the next start drops it.
TEST_F(KillLeftovers, AListedNameWithoutAProfileIsDeletableAndGoesAtTheNextStart) {
    saveProfile(state.dir, "Keep", site("keep.example"));
    saveProfile(state.dir, "Other", site("other.example"));
    const std::string profiles = test::readBytes(dir.file("sites/vlxprofiles.vlx"));
    const std::string map = test::readBytes(dir.file("sites/vlxurlsrev.vlx"));
    saveProfile(state.dir, "Ghost", site("ghost.example"));
    test::writeBytes(dir.file("sites/vlxprofiles.vlx"), profiles); // Ghost's section is gone
    const auto cli =
        test::runCli({"--appdir", dir.path(), "profile", "delete", "Ghost"}, config.path());
    EXPECT_EQ(cli.exitCode, 0) << cli.err;
    EXPECT_EQ(profileNames(state.dir), (std::vector<std::string>{"Keep", "Other"}));

    // The same again, and this time the map still names the lost profile. A store whose
    // mark of agreement is there is taken as it stands: the start reads none of it.
    saveProfile(state.dir, "Ghost", site("ghost.example"));
    test::writeBytes(dir.file("sites/vlxprofiles.vlx"), profiles);
    test::writeBytes(dir.file("sites/vlxurlsrev.vlx"),
                     map + "[http://ghost.example]\r\nprofile=Ghost\r\n\r\n");
    ASSERT_TRUE(test::exists(dir.file("sites/vlxprofiles.ok")));
    start();
    EXPECT_EQ(profileNames(state.dir), (std::vector<std::string>{"Keep", "Other", "Ghost"}));

    // Without the mark, as a save killed between its writes leaves the store, the next start
    // drops the name, the map entry and the address that nothing uses any more, and marks
    // the store as agreeing again; a save made before that start does not mark it.
    std::filesystem::remove(dir.file("sites/vlxprofiles.ok"));
    saveProfile(state.dir, "Later", site("later.example"));
    EXPECT_FALSE(test::exists(dir.file("sites/vlxprofiles.ok")));
    start();
    EXPECT_TRUE(test::exists(dir.file("sites/vlxprofiles.ok")));
    EXPECT_EQ(profileNames(state.dir), (std::vector<std::string>{"Keep", "Other", "Later"}));
    EXPECT_EQ(profileForUrl(state.dir, "http://ghost.example"), "");
    EXPECT_EQ(profileForUrl(state.dir, "http://keep.example"), "Keep");
    EXPECT_EQ(readListFile(dir.file("sites/vlxurls.vlx")),
              (std::vector<std::string>{"http://keep.example", "http://other.example",
                                        "http://later.example"}));
    EXPECT_TRUE(platform.messages.empty());
}

// A save writes the profile before its name: one that cannot write the profile file (here
// too large for the file size limit, as a kill or a full disk would stop it there) lists no
// name without a profile.
TEST_F(KillLeftovers, ASaveThatStopsAtTheProfileFileListsNoName) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 300; // the lists fit, the profile file does not
    ::setrlimit(RLIMIT_FSIZE, &small);
    bool failed = false;
    try {
        saveProfile(state.dir, "New", site("new.example"));
    } catch (const IoError&) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(failed);
    EXPECT_EQ(profileNames(state.dir), std::vector<std::string>{});
    EXPECT_FALSE(profileExists(state.dir, "New"));
    EXPECT_EQ(readListFile(dir.file("sites/vlxurls.vlx")), std::vector<std::string>{});
    EXPECT_FALSE(test::exists(dir.file("sites/vlxprofiles.vlx")));
}

TEST_F(KillLeftovers, ListedBatchAndEngineListsWithoutTheirFileGoAtTheNextStart) {
    saveBatchList(state.dir, "Here", {"http://a.example"});
    saveBatchList(state.dir, "Gone", {"http://b.example"});
    saveEngineList(state.dir, "Mine", {"Yahoo"});
    saveEngineList(state.dir, "Lost", {"Lycos"});
    std::filesystem::remove(dir.file("sites/Gone.vlb"));
    std::filesystem::remove(dir.file("sites/Lost.vlx"));
    start();
    EXPECT_EQ(batchListNames(state.dir), std::vector<std::string>{"Here"});
    EXPECT_EQ(engineListNames(state.dir), std::vector<std::string>{"Mine"});
    EXPECT_TRUE(platform.messages.empty());
}

} // namespace
} // namespace veltrop

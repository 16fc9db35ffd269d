/*
 * Tests the start-up and shut-down sequence of AppState against a temporary application folder and
 * a separate temporary settings folder. FakePlatform collects the messages a user would see. Most
 * tests run startUp, change the state, call shutDown, and then check the written files or what a
 * second startUp restores. Read and write failures are forced by putting a folder where a file
 * should be. AppDir's path spelling rules are checked first.
 */
#include "core/app/app_state.h"
#include "core/base/app_dir.h"
#include "core/base/files.h"
#include "core/base/ini_file.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrop {
namespace {

using test::crlf;
using test::FakePlatform;
using test::TempDir;

TEST(AppDir, EverySpellingNamesOneFile) {
    const AppDir dir("/srv/app");
    // The root is given a trailing slash.
    EXPECT_EQ(dir.root(), "/srv/app/");
    // Backslashes, leading separators and doubled separators all reduce to single slashes under
    // the root.
    for (auto spelled : {"\\sites\\last.vlx", "sites\\last.vlx", "sites/last.vlx",
                         "/sites//last.vlx", "\\\\sites/\\last.vlx"})
        EXPECT_EQ(dir.path(spelled), "/srv/app/sites/last.vlx") << spelled;
    // A root of "/" does not produce a doubled slash.
    EXPECT_EQ(AppDir("/").path("\\data\\vlversion.vlx"), "/data/vlversion.vlx");
}

// An application directory with the two data files and a settings file of its own.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests that loop call SetUp again to restore the data files that an earlier round
        // removed.
        state.dir = AppDir(dir.path());
        test::writeBytes(dir.file("data/categories.vlx"), crlf({"Personal", "Business => Law"}));
        test::writeBytes(dir.file("data/sites.vlx"), crlf({"Yahoo", "excite", "Alta Vista"}));
        // Version 2.35 is the one DataVersionCheck treats as current, so no message appears by
        // default.
        test::writeBytes(dir.file("data/vlversion.vlx"), crlf({"[VERSION]", "version=2.35", ""}));
    }
    std::string file(const std::string& relative) const { return dir.file(relative); }

    TempDir dir;
    TempDir config;
    // The settings file sits in its own folder, so its writes never touch the application folder.
    SettingsStore store{config.file("Norvane/Veltrop.ini")};
    AppState state;
    FakePlatform platform;
    int signups = 0;
    // The callback only counts how often startUp invokes it.
    std::function<void()> signup = [this] { ++signups; };
};

TEST_F(StartUp, LoadsCatalogueAndRestoresNothingWhenNoSitesFolder) {
    startUp(state, store, platform, signup);
    EXPECT_TRUE(platform.messages.empty());
    // Both lists come back sorted, not in file order.
    EXPECT_EQ(state.categories, (std::vector<std::string>{"Business => Law", "Personal"}));
    EXPECT_EQ(state.availableEngines, (std::vector<std::string>{"Alta Vista", "excite", "Yahoo"}));
    // With no sites folder, the site record stays at its default.
    EXPECT_EQ(state.site, SiteRecord{});
    EXPECT_EQ(state.lookupEngine, "InfoSeek");
    EXPECT_EQ(signups, 1); // fresh user: FirstTime is true
    mainWindowShown(state);
    // The scheme default appears only once the main window is shown.
    EXPECT_EQ(state.site.scheme, "http://");
}

TEST_F(StartUp, CustomEnginesAndCustomMessage) {
    test::writeBytes(file("data/custeng.vlx"), crlf({"Yahoo", "Beta"}));
    test::writeBytes(file("sites/custmsg.vlx"), crlf({"Hello", "", "Bye"}));
    startUp(state, store, platform, signup);
    // The custom engines are merged into the sorted list, and a duplicate "Yahoo" is kept.
    EXPECT_EQ(state.availableEngines,
              (std::vector<std::string>{"Alta Vista", "Beta", "excite", "Yahoo", "Yahoo"}));
    // The empty middle line survives the load.
    EXPECT_EQ(state.customMessage, (std::vector<std::string>{"Hello", "", "Bye"}));
}

TEST_F(StartUp, TypedPortReachesTheSubmissionClientOnlyWhenAWholeNumber) {
    Settings stored;
    stored.proxyPort = "8080";
    // The stored port 8080 is what startUp hands to both clients.
    store.write(stored);
    startUp(state, store, platform, signup);
    EXPECT_EQ(state.submitProxyPort, 8080);

    struct Case {
        const char* typed;
        std::uint16_t clientPort;
        bool reported;
    };
    // The rows run in order, and a rejected entry leaves the client on the last accepted port.
    // "3128x", "" and "70000" (above 65535) are reported and keep 3128. "0x50" is taken silently
    // as 80.
    const Case cases[] = {{"3128", 3128, false},
                          {"3128x", 3128, true},
                          {"", 3128, true},
                          {"70000", 3128, true},
                          {"0x50", 80, false}};
    for (const auto& c : cases) {
        platform.messages.clear();
        proxyPortEdited(state, c.typed, platform);
        EXPECT_EQ(state.settings.proxyPort, c.typed); // the setting keeps the text as typed
        EXPECT_EQ(state.submitProxyPort, c.clientPort) << c.typed;
        EXPECT_EQ(submissionSettings(state).proxyPortNumber(), c.clientPort) << c.typed;
        if (c.reported)
            EXPECT_EQ(platform.messages,
                      std::vector<std::string>{"'" + std::string(c.typed) +
                                               "' is not a valid integer value"});
        else
            EXPECT_TRUE(platform.messages.empty()) << c.typed;
    }
    EXPECT_EQ(state.rankProxyPort, 8080); // the ranking client keeps its start-up port
}

TEST_F(StartUp, MissingDataFilesStopTheSequence) {
    struct Case {
        const char* removed;
        const char* message;
        std::size_t categories;
    };
    // A missing categories file stops the sequence before anything loads. A missing sites file
    // stops it after the two categories are read.
    const Case cases[] = {
        {"data/categories.vlx", "Category Data Missing - Please Re-Install Veltrop", 0},
        {"data/sites.vlx", "Search Engine Index Missing - Please Re-Install or update datafiles.",
         2},
    };
    for (const auto& c : cases) {
        // SetUp restores the file removed in the previous round.
        SetUp();
        ::unlink(file(c.removed).c_str());
        // These two files exist only to show that shutDown leaves them untouched.
        test::writeBytes(file("sites/last.vlx"), crlf({"[LastSaved]", "URL=kept.test", ""}));
        test::writeBytes(file("sites/custmsg.vlx"), crlf({"kept message"}));
        AppState fresh;
        fresh.dir = AppDir(dir.path());
        FakePlatform p;
        int forms = 0;
        startUp(fresh, store, p, [&] { ++forms; });
        EXPECT_EQ(p.messages, (std::vector<std::string>{c.message}));
        EXPECT_EQ(fresh.categories.size(), c.categories);
        EXPECT_TRUE(fresh.availableEngines.empty());
        EXPECT_EQ(fresh.site, SiteRecord{});
        // The sequence stops before it would call the sign-up callback.
        EXPECT_EQ(forms, 0);

        // Shutdown must not overwrite what start-up did not restore.
        EXPECT_TRUE(shutDown(fresh, store).empty());
        EXPECT_EQ(test::readBytes(file("sites/last.vlx")),
                  crlf({"[LastSaved]", "URL=kept.test", ""}));
        EXPECT_EQ(test::readBytes(file("sites/custmsg.vlx")), crlf({"kept message"}));
        EXPECT_FALSE(store.load().firstTime); // settings were written all the same
    }
}

TEST_F(StartUp, DataVersionCheck) {
    struct Case {
        const char* fileText; // nullptr: no file
        bool message;
        const char* versionInMessage;
    };
    // Rows: an exact 2.35 gives no message; 2.40 is reported with its number. A lower-case section
    // with an upper-case key is still found, but the trailing space makes "2.35 " differ, and the
    // space appears in the message. A missing file is reported with an empty version.
    const Case cases[] = {
        {"[VERSION]\r\nversion=2.35\r\n\r\n", false, ""},
        {"[VERSION]\r\nversion=2.40\r\n\r\n", true, "2.40"},
        {"[version]\r\nVERSION=2.35 \r\n", true, "2.35 "},
        {nullptr, true, ""},
    };
    for (const auto& c : cases) {
        ::unlink(file("data/vlversion.vlx").c_str());
        if (c.fileText)
            test::writeBytes(file("data/vlversion.vlx"), c.fileText);
        // Each row starts twice: only the first start may show the message, because the file then
        // holds 2.35.
        for (int start = 0; start < 2; ++start) {
            AppState s;
            s.dir = AppDir(dir.path());
            // The maker address is set so that the expected message text can be built from it.
            s.settings.endpoints.makerWebAddress = "www.norvane.example";
            FakePlatform p;
            startUp(s, store, p);
            if (c.message && start == 0) {
                ASSERT_EQ(p.messages.size(), 1u);
                EXPECT_EQ(p.messages[0],
                          std::string("You are running an outdated version of Veltrop.  Please "
                                      "visit Norvane at ") +
                              s.settings.endpoints.makerWebAddress + " to get version " +
                              c.versionInMessage + ".  This message will display only once.");
            } else {
                EXPECT_TRUE(p.messages.empty()); // shown once, then the file holds 2.35
            }
            EXPECT_EQ(IniFile(file("data/vlversion.vlx")).readString("VERSION", "version"), "2.35");
        }
    }
}

TEST_F(StartUp, ShutdownWritesEverythingAndTheNextStartRestoresIt) {
    startUp(state, store, platform, signup);
    mainWindowShown(state);
    state.site.pageAddress = "www.site.test";
    state.site.title = "T";
    // The description has three lines, to check how line breaks are stored.
    state.site.description = "one\ntwo\nthree";
    state.site.recomputeFullUrl();
    state.customMessage = {"Dear reader,", "see below"};
    state.settings.autoHtml = true;
    EXPECT_TRUE(shutDown(state, store).empty());

    EXPECT_EQ(test::readBytes(file("sites/custmsg.vlx")), crlf({"Dear reader,", "see below"}));
    const IniFile last(file("sites/last.vlx"));
    // Each line is stored followed by one space, in place of its line break.
    EXPECT_EQ(last.readString("LastSaved", "desc"), "one two three ");
    EXPECT_FALSE(last.valueExists("LastSaved", "LASTRUN"));

    AppState next;
    next.dir = AppDir(dir.path());
    FakePlatform p;
    int forms = 0;
    startUp(next, store, p, [&] { ++forms; });
    EXPECT_EQ(forms, 0); // FirstTime was written as false
    EXPECT_EQ(next.site.fullUrl, "http://www.site.test");
    // The restored description loses the trailing space.
    EXPECT_EQ(next.site.description, "one two three");
    EXPECT_TRUE(next.settings.autoHtml);
    EXPECT_EQ(next.customMessage, state.customMessage);
    // A second round trip leaves the stored description as it was.
    EXPECT_TRUE(shutDown(next, store).empty());
    // A second save gives back exactly the first stored text.
    EXPECT_EQ(IniFile(file("sites/last.vlx")).readString("LastSaved", "desc"), "one two three ");
}

// A file that is rewritten gets a new inode (the replacement is renamed over it); a hard
// link made beforehand keeps the old inode alive, so it cannot be handed out again.
TEST_F(StartUp, ShutdownRewritesOnlyTheFilesThatChange) {
    startUp(state, store, platform, signup);
    state.site.pageAddress = "www.site.test";
    state.site.recomputeFullUrl();
    state.customMessage = {"Dear reader,"};
    ASSERT_TRUE(shutDown(state, store).empty());

    const std::vector<std::string> files = {file("sites/custmsg.vlx"), file("sites/last.vlx"),
                                            config.file("Norvane/Veltrop.ini")};
    // Compares each file's inode with that of its ".kept" link, then deletes the link so
    // keepInodes can make it again.
    auto replaced = [&] {
        std::vector<bool> out;
        for (const auto& f : files) {
            struct stat now {
            }, kept{};
            EXPECT_EQ(::stat(f.c_str(), &now), 0) << f;
            EXPECT_EQ(::stat((f + ".kept").c_str(), &kept), 0) << f;
            out.push_back(now.st_ino != kept.st_ino);
            ::unlink((f + ".kept").c_str());
        }
        return out;
    };
    // ASSERT_EQ here returns only from the lambda, not from the test.
    auto keepInodes = [&] {
        for (const auto& f : files)
            ASSERT_EQ(::link(f.c_str(), (f + ".kept").c_str()), 0) << f;
    };

    AppState next;
    next.dir = AppDir(dir.path());
    FakePlatform p;
    startUp(next, store, p, signup);
    keepInodes();
    ASSERT_TRUE(shutDown(next, store).empty());
    // Saving unchanged state rewrites none of the three files, the settings file included.
    EXPECT_EQ(replaced(), (std::vector<bool>{false, false, false}));

    next.customMessage.push_back("see below");
    keepInodes();
    ASSERT_TRUE(shutDown(next, store).empty());
    // Only the custom message changed, so only custmsg.vlx gets a new inode.
    EXPECT_EQ(replaced(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(test::readBytes(file("sites/custmsg.vlx")), crlf({"Dear reader,", "see below"}));
}

// A file that start-up cannot read is reported by its path; what it holds stays at its
// default and the rest of the sequence goes on.
TEST_F(StartUp, UnreadableFilesAreReportedAndTheRestStillLoads) {
    const std::string settingsFile = config.file("Norvane/Veltrop.ini");
    // Each round makes exactly one of these five files unreadable.
    const std::string unreadable[] = {settingsFile, file("sites/last.vlx"),
                                      file("data/vlversion.vlx"), file("sites/custmsg.vlx"),
                                      file("data/custeng.vlx")};
    for (const auto& path : unreadable) {
        SCOPED_TRACE(path);
        SetUp();
        // The settings differ from the defaults, so losing this file shows up as autoHtml false
        // and one sign-up call.
        test::writeBytes(settingsFile, crlf({"[init]", "AutoHTML=1", "FirstTime=0"}));
        test::writeBytes(file("sites/last.vlx"),
                         crlf({"[LastSaved]", "FORWARD=http://", "URL=kept.test"}));
        test::writeBytes(file("sites/custmsg.vlx"), crlf({"Hello"}));
        test::writeBytes(file("data/custeng.vlx"), crlf({"Beta"}));
        // A folder in the file's place cannot be read, whoever runs the test.
        ::unlink(path.c_str());
        // A folder is created in place of the file.
        test::makeDirs(path);

        AppState s;
        s.dir = AppDir(dir.path());
        FakePlatform p;
        int forms = 0;
        startUp(s, store, p, [&] { ++forms; });
        ASSERT_EQ(p.messages.size(), 1u);
        EXPECT_NE(p.messages[0].find(path), std::string::npos) << p.messages[0];
        // The data files are still readable, so the catalogue loads.
        EXPECT_TRUE(s.dataLoaded);
        EXPECT_EQ(s.settings.autoHtml, path != settingsFile);
        EXPECT_EQ(forms, path == settingsFile ? 1 : 0);
        EXPECT_EQ(s.site.fullUrl, path == file("sites/last.vlx") ? "" : "http://kept.test");
        EXPECT_EQ(s.customMessage.size(), path == file("sites/custmsg.vlx") ? 0u : 1u);
        // The three base engines plus the custom "Beta" make four.
        EXPECT_EQ(s.availableEngines.size(), path == file("data/custeng.vlx") ? 3u : 4u);

        ::rmdir(path.c_str());
    }
}

TEST_F(StartUp, UnwritableFilesAreReportedAndShutdownGoesOn) {
    startUp(state, store, platform, signup);
    // Folders where the files should be make every write fail, for any user.
    test::makeDirs(file("sites/custmsg.vlx"));
    // Two folders mean two write failures, one for each of these files.
    test::makeDirs(file("sites/last.vlx"));
    const auto failures = shutDown(state, store);
    // The failures are reported in write order: custmsg.vlx first, then last.vlx.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].find("custmsg.vlx"), std::string::npos);
    EXPECT_NE(failures[1].find("last.vlx"), std::string::npos);
    EXPECT_FALSE(store.load().firstTime); // the settings between them were written
}

} // namespace
} // namespace veltrop

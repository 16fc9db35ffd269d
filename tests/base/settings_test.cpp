/*
 * Tests of Settings and the SettingsStore that loads and saves them in an INI file: defaults for a
 * fresh user, how stored text becomes switches, flags and numbers, which keys a save writes or
 * leaves out, and the default file path taken from the environment. Each case builds a store on a
 * path inside its own TempDir, calls load() to get a Settings, changes fields or calls set(), then
 * saves with save() or write() and reads back with load() or a separate IniFile. The two-writer
 * test relies on each write being given the Settings its program loaded, so it can tell which
 * values that program changed. The unreadable-file test checks that load() moves a bad file aside
 * once, reports it through its optional notice string, and leaves readable files untouched.
 */
#include "core/base/ini_file.h"
#include "core/base/settings.h"

#include "tests/support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace veltrop {
namespace {

using test::TempDir;

// Every byte of a literal, NUL bytes included.
template <std::size_t N> std::string bytesOf(const char (&text)[N]) {
    // N counts the literal's closing NUL, so N - 1 bytes are taken; building from a length keeps
    // embedded NUL bytes that a plain const char* constructor would stop at. For example,
    // bytesOf("a\0b") has N = 4 and gives a 3-byte string.
    return std::string(text, N - 1);
}

// The directory "none" is never created, so load() finds no file and must return the defaults
// rather than fail.
TEST(Settings, FreshUserGetsTheDefaults) {
    TempDir dir;
    const Settings s = SettingsStore(dir.file("none/Veltrop.ini")).load();
    EXPECT_EQ(s.orvikName, "Veltrop");
    // With no stored URL, orvikUrl takes the maker home page from the default endpoints.
    EXPECT_EQ(s.orvikUrl, s.endpoints.makerHomePage);
    EXPECT_FALSE(s.proxy);
    EXPECT_EQ(s.proxyServer, "");
    EXPECT_EQ(s.proxyPort, "80");
    EXPECT_EQ(s.httpTimeOut, "60");
    EXPECT_EQ(s.emailFrom, "Veltrop by Norvane");
    EXPECT_EQ(s.emailSubject, "Veltrop Report");
    // All eight sound and automatic-output switches start off.
    for (bool sw : {s.autoMail, s.autoHtml, s.autoText, s.pbForward, s.wavSubmission, s.wavSiteRun,
                    s.wavComplete, s.wavFailure})
        EXPECT_FALSE(sw);
    // firstTime is true whenever no file has recorded FirstTime=0.
    EXPECT_TRUE(s.firstTime);
    EXPECT_EQ(s.proxyPortNumber(), 80);
}

// Switches and flags decode the same text differently: a switch is on only for a value reading as
// 1 (decimal or 0x/0X hex, leading space allowed), while a flag read with default true is off only
// for "0".
TEST(Settings, SwitchAndFlagEncodings) {
    struct Case {
        const char* stored;
        bool switchOn;
        bool flag;
    };
    const Case cases[] = {
        {"1", true, true},   {"0", false, false}, {"0x1", true, true},  {"0X1", true, true},
        {"2", false, true},  {"-1", false, true}, {"abc", false, true}, {"", false, true},
        {"0x", false, true}, {" 1", true, true},  {"1 ", false, true},
    };
    for (const auto& c : cases) {
        // The second argument is the default, so text that is not a number shows through as false
        // for the switch and true for the flag, as with "abc", "" and "0x".
        EXPECT_EQ(readSwitch(c.stored, false), c.switchOn) << c.stored;
        EXPECT_EQ(readFlag(c.stored, true), c.flag) << c.stored;
    }
}

TEST(Settings, StoredValuesAreReadByCaseInsensitiveName) {
    TempDir dir;
    const std::string path = dir.file("Veltrop.ini");
    // Key names here differ in letter case from those save() writes, such as orvikname and PROXY.
    // AutoHTML=2 is a switch and so reads off, while FirstTime=7 is a flag and so reads on.
    test::writeBytes(
        path, test::crlf({"[INIT]", "orvikname=Acme Reports", "PROXY=0x1",
                          "ProxyServer=proxy.local", "ProxyPort=eighty", "AutoHTML=2", "AutoText=1",
                          "FirstTime=7", "Rank.Yahoo=http://127.0.0.1:9", ""}));
    const Settings s = SettingsStore(path).load();
    EXPECT_EQ(s.orvikName, "Acme Reports");
    EXPECT_TRUE(s.proxy);
    EXPECT_EQ(s.proxyServer, "proxy.local");
    EXPECT_EQ(s.proxyPort, "eighty");
    EXPECT_EQ(s.proxyPortNumber(), 80); // not a whole number: port 80
    EXPECT_FALSE(s.autoHtml);
    EXPECT_TRUE(s.autoText);
    EXPECT_TRUE(s.firstTime);
    // A Rank.<name> key replaces only that one endpoint; the Lycos entry, absent from the file,
    // keeps its default.
    EXPECT_EQ(s.endpoints.rank.at("Yahoo"), "http://127.0.0.1:9");
    EXPECT_EQ(s.endpoints.rank.at("Lycos"), Endpoints::defaults().rank.at("Lycos"));
}

// Hex 0x50 gives 80. 65535 is the highest port accepted; 65536, a negative number, empty text and
// a trailing space all fall back to 80.
TEST(Settings, PortNumbers) {
    Settings s;
    for (auto [text, port] : std::initializer_list<std::pair<const char*, int>>{{"8080", 8080},
                                                                                {"0x50", 80},
                                                                                {"65535", 65535},
                                                                                {"65536", 80},
                                                                                {"-1", 80},
                                                                                {"", 80},
                                                                                {"8080 ", 80}}) {
        s.proxyPort = text;
        EXPECT_EQ(s.proxyPortNumber(), port) << text;
    }
}

TEST(Settings, RequestsAtOnce) {
    Settings s;
    // Empty requestsAtOnce counts as 1. Values above 50 are held at 50; zero, negative, empty and
    // non-numeric text give 1.
    EXPECT_EQ(s.requestsAtOnceNumber(), 1);
    for (auto [text, count] : std::initializer_list<std::pair<const char*, int>>{{"8", 8},
                                                                                 {"16", 16},
                                                                                 {"50", 50},
                                                                                 {"51", 50},
                                                                                 {"0", 1},
                                                                                 {"-3", 1},
                                                                                 {"", 1},
                                                                                 {"four", 1}}) {
        s.requestsAtOnce = text;
        EXPECT_EQ(s.requestsAtOnceNumber(), count) << text;
    }

    // Stored only once it differs from 1, so the file of a run one at a time keeps its bytes.
    TempDir dir;
    const SettingsStore store(dir.file("Veltrop.ini"));
    // Saving the defaults leaves RequestsAtOnce out of the file.
    store.save(Settings{});
    EXPECT_FALSE(IniFile(store.path()).valueExists("init", "RequestsAtOnce"));
    Settings changed;
    changed.requestsAtOnce = "8";
    store.save(changed);
    EXPECT_EQ(store.load().requestsAtOnceNumber(), 8);
    changed.requestsAtOnce = "1";
    store.save(changed); // once there, it stays and follows the value
    // Because the key was already in the file, saving the default writes "1" instead of dropping
    // the key.
    EXPECT_EQ(IniFile(store.path()).readString("init", "RequestsAtOnce"), "1");
}

TEST(Settings, SaveWritesEveryValueFirstTimeFalseAndKeepsOtherKeys) {
    TempDir dir;
    // The path lies in nested directories that writeBytes creates before the store is built on it.
    const std::string path = dir.file("cfg/Norvane/Veltrop.ini");
    test::writeBytes(path,
                     test::crlf({"[init]", "Unknown=kept", "Lookup.Yahoo=http://x.test", ""}));
    const SettingsStore store(path);
    Settings s = store.load();
    s.autoText = true;
    s.proxyServer = "p";
    s.endpoints.updateUrl = "http://127.0.0.1:1/vleng.zip";
    store.save(s);

    const IniFile ini(path);
    // The file had no FirstTime, so load() gave firstTime true, yet save() writes 0: a saved file
    // marks a later start as not the first.
    EXPECT_EQ(ini.readString("init", "FirstTime"), "0");
    EXPECT_EQ(ini.readString("init", "AutoText"), "1");
    EXPECT_EQ(ini.readString("init", "AutoMail"), "0");
    EXPECT_EQ(ini.readString("init", "ProxyServer"), "p");
    EXPECT_EQ(ini.readString("init", "HTTPTimeOut"), "60");
    // Keys save() does not know, and a Lookup.* endpoint already in the file, survive the rewrite.
    EXPECT_EQ(ini.readString("init", "Unknown"), "kept");
    EXPECT_EQ(ini.readString("init", "Lookup.Yahoo"), "http://x.test");
    // A changed endpoint is written under its own key, here UpdateURL.
    EXPECT_EQ(ini.readString("init", "UpdateURL"), "http://127.0.0.1:1/vleng.zip");
    // Endpoints left at their defaults are not written.
    EXPECT_FALSE(ini.valueExists("init", "Rank.Lycos"));
    // Every one of the 23 values is there.
    for (const char* name :
         {"OrvikName",     "OrvikURL",    "Proxy",       "ProxyServer", "ProxyPort",
          "HTTPTimeOut",   "AutoMail",    "AutoHTML",    "AutoText",    "PBForward",
          "FirstTime",     "SMTPServer",  "EMAILaddr",   "EMAILFrom",   "EMAILSubject",
          "WAVSubmission", "WAVSiteRun",  "WAVComplete", "WAVFailure",  "SubmissionWAV",
          "SiteRunWAV",    "CompleteWAV", "FailureWAV"})
        EXPECT_TRUE(ini.valueExists("init", name)) << name;

    // Reading the saved file back must reproduce the values set before the save.
    const Settings back = store.load();
    EXPECT_FALSE(back.firstTime);
    EXPECT_TRUE(back.autoText);
}

// Two programs on one settings file (the window and a veltrop-cli run, or two windows):
// both read it, each changes some values, then both write, one after the other. Each
// write changes only the values its program changed, so both programs' changes are kept;
// a value both changed ends as the later write left it.
TEST(Settings, TwoWritersEachKeepTheOthersChanges) {
    using Assignments = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        std::vector<std::string> file; // the file both read; empty: none yet
        Assignments first;             // written with write (as the command line does)
        Assignments second;            // then saved as shutdown does
        Assignments expected;          // read back afterwards
    };
    const Case cases[] = {
        {"a text value and a switch",
         {"[init]", "HTTPTimeOut=10", "AutoHTML=0", "FirstTime=0"},
         {{"HTTPTimeOut", "42"}},
         {{"AutoHTML", "1"}},
         {{"HTTPTimeOut", "42"}, {"AutoHTML", "1"}, {"FirstTime", "0"}}},
        {"two switches of two windows",
         {"[init]", "AutoHTML=0", "AutoText=0", "FirstTime=0"},
         {{"AutoHTML", "1"}},
         {{"AutoText", "1"}},
         {{"AutoHTML", "1"}, {"AutoText", "1"}}},
        {"an endpoint and a value added later",
         {"[init]", "FirstTime=0"},
         {{"UpdateURL", "http://127.0.0.1:9/vleng.zip"}},
         {{"RequestsAtOnce", "8"}},
         {{"UpdateURL", "http://127.0.0.1:9/vleng.zip"}, {"RequestsAtOnce", "8"}}},
        {"a value set back to its default by one, another changed by the other",
         {"[init]", "RequestsAtOnce=8", "Rank.Yahoo=http://127.0.0.1:7", "FirstTime=0"},
         {{"RequestsAtOnce", "1"}},
         {{"Rank.Yahoo", "http://127.0.0.1:8"}},
         {{"RequestsAtOnce", "1"}, {"Rank.Yahoo", "http://127.0.0.1:8"}}},
        {"the same value changed by both: the later write stands",
         {"[init]", "HTTPTimeOut=10", "FirstTime=0"},
         {{"HTTPTimeOut", "42"}},
         {{"HTTPTimeOut", "120"}},
         {{"HTTPTimeOut", "120"}}},
        {"the first start of both: the file is made whole by the first",
         {},
         {{"SMTPServer", "127.0.0.1:2525"}},
         {{"OrvikName", "Harbour"}},
         {{"SMTPServer", "127.0.0.1:2525"},
          {"OrvikName", "Harbour"},
          {"FirstTime", "0"},
          {"HTTPTimeOut", "60"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const SettingsStore store(dir.file("Norvane/Veltrop.ini"));
        if (!c.file.empty())
            test::writeBytes(store.path(), test::crlf(c.file));
        // Both loads happen before either write, so each program's baseline is the file as it was.
        // write() and save() compare against that baseline to find what their own program changed.
        const Settings loadedByFirst = store.load();
        const Settings loadedBySecond = store.load();
        Settings first = loadedByFirst;
        for (const auto& [name, value] : c.first)
            ASSERT_TRUE(first.set(name, value)) << name;
        Settings second = loadedBySecond;
        for (const auto& [name, value] : c.second)
            ASSERT_TRUE(second.set(name, value)) << name;

        // write() runs first and save() second. Where both programs changed the same value, as in
        // the HTTPTimeOut case with 42 then 120, the value from save() is the one read back.
        store.write(first, loadedByFirst);
        store.save(second, loadedBySecond);

        const Settings back = store.load();
        for (const auto& [name, value] : c.expected) {
            std::string stored;
            // get() fills stored with the text form of a named value and returns false for an
            // unknown name.
            ASSERT_TRUE(back.get(name, stored)) << name;
            EXPECT_EQ(stored, value) << name;
        }
    }
}

// A file that cannot be settings is set aside before the defaults are written, and the
// program that sets it aside is told once; an empty file or one of blank lines is a first
// start and stays where it is.
TEST(Settings, UnreadableFileIsKeptBesideItselfAndReportedOnce) {
    struct Case {
        const char* what;
        std::string bytes;
        bool setAside;
    };
    const Case cases[] = {
        {"binary bytes with NUL",
         bytesOf("\x7f"
                 "ELF\x02\x01\x01\0\0\0[init]\r\nA=1\r\n"),
         true},
        {"a NUL inside a settings file", bytesOf("[init]\r\nOrvikName=A\0B\r\n"), true},
        {"bytes without a section line", "\xff\xfe\x9c\x81\xc3(garbage)\x80\r\nHTTPTimeOut=5\r\n",
         true},
        {"another INI file", "[LastSaved]\r\nURL=www.site.test\r\n\r\n", true},
        {"the init section in other letter case", "[INIT]\r\nHTTPTimeOut=5\r\n", false},
        {"empty", "", false},
        {"blank lines", "\r\n\r\n  \r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const SettingsStore store(dir.file("Veltrop.ini"));
        test::writeBytes(store.path(), c.bytes);
        // readableAsSettings judges the bytes alone. By the table, NUL bytes, no section line, or
        // no init section in any letter case make a file unreadable, while empty text and blank
        // lines are readable.
        EXPECT_EQ(readableAsSettings(c.bytes), !c.setAside);

        std::string notice;
        // load() fills notice only when it sets the file aside, naming both the original path and
        // the copy.
        const Settings loaded = store.load(&notice);
        std::vector<std::string> kept;
        // The copy is found by name prefix because its suffix is not fixed by the test.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with("Veltrop.ini.unreadable-"))
                kept.push_back(entry.path().string());
        if (!c.setAside) {
            EXPECT_EQ(notice, "");
            EXPECT_TRUE(kept.empty());
            // A readable file, even an empty one, is only read, and its bytes stay unchanged.
            EXPECT_EQ(test::readBytes(store.path()), c.bytes);
            continue;
        }
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(test::readBytes(kept[0]), c.bytes);
        EXPECT_NE(notice.find(store.path()), std::string::npos) << notice;
        EXPECT_NE(notice.find(kept[0]), std::string::npos) << notice;
        // The defaults are in its place, a first start.
        EXPECT_EQ(loaded.httpTimeOut, "60");
        EXPECT_TRUE(loaded.firstTime);
        // The written file is read back separately through IniFile to show that the defaults were
        // actually stored, not only returned.
        const IniFile written(store.path(), IniLines::Whole);
        EXPECT_EQ(written.readString("init", "HTTPTimeOut"), "60");
        EXPECT_EQ(written.readString("init", "OrvikName"), "Veltrop");
        // Read again: nothing more to tell, nothing more set aside.
        std::string again;
        // The defaults written last time are readable, so a second load reports nothing and sets
        // nothing more aside.
        store.load(&again);
        EXPECT_EQ(again, "");
        std::size_t keptNow = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            keptNow += entry.path().filename().string().starts_with("Veltrop.ini.unreadable-");
        EXPECT_EQ(keptNow, 1u);
    }
}

// A setting has no length limit: the settings file keeps long values whole, where the
// stores under sites/ cut a line at 255 bytes.
TEST(Settings, LongValuesAreKeptWhole) {
    TempDir dir;
    const SettingsStore store(dir.file("Veltrop.ini"));
    // The two final bytes, above 0x7F, check that bytes outside ASCII survive a round trip along
    // with the length.
    const std::string longText = std::string(298, 'x') + "\xC3\xA9"; // 300 bytes
    Settings s;
    s.emailSubject = "Subject " + longText;
    s.emailFrom = "From " + longText;
    s.emailAddr = longText + "@example.com";
    s.orvikName = "Name " + longText;
    s.orvikUrl = "http://example.com/" + longText;
    store.save(s);

    const Settings back = store.load();
    EXPECT_EQ(back.emailSubject, s.emailSubject);
    EXPECT_EQ(back.emailFrom, s.emailFrom);
    EXPECT_EQ(back.emailAddr, s.emailAddr);
    EXPECT_EQ(back.orvikName, s.orvikName);
    EXPECT_EQ(back.orvikUrl, s.orvikUrl);

    // A long line written by hand is read whole as well.
    test::writeBytes(store.path(), test::crlf({"[init]", "EMAILSubject=" + longText, ""}));
    EXPECT_EQ(store.load().emailSubject, longText);
}

// A non-empty XDG_CONFIG_HOME is used as given. An empty or unset one falls back to HOME/.config.
// With HOME also unset, the path is relative to the working directory.
TEST(Settings, DefaultPathFollowsXdgConfigHomeThenHome) {
    struct Case {
        const char* xdg;  // nullptr: not set
        const char* home; // nullptr: not set
        const char* path;
    };
    const Case cases[] = {
        {"/tmp/cfg-home", "/home/u", "/tmp/cfg-home/Norvane/Veltrop.ini"},
        {nullptr, "/home/u", "/home/u/.config/Norvane/Veltrop.ini"},
        {"", "/home/u", "/home/u/.config/Norvane/Veltrop.ini"},
        {nullptr, nullptr, ".config/Norvane/Veltrop.ini"},
    };
    const auto put = [](const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    // getenv's pointers may be invalidated by setenv and unsetenv, so the values are copied into
    // strings before the cases change the environment.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::optional<std::string> savedXdg =
        xdg ? std::optional<std::string>(xdg) : std::nullopt;
    const std::optional<std::string> savedHome =
        home ? std::optional<std::string>(home) : std::nullopt;
    for (const auto& c : cases) {
        put("XDG_CONFIG_HOME", c.xdg);
        put("HOME", c.home);
        EXPECT_EQ(SettingsStore::defaultPath(), c.path)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
    // The environment is restored, or unset again where it was unset, so later tests in the same
    // process see it as it was.
    put("XDG_CONFIG_HOME", savedXdg ? savedXdg->c_str() : nullptr);
    put("HOME", savedHome ? savedHome->c_str() : nullptr);
}

} // namespace
} // namespace veltrop

#include "core/base/files.h"
#include "core/base/ini_file.h"
#include "core/base/text.h"

#include "tests/support/test_support.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrop {
namespace {

using test::crlf;
using test::TempDir;

TEST(IniRead, Conventions) {
    const std::string text = "[Site]\r\n"
                             "TITLE=My = page\r\n"
                             "Key =with blank\r\n"
                             " lead=x\r\n"
                             "\r\n"
                             "empty=\r\n"
                             "noequals\r\n"
                             "dup=first\n"
                             "dup=second\r"
                             ";comment=not a comment\r\n"
                             "[other]\r\n"
                             "a=1";
    const IniFile ini = IniFile::fromText(text);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"Site", "TITLE", "My = page"},        // first "=" splits
        {"site", "title", "My = page"},        // names without regard to case
        {"Site", "Key ", "with blank"},        // a blank before "=" belongs to the key
        {"Site", "Key", "<default>"},          //
        {"Site", " lead", "x"},                // nothing trimmed
        {"Site", "empty", ""},                 // present and empty
        {"Site", "dup", "first"},              // the first of two wins
        {"Site", ";comment", "not a comment"}, // no comment syntax
        {"OTHER", "a", "1"},                   // last line without a break
        {"missing", "a", "<default>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.readString(c.section, c.key, "<default>"), c.expected)
            << c.section << "/" << c.key;
    EXPECT_FALSE(ini.valueExists("Site", "noequals="));
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"Site", "other"}));
}

// A section of more than a few keys is searched through an index of its keys: it must find
// what a scan would, before and after keys are written and deleted.
TEST(IniRead, ManyKeysFoundAsInASmallSection) {
    std::vector<std::string> lines = {"[Big]"};
    for (int i = 0; i < 20; ++i)
        lines.push_back("k" + std::to_string(i) + "=v" + std::to_string(i));
    for (const char* line : {"DUP=first", "dup=second", "bare", "Mixed=m", ""})
        lines.emplace_back(line);
    IniFile ini = IniFile::fromText(crlf(lines));
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {
        {"k0", "v0"},      {"K19", "v19"},         {"dup", "first"},     {"Dup", "first"},
        {"bare", ""},      {"MIXED", "m"},         {"k20", "<default>"}, {"k1 ", "<default>"},
        {"", "<default>"}, {"bare=", "<default>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.readString("big", c.key, "<default>"), c.expected) << c.key;
    EXPECT_TRUE(ini.valueExists("BIG", "BARE"));

    ini.deleteKey("big", "dUP"); // the first of the two goes; the second is found now
    EXPECT_EQ(ini.readString("big", "dup"), "second");
    ini.deleteKey("big", "k5");
    EXPECT_FALSE(ini.valueExists("big", "k5"));
    EXPECT_EQ(ini.readString("big", "k6"), "v6");
    ini.writeString("big", "MIXED", "x"); // rewritten in its place, under its first spelling
    ini.writeString("big", "bare", "now");
    for (int i = 0; i < 100; ++i)
        ini.writeString("big", "n" + std::to_string(i), std::to_string(i));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(ini.readString("big", "N" + std::to_string(i)), std::to_string(i)) << i;
    EXPECT_EQ(ini.readString("big", "k19"), "v19");

    std::vector<std::string> expected = {"[Big]"};
    for (int i = 0; i < 20; ++i)
        if (i != 5)
            expected.push_back("k" + std::to_string(i) + "=v" + std::to_string(i));
    for (const char* line : {"dup=second", "bare=now", "Mixed=x"})
        expected.emplace_back(line);
    for (int i = 0; i < 100; ++i)
        expected.push_back("n" + std::to_string(i) + "=" + std::to_string(i));
    expected.emplace_back("");
    EXPECT_EQ(ini.toText(), crlf(expected));
}

TEST(IniRead, SectionHeadsAndOddLines) {
    const std::string text = "orphan=before any section\r\n"
                             "[a]\r\n"
                             "x=1\r\n"
                             "[not a head\r\n"
                             " [indented]\r\n"
                             "[]\r\n"
                             "y=2\r\n"
                             "[A]\r\n"
                             "z=3\r\n";
    const IniFile ini = IniFile::fromText(text);
    EXPECT_EQ(ini.readString("a", "x"), "1");
    EXPECT_EQ(ini.readString("a", "[not a head"), "");
    EXPECT_TRUE(ini.valueExists("a", "[not a head"));
    EXPECT_TRUE(ini.valueExists("a", " [indented]"));
    EXPECT_EQ(ini.readString("", "y"), "2");
    // A repeated section continues the first of that name.
    EXPECT_EQ(ini.readString("a", "z"), "3");
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"a", ""}));
}

TEST(IniRead, LinesAreCutAt255Bytes) {
    const std::string longValue(300, 'v');
    const std::string headName(260, 'h');
    const IniFile ini =
        IniFile::fromText("[s]\r\nk=" + longValue + "\r\n[" + headName + "]\r\nq=1\r\n");
    EXPECT_EQ(ini.readString("s", "k"), std::string(253, 'v'));
    // A head longer than a line is cut, loses its "]" and is a key line of [s].
    EXPECT_FALSE(ini.sectionExists(headName));
    EXPECT_EQ(ini.readString("s", "q"), "1");
}

TEST(IniRead, BadBytesLoadWithoutCrash) {
    std::string binary;
    for (int i = 0; i < 256; ++i)
        binary += static_cast<char>(i);
    const std::string inputs[] = {
        binary + binary,
        std::string("[s]\r\nk=a\0b\r\n", 12) + std::string("\0\0[\0]\0", 6),
        "[s]k=no line ends at all" + std::string(100000, 'x'),
        "[s]\r\nk=" + std::string(1 << 20, 'x') + "\r\nnext=1\r\n",
        std::string(1 << 20, '['),
        std::string(1 << 20, '\r'),
    };
    for (const auto& in : inputs) {
        IniFile ini = IniFile::fromText(in);
        (void)ini.readString("s", "k");
        (void)ini.sectionNames();
        ini.writeString("s", "new", "v");
        const std::string out = ini.toText();
        EXPECT_EQ(IniFile::fromText(out).readString("s", "new"), "v");
    }
    IniFile big = IniFile::fromText("[s]\r\nk=" + std::string(1 << 20, 'x') + "\r\nnext=1\r\n");
    EXPECT_EQ(big.readString("s", "next"), "1");
    EXPECT_EQ(big.readString("s", "k").size(), 253u);
}

TEST(IniWrite, OrderPlacesAndLayout) {
    IniFile ini = IniFile::fromText("[B]\r\nk1=old\r\nk2=two\r\n");
    ini.writeString("A", "x", "1");
    ini.writeString("b", "K1", "new"); // rewritten key keeps its place and spelling
    ini.writeString("B", "k3", "three");
    ini.writeString("a", "y", "");
    EXPECT_EQ(ini.toText(),
              crlf({"[B]", "k1=new", "k2=two", "k3=three", "", "[A]", "x=1", "y=", ""}));
}

TEST(IniWrite, LongValuesAreCutSoTheLineFits) {
    IniFile ini;
    ini.writeString("s", "TITLE", std::string(300, 't'));
    ini.writeString("s", "desc", std::string(300, 'd'));
    // A multi-byte character is never split by the cut.
    ini.writeString("s", "u", std::string(252, 'a') + "\xE2\x82\xAC");
    const auto lines = splitLines(ini.toText());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "TITLE=" + std::string(249, 't'));
    EXPECT_EQ(lines[2], "desc=" + std::string(250, 'd'));
    EXPECT_EQ(lines[3], "u=" + std::string(252, 'a'));
    for (const auto& l : lines)
        EXPECT_LE(l.size(), 255u);
}

// A line break in a section name, key or value never reaches the file as a line break:
// after a reload there is the one section with the one key, and nothing else.
TEST(IniWrite, LineBreaksCannotOpenNewLines) {
    struct Case {
        std::string section, key, value;
        std::string reloadedValue; // read back under the section and key as stored
    };
    const Case cases[] = {
        {"s", "TITLE", "evil\r\n[other]\r\nk=v", "evil  [other]  k=v"},
        {"s", "a\r\n[evil]\r\nx", "v", "v"},
        {"s", "a\rx", "v", "v"},
        {"s", "a\n[evil]", "v", "v"},
        {"s\n[x]", "k", "v", "v"},
        {"s\r\n[x]\r\n", "k", "v", "v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        IniFile ini;
        ini.writeString(c.section, c.key, c.value);
        const IniFile back = IniFile::fromText(ini.toText());
        ASSERT_EQ(back.sectionNames().size(), 1u);
        const std::string section = back.sectionNames()[0];
        const auto entries = back.sectionViews(section);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].second, c.reloadedValue);
        // The same names find what was written, in memory and after the reload.
        EXPECT_EQ(ini.readString(c.section, c.key), c.reloadedValue);
        EXPECT_EQ(back.readString(c.section, c.key), c.reloadedValue);
    }
}

// Writing many keys at once finds each key through an index of the section's keys; the
// result must be what the same writes one by one give, for every way a key can match.
TEST(IniWrite, ManyKeysAtOnceAsOneByOne) {
    const std::string longKey(300, 'K');
    // More keys than a section scans, the first ones written again in upper case.
    std::vector<std::pair<std::string, std::string>> repeatsInOtherCase;
    repeatsInOtherCase.reserve(35);
    for (int i = 0; i < 30; ++i)
        repeatsInOtherCase.emplace_back("key" + std::to_string(i), std::to_string(i));
    for (int i = 0; i < 5; ++i)
        repeatsInOtherCase.emplace_back("KEY" + std::to_string(i * 7), "again");
    const struct {
        const char* name;
        std::string text; // the file before
        std::vector<std::pair<std::string, std::string>> values;
    } cases[] = {
        {"new section", "", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", ""}}},
        {"same key twice, other case", "", {{"Key", "1"}, {"x", "2"}, {"KEY", "3"}, {"y", "4"}}},
        {"rewrite in order, unchanged",
         crlf({"[s]", "a=1", "b=2", "c=3", ""}),
         {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
        {"rewrite in another order, some new",
         crlf({"[s]", "a=1", "b=2", "c=3", ""}),
         {{"c", "z"}, {"new", "n"}, {"a", "y"}, {"b", "2"}, {"NEW", "m"}}},
        {"first of repeated keys wins",
         crlf({"[S]", "k=1", "K=2", "k=3", ""}),
         {{"k", "x"}, {"other", "o"}, {"K", "y"}}},
        {"line without equals gets a value",
         crlf({"[s]", "bare", "a=1", ""}),
         {{"BARE", "v"}, {"a", "2"}, {"b", "3"}}},
        {"key names cut and made one line",
         "",
         {{longKey, "1"}, {"k\r\ney", "2"}, {longKey + "more", "3"}, {"k  ey", "4"}}},
        {"many keys, repeats in other case", "", repeatsInOtherCase},
        {"many keys into an empty section", crlf({"[S]", ""}), repeatsInOtherCase},
        {"many keys into a section with one", crlf({"[s]", "Key3=x", ""}), repeatsInOtherCase},
        {"many keys", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto values = c.values;
        if (values.empty())
            for (int i = 0; i < 200; ++i)
                values.emplace_back("key" + std::to_string(i % 150), std::to_string(i));
        IniFile oneByOne = IniFile::fromText(c.text);
        for (const auto& [k, v] : values)
            oneByOne.writeString("s", k, v);
        std::vector<std::pair<std::string_view, std::string_view>> views(values.begin(),
                                                                         values.end());
        IniFile atOnce = IniFile::fromText(c.text);
        atOnce.writeStrings("s", views);
        EXPECT_EQ(atOnce.toText(), oneByOne.toText());
        EXPECT_EQ(atOnce.modified(), oneByOne.modified());
    }
}

TEST(IniWrite, EraseAndDelete) {
    IniFile ini = IniFile::fromText(crlf({"[a]", "x=1", "", "[b]", "y=2", "z=3", ""}));
    ini.eraseSection("A");
    ini.deleteKey("b", "Y");
    EXPECT_EQ(ini.toText(), crlf({"[b]", "z=3", ""}));
    ini.writeString("a", "x", "again"); // comes back at the end
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"b", "a"}));
}

TEST(IniFileOnDisk, MissingFileCreatedOnlyByAChange) {
    TempDir dir;
    const std::string path = dir.file("store.vlx");
    {
        IniFile ini(path);
        EXPECT_EQ(ini.readString("s", "k", "def"), "def");
        ini.save();
        EXPECT_FALSE(test::exists(path));
        ini.writeString("s", "k", "v");
        ini.save();
    }
    EXPECT_EQ(test::readBytes(path), crlf({"[s]", "k=v", ""}));

    // Unchanged: the file is not rewritten (its odd layout stays as it was).
    test::writeBytes(path, "[s]\nk=v");
    {
        IniFile ini(path);
        ini.writeString("S", "K", "v");
        EXPECT_FALSE(ini.modified());
        ini.save();
    }
    EXPECT_EQ(test::readBytes(path), "[s]\nk=v");
}

// A file far larger than the pieces save() writes at a time: untouched sections in written
// form (one larger than a piece), one that is not (LF breaks), changed and new sections.
// The file on disk is exactly the text; a write that fails part-way leaves the old file.
TEST(IniFileOnDisk, LargeFileSavedAsItsText) {
    TempDir dir;
    const std::string path = dir.file("store.vlx");
    std::string text = "[big]\r\n";
    for (int i = 0; i < 3000; ++i)
        text += "key" + std::to_string(i) + "=" + std::string(40, 'v') + "\r\n";
    text += "\r\n[lf]\nk=v\n\n";
    for (int i = 0; i < 2000; ++i)
        text += "[s" + std::to_string(i) + "]\r\nk=" + std::to_string(i) + "\r\n\r\n";
    test::writeBytes(path, text);
    std::string expected;
    {
        IniFile ini(path);
        ini.writeString("s7", "k", "changed");
        ini.writeString("s1500", "new", "key");
        for (int i = 0; i < 500; ++i)
            ini.writeString("n" + std::to_string(i), "k", std::string(100, 'n'));
        expected = ini.toText();
        ASSERT_GT(expected.size(), 3 * 64 * 1024u);
        ini.save();
    }
    EXPECT_EQ(test::readBytes(path), expected);

    const std::string before = test::readBytes(path);
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = rlim_t{100} * 1024;
    {
        IniFile ini(path);
        ini.writeString("s0", "k", "changed again");
        ::setrlimit(RLIMIT_FSIZE, &small);
        EXPECT_THROW(ini.save(), IoError);
        ::setrlimit(RLIMIT_FSIZE, &saved);
    }
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(test::readBytes(path), before);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(IniFileOnDisk, UnreadableFileIsReported) {
    TempDir dir;
    test::makeDirs(dir.file("a-folder.vlx"));
    try {
        IniFile ini(dir.file("a-folder.vlx"));
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_NE(std::string(e.what()).find("a-folder.vlx"), std::string::npos);
    }
}

TEST(AtomicWrite, ReplacesWholeAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.file("f.vlx");
    writeFileAtomic(path, "one");
    writeFileAtomic(path, "two");
    EXPECT_EQ(test::readBytes(path), "two");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(AtomicWrite, IfChangedWritesOnlyOtherBytes) {
    TempDir dir;
    const std::string path = dir.file("f.vlx");
    EXPECT_TRUE(writeFileAtomicIfChanged(path, "")); // a missing file is not an empty one
    EXPECT_TRUE(test::exists(path));
    EXPECT_FALSE(writeFileAtomicIfChanged(path, ""));
    EXPECT_TRUE(writeFileAtomicIfChanged(path, "abc"));
    EXPECT_TRUE(writeFileAtomicIfChanged(path, "abd")); // same size, other bytes
    EXPECT_FALSE(writeFileAtomicIfChanged(path, "abd"));
    EXPECT_EQ(test::readBytes(path), "abd");
}

TEST(AtomicWrite, FailureLeavesOldFileAndNoTemporary) {
    TempDir dir;
    // The target's folder does not exist: nothing can be written.
    EXPECT_THROW(writeFileAtomic(dir.file("missing/f.vlx"), "x"), IoError);

    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    const std::string path = dir.file("ro.vlx");
    writeFileAtomic(path, "old");
    ::chmod(path.c_str(), 0444);
    EXPECT_THROW(writeFileAtomic(path, "new"), IoError);
    EXPECT_EQ(test::readBytes(path), "old");
    ::chmod(dir.path().c_str(), 0555);
    ::chmod(path.c_str(), 0644);
    EXPECT_THROW(writeFileAtomic(path, "new"), IoError);
    EXPECT_EQ(test::readBytes(path), "old");
    ::chmod(dir.path().c_str(), 0755);
}

TEST(AtomicWrite, FullDiskLeavesOldFileWholeAndNoTemporary) {
    TempDir dir;
    const std::string path = dir.file("store.vlx");
    writeFileAtomic(path, "old contents");
    // A file size limit makes the write fail as a full disk would, for any user.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(writeFileAtomic(path, std::string(100000, 'x')), IoError);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(test::readBytes(path), "old contents");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(ListFile, RoundTripAndConventions) {
    TempDir dir;
    const std::string path = dir.file("list.vlx");
    EXPECT_TRUE(readListFile(path).empty()); // missing reads as empty
    writeListFile(path, {"b", "", " a ", "two\r\nlines"});
    EXPECT_EQ(test::readBytes(path), crlf({"b", "", " a ", "two  lines"}));
    EXPECT_EQ(readListFile(path), (std::vector<std::string>{"b", "", " a ", "two  lines"}));
    test::writeBytes(path, "x\ry\nz");
    EXPECT_EQ(readListFile(path), (std::vector<std::string>{"x", "y", "z"}));
}

} // namespace
} // namespace veltrop

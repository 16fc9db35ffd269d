// An untouched section is written back from the bytes it was read from only when they are
// already in written form; every other section is parsed and written by the conventions.
// Either way the file written must be the same.
#include "core/base/ini_file.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

// The file as written when every section has been parsed first.
std::string writtenAfterParsing(const std::string& text) {
    IniFile ini = IniFile::fromText(text);
    for (const auto& name : ini.sectionNames())
        ini.sectionViews(name);
    return ini.toText();
}

TEST(IniRewrite, UntouchedSectionsAreWrittenAsIfParsed) {
    const std::string line255 = "k=" + std::string(253, 'v');
    const std::string cases[] = {
        "[a]\r\nk=v\r\n\r\n[b]\r\nx=y\r\n\r\n",        // written form
        "[a]\r\nk=v\r\n",                              // no closing empty line
        "[a]\r\nk=v\r\n\r\n\r\n[b]\r\n",               // two empty lines
        "[a]\nk=v\n\n",                                // LF line breaks
        "[a]\rk=v\r\r",                                // CR line breaks
        "[a]\r\nk=v\rw=x\r\n\r\n",                     // a bare CR inside
        "[a]\r\nk=v\nw=x\r\n\r\n",                     // a bare LF inside
        "[a]\r\n\r\nk=v\r\n\r\n",                      // an empty line first
        "[a]\r\n" + line255 + "\r\n\r\n",              // a line of 255 bytes
        "[a]\r\n" + line255 + "w\r\n\r\n",             // a line of 256 bytes
        "[a]\r\nk=1\r\n\r\n[A]\r\nk=2\r\nj=3\r\n\r\n", // a repeated section
        "[a]\r\nno equals\r\n[notahead\r\n\r\n",       // odd key lines
        std::string("[a]\r\nk=\0\xff\r\n\r\n", 12),    // binary bytes
        "k=before any section\r\n[a]\r\nk=v\r\n\r\n",  // lines before a head
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(IniFile::fromText(text).toText(), writtenAfterParsing(text));
    }
    // Every line length around the 8-byte steps, with and without a bare CR after it.
    for (std::size_t len = 1; len <= 40; ++len) {
        for (const char* tail : {"\r\n", "\rz\r\n"}) {
            const std::string text = "[s]\r\n" + std::string(len, 'x') + tail + "\r\n";
            SCOPED_TRACE(testing::PrintToString(text));
            EXPECT_EQ(IniFile::fromText(text).toText(), writtenAfterParsing(text));
        }
    }
}

TEST(IniRewrite, SectionOfReadsOneSectionIncludingItsRepeats) {
    test::TempDir tmp;
    const std::string path = tmp.file("f.ini");
    test::writeBytes(path, "[a]\r\nk=1\r\n[b]\r\nk=2\r\n[A]\r\nj=3\r\n");
    const IniFile a = IniFile::sectionOf(path, "A");
    EXPECT_EQ(a.readString("a", "k"), "1");
    EXPECT_EQ(a.readString("a", "j"), "3");
    EXPECT_FALSE(a.sectionExists("b"));
    EXPECT_EQ(a.sectionNames(), std::vector<std::string>{"a"});
    EXPECT_FALSE(IniFile::sectionOf(tmp.file("missing"), "a").sectionExists("a"));
}

} // namespace
} // namespace veltrop

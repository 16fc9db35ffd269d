#include "core/base/text.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

TEST(SplitLines, LineEndsAndEmptyItems) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty text", "", {}},
        {"crlf with final break", "a\r\nb\r\n", {"a", "b"}},
        {"cr only", "a\rb\r", {"a", "b"}},
        {"lf only, no final break", "a\nb", {"a", "b"}},
        {"mixed ends", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"empty line inside", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"lf cr is two breaks", "a\n\rb", {"a", "", "b"}},
        {"blanks kept", " a \r\n", {" a "}},
        {"only a break", "\r\n", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitLines(c.text), c.lines) << c.name;
}

TEST(CutUtf8, NeverSplitsASequence) {
    const std::string e = "\xC3\xA9"; // é, two bytes
    EXPECT_EQ(cutUtf8("abcdef", 4), "abcd");
    EXPECT_EQ(cutUtf8("abc", 4), "abc");
    EXPECT_EQ(cutUtf8("ab" + e, 3), "ab");           // would split é
    EXPECT_EQ(cutUtf8("ab" + e + "c", 4), "ab" + e); // é fits
    const std::string euro = "\xE2\x82\xAC";         // three bytes
    EXPECT_EQ(cutUtf8("a" + euro, 3), "a");
    // Not UTF-8 at all: a plain byte cut.
    EXPECT_EQ(cutUtf8(std::string(10, '\x80'), 4).size(), 4u);
}

// parseInt32 reads switches and the time-out (hexadecimal forms, leading blanks);
// parseDecimalInt32 reads counts that are decimal only.
TEST(ParseInt32, AcceptsAndRefuses) {
    constexpr std::optional<std::int32_t> none;
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
        std::optional<std::int32_t> decimal;
    };
    const Case cases[] = {
        {"0", 0, 0},
        {"60", 60, 60},
        {"-1", -1, -1},
        {"+7", 7, 7},
        {"  12", 12, none},
        {"0x1", 1, none},
        {"0X1f", 31, none},
        {"$10", 16, none},
        {"2147483647", 2147483647, 2147483647},
        {"-2147483648", -2147483647 - 1, -2147483647 - 1},
        {"2147483648", none, none},
        {"", none, none},
        {"abc", none, none},
        {"5 ", none, none},
        {"0x", none, none},
        {"1.5", none, none},
        {"-", none, none},
        {"99999999999999999999", none, none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseInt32(c.text), c.value) << "'" << c.text << "'";
        EXPECT_EQ(parseDecimalInt32(c.text), c.decimal) << "'" << c.text << "'";
    }
}

TEST(ParseInt32, MessageNamesTheText) {
    try {
        toInt32("12a");
        FAIL() << "no exception";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'12a' is not a valid integer value");
    }
}

TEST(CaseRules, CompareAndSort) {
    EXPECT_TRUE(iequals("Yahoo", "yAHOO"));
    EXPECT_FALSE(iequals("Yahoo", "Yahoo "));
    EXPECT_EQ(asciiLower("ÄBC"), "Äbc"); // only A to Z change
    std::vector<std::string> v = {"Yahoo", "excite", "Alta Vista", "", "Excite"};
    sortCaseInsensitive(v);
    EXPECT_EQ(v, (std::vector<std::string>{"", "Alta Vista", "excite", "Excite", "Yahoo"}));
    EXPECT_EQ(insertSorted(v, "excite"), 4u);
    EXPECT_EQ(v,
              (std::vector<std::string>{"", "Alta Vista", "excite", "Excite", "excite", "Yahoo"}));
}

// The sort folds only A to Z, orders bytes above 127 after every ASCII letter, a prefix
// before the longer name, and keeps names that differ only in letter case in their order.
TEST(CaseRules, SortOrder) {
    const struct {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"\xC3\x84pfel", "zebra", "Alta Vista", "alta", "B"},
         {"alta", "Alta Vista", "B", "zebra", "\xC3\x84pfel"}},
        {{"b", "A", "B", "a", "b"}, {"A", "a", "b", "B", "b"}},
        {{"Engine 10", "Engine 2", "Engine 1"}, {"Engine 1", "Engine 10", "Engine 2"}},
        {{"a", "b"}, {"a", "b"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> v = c.in;
        sortCaseInsensitive(v);
        EXPECT_EQ(v, c.out) << ::testing::PrintToString(c.in);
    }
}

// The row an entry went to, also when the list grows into new storage (as a result list
// does with each engine).
TEST(CaseRules, InsertSortedTellsTheRow) {
    std::vector<std::string> v;
    const struct {
        const char* entry;
        std::size_t row;
    } cases[] = {{"m", 0}, {"B", 0}, {"z", 2}, {"a", 0}, {"M", 3}, {"b", 2}, {"", 0}};
    for (const auto& c : cases) {
        v.shrink_to_fit(); // the insert needs new storage
        const std::size_t row = insertSorted(v, c.entry);
        EXPECT_EQ(row, c.row) << c.entry;
        EXPECT_EQ(v.at(row), c.entry);
    }
    EXPECT_EQ(v, (std::vector<std::string>{"", "a", "B", "b", "m", "M", "z"}));
}

} // namespace
} // namespace veltrop

// The result-page scan, case by case.
#include "core/rank/find_rank.h"
#include "core/rank/rank_engines.h"
#include "tests/support/findrank_reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace veltrop {
namespace {

// One table row: a page transcript, the start and end markers of a result entry, the site the user
// typed, and the entry number findRank must return, where 0 means not found.
struct ScanCase {
    // Also serves as the gtest test name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string transcript;
    std::string start;
    std::string end;
    std::string site;
    int expected;
};

// InfoSeek's markers unless a case says otherwise.
const std::string kIs = "%</b>";
// The end marker used with kIs: a single space ends an entry.
const std::string kSp = " ";

std::string repeatEntries(int count, const std::string& siteAt, int where) {
    std::string out;
    for (int i = 1; i <= count; ++i)
        out += "%</b> http://www." + (i == where ? siteAt : "other" + std::to_string(i)) +
               ".example/ more\r\n";
    return out;
}

// gtest prints a parameter with this in failure messages; the name alone keeps them short.
void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name;
}

class FindrankTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(FindrankTable, GivesTheEntryNumber) {
    const ScanCase& c = GetParam();
    EXPECT_EQ(findRank(c.transcript, c.start, c.end, c.site), c.expected);
}

// The rows establish that markers and the scheme match only in their exact case while the site
// matches without case and may sit inside a longer host. Only ASCII letters are folded. An entry
// runs from its start marker to its end marker, or to the end of the text. Markers inside an entry
// or before its scheme start no new entry. An empty site or an empty start marker never matches.
INSTANTIATE_TEST_SUITE_P(
    Scan, FindrankTable,
    ::testing::Values(
        ScanCase{"NoStartMarker", "<html>http://www.site.example/ </html>", kIs, kSp,
                 "site.example", 0},
        ScanCase{"MarkerWithoutScheme", "1. %</b> www.site.example and %</b> more", kIs, kSp,
                 "site.example", 0},
        ScanCase{"SecondOfTwoEntries",
                 "7%</b> http://www.first.example/ First\r\n"
                 "5%</b> http://www.site.example/page Second\r\n",
                 kIs, kSp, "site.example", 2},
        ScanCase{"FirstEntry", "%</b> http://site.example/ %</b> http://site.example/", kIs, kSp,
                 "site.example", 1},
        ScanCase{"YahooMarkerIsUpperCaseOnly",
                 "<a href=\"http://www.one.example/\"><b>one</b></a>"
                 "<a href=\"http://www.two.example/\"><b>two</b></a>"
                 "<A HREF=\"http://www.site.example/\"><b>site</b></A>",
                 "HREF", "<b>", "site.example", 1},
        ScanCase{"SiteTypedInCapitals", "%</b> http://www.site.example/ ", kIs, kSp,
                 "WWW.Site.EXAMPLE", 1},
        ScanCase{"UrlInCapitalsMatchesLowerSite", "%</b> http://WWW.SITE.EXAMPLE/ ", kIs, kSp,
                 "www.site.example", 1},
        ScanCase{"MarkerInOtherCaseIsNoMarker", "%</B> http://www.site.example/ ", kIs, kSp,
                 "site.example", 0},
        ScanCase{"SchemeIsMatchedInLowerCaseOnly",
                 "%</b> HTTP://www.site.example/ %</b> http://www.other.example/ ", kIs, kSp,
                 "site.example", 0},
        ScanCase{"NoEndMarkerRunsToTheEnd",
                 "a href=\"http://www.one.example/\" a href=\"http://www.two.example/\"",
                 "a href=", "#FF0000\" size=-2", "three.example", 0},
        ScanCase{"NoEndMarkerSwallowsLaterEntries",
                 "a href=\"http://www.one.example/\" a href=\"http://www.two.example/\"",
                 "a href=", "#FF0000\" size=-2", "two.example", 1},
        ScanCase{"MarkersInsideAnEntryAreNotEntries",
                 "%</b> http://www.one.example/%</b>http://www.two.example/ "
                 "%</b> http://www.site.example/ ",
                 kIs, kSp, "site.example", 2},
        ScanCase{"MarkersBeforeTheSchemeCountOnce",
                 "%</b> %</b> %</b> http://www.one.example/ %</b> http://www.site.example/ ", kIs,
                 kSp, "site.example", 2},
        ScanCase{"LineBreakInsideTheUrl", "%</b> http://www.si\r\nte.example/ ", kIs, kSp,
                 "site.example", 0},
        ScanCase{"LineBreakInsideTheMarker", "%</\r\nb> http://www.site.example/ ", kIs, kSp,
                 "site.example", 0},
        ScanCase{"EmptySiteIsNeverFound", "%</b> http://www.site.example/ ", kIs, kSp, "", 0},
        ScanCase{"SiteInsideALongerHostName", "%</b> http://www.mysite.example/ ", kIs, kSp,
                 "site.example", 1},
        ScanCase{"SiteTypedWithSchemeNeedsTheExactText",
                 "%</b> http://www.site.example/ %</b> http://site.example/ ", kIs, kSp,
                 "http://site.example", 2},
        ScanCase{"EntryEndsAtTheEndMarker", "<A>http://www.one.example/</A> site.example", "<A>",
                 "</A>", "site.example", 0},
        ScanCase{"SiteBeyondTheEndMarkerIsNotInTheEntry",
                 ".&nbsp;<a href=\"http://www.one.example/\" id=\"site.example\">", ".&nbsp;",
                 "id=", "site.example", 0},
        ScanCase{"EntryNumberBeyondThePageSize", repeatEntries(60, "site", 60), kIs, kSp,
                 "www.site.example", 60},
        ScanCase{"RepeatedLettersInTheSite", "%</b> http://www.aaaab.example/ ", kIs, kSp, "AAAB",
                 1},
        ScanCase{"OverlappingPrefixInTheSite", "%</b> http://ababab.example/abababc ", kIs, kSp,
                 "ababc", 1},
        ScanCase{"LettersOnlyFoldedNotOtherBytes", "%</b> http://www.site.example/[x] ", kIs, kSp,
                 "{x}", 0},
        ScanCase{"EmptyStartMarkerIsNeverFound", "%</b> http://www.site.example/ ", "", kSp,
                 "site.example", 0},
        ScanCase{"EndMarkerAtTheSchemeGivesAnEmptyEntry",
                 "%</b> http://www.one.example/ %</b> http://www.site.example/ ", kIs, "http",
                 "site", 0}),
    [](const ::testing::TestParamInfo<ScanCase>& testCase) {
        // Uses each row's name as the test name, giving names such as
        // Scan/FindrankTable.GivesTheEntryNumber/FirstEntry.
        return std::string(testCase.param.name);
    });

// Every engine's own markers around a result entry: the entry is found, and the same
// markers written in the other letter case are not.
TEST(FindrankEngines, EachEngineFindsItsOwnEntries) {
    // Each engine's page is two entries for another site followed by one for the site, so the
    // expected entry number is 3.
    for (const auto& e : rankEngines()) {
        const std::string entry =
            std::string(e.startMarker) + " http://www.site.example/" + std::string(e.endMarker);
        const std::string other =
            std::string(e.startMarker) + " http://www.other.example/" + std::string(e.endMarker);
        EXPECT_EQ(findRank(other + other + entry, e.startMarker, e.endMarker, "site.example"), 3)
            << e.name;
        // Inverts the ASCII case of each letter in the start marker: "HREF" becomes "href", while
        // "%</b>" stays as it is.
        std::string swapped(e.startMarker);
        for (char& c : swapped)
            c = static_cast<char>(c >= 'a' && c <= 'z'   ? c - 32
                                  : c >= 'A' && c <= 'Z' ? c + 32
                                                         : c);
        // A marker with no letters is unchanged by the swap and would still match, so only markers
        // that contain letters are checked for 0.
        if (swapped != e.startMarker) {
            EXPECT_EQ(findRank(swapped + " http://www.site.example/ ", e.startMarker, e.endMarker,
                               "site.example"),
                      0)
                << e.name;
        }
    }
}

// Markers, scheme, site and end marker at every distance from each other, so each part
// of the search is met at every place of its loads.
TEST(FindrankEngines, PartsAtEveryDistance) {
    // gap runs from 0 to 299, and the moduli 37, 53 and 19 vary the other runs separately, so the
    // marker, scheme and site fall at many different alignments.
    for (std::size_t gap = 0; gap < 300; ++gap) {
        const std::string text = std::string(gap, 'x') + "%</b>" + std::string(gap % 37, 'y') +
                                 "http://www.s-ite.example/" + std::string(gap % 53, 'z') + " " +
                                 std::string(gap % 19, 'w');
        // The site, typed in capitals and with a hyphen, is found whatever the padding.
        ASSERT_EQ(findRank(text, kIs, kSp, "S-ITE.example"), 1) << gap;
        // The z run follows the URL's slash. When gap is a multiple of 53 (0, 53, 106, and so on)
        // the run is empty and "/" is followed by a space, so "/Z" is absent; gap 54 has one z and
        // gives 1.
        ASSERT_EQ(findRank(text, kIs, kSp, "s-ite.example/Z"), gap % 53 == 0 ? 0 : 1) << gap;
        // The text never contains "exampl-", so the result is 0 at every gap.
        ASSERT_EQ(findRank(text, kIs, kSp, "s-ite.exampl-"), 0) << gap;
    }
}

// The search's fast paths hand over to linear ones on text built to defeat them; the
// answer must not change.
TEST(FindrankEngines, RepetitiveTextGivesTheSameAnswer) {
    // 10000 'a' on each side of a single 'b' make a host that nearly matches a repetitive site at
    // almost every position.
    const std::string as(10000, 'a');
    const std::string text = "%</b> http://" + as + "b" + as + " ";
    const std::string half(150, 'A');
    // 150 'A' around a 'B' match, case-folded, inside the host, giving 1; with 'C' in the middle
    // nothing matches, giving 0.
    EXPECT_EQ(findRank(text, kIs, kSp, half + "B" + half), 1);
    EXPECT_EQ(findRank(text, kIs, kSp, half + "C" + half), 0);
    // The site has one more 'a' than the host holds after its 'b'; the next byte there is the
    // end-marker space, so the result is 0.
    EXPECT_EQ(findRank(text, kIs, kSp, as + "b" + as + "a"), 0);
    std::string markers;
    // Each unit "%%</</b" holds pieces of "%</b>" but never the whole marker, so only the real
    // entry after them counts, giving 1.
    for (int i = 0; i < 3000; ++i)
        markers += "%%</</b";
    markers += "%</b> http://www.site.example/ ";
    EXPECT_EQ(findRank(markers, kIs, kSp, "site.example"), 1);
    // Near matches that stop the quick search right before the end of the text.
    EXPECT_EQ(findRank("<" + std::string(13, 'B') + "id=BB", std::string(18, 'B'), "", "ab"), 0);
    // The start marker of 18 'B' plus 'x' is found at the end of a run of 40 'B', and "AB" folds
    // to match "ab" inside the entry.
    EXPECT_EQ(
        findRank(std::string(40, 'B') + "x http://ab ", std::string(18, 'B') + "x", " ", "AB"), 1);
    // 5000 colons come before the scheme. With a space after "http:" the entry ends at that space
    // before the site, giving 0; without the space the site lies inside the entry, giving 1.
    std::string colons(5000, ':');
    EXPECT_EQ(findRank("%</b>" + colons + "http: site.example ", kIs, kSp, "site.example"), 0);
    EXPECT_EQ(findRank("%</b>" + colons + "http:site.example ", kIs, kSp, "site.example"), 1);
}

// The scan against the same scan written out step by step, on generated pages, so that
// each search meets what it looks for at every place of its loads.
TEST(FindrankReference, GeneratedPagesGiveTheSameAnswer) {
    // A marker pair of its own is tested alongside every engine's pair.
    std::vector<std::pair<std::string, std::string>> markers = {{"<a", "</li>"}};
    for (const auto& e : rankEngines())
        markers.emplace_back(e.startMarker, e.endMarker);
    // The site is in lower case with a hyphen, and the pages write it as X-Y, so only a
    // case-folding match finds it.
    const std::string site = "x-y";
    const auto repeated = [](std::string_view unit, std::size_t n) {
        std::string out;
        while (out.size() < n)
            out += unit;
        return out.substr(0, n);
    };
    // Filler that holds the site's letters in both cases but no hyphen, so it never contains
    // "x-y".
    const auto plain = [&](std::size_t n) { return repeated("xX.y/Yx", n); };
    // Filler of near misses such as "x--y" and "y-X" that come close to "x-y" without containing
    // it.
    const auto nearMisses = [&](std::size_t n) { return repeated("x--y-X-.x-/", n); };
    // The site at every offset of an entry, the end marker right after it or far away,
    // behind an entry of near misses.
    for (const auto& [start, end] : markers) {
        // offset from 0 to 80 moves the site through the entry; tail values of 0, 3 and 120 put
        // the end marker right after it, close by, or far off.
        for (std::size_t offset = 0; offset <= 80; ++offset) {
            for (const std::size_t tail : {std::size_t{0}, std::size_t{3}, std::size_t{120}}) {
                const std::string entry =
                    start + "http:" + plain(offset) + "X-Y" + plain(tail) + end;
                // The first entry holds only near misses, so the site is in the second entry and 2
                // is expected.
                const std::string page = plain(offset % 17) + start + "http:" + nearMisses(40) +
                                         end + entry + plain(tail % 7);
                // The reference is checked first, so a failure here shows the page was built wrong
                // rather than findRank.
                ASSERT_EQ(test::findRankReference(page, start, end, site), 2);
                ASSERT_EQ(findRank(page, start, end, site), 2)
                    << start << " " << offset << " " << tail;
            }
        }
    }
    // Short random pages made of pieces of the markers, the scheme and the site.
    const std::vector<std::string> pieces = {"<a",  "</li>", "</", "li>", "http:", "http", ":",
                                             "x-y", "X-Y",   "x",  "-",   "--",    "y",    "a",
                                             "A",   "b",     "B",  ".",   "/",     "ab",   "<"};
    // A fixed seed gives the same 20000 pages on every run, so any failure can be reproduced.
    std::uint32_t state = 12345;
    // Xorshift32 with shifts 13, 17 and 5: a nonzero state never becomes 0, and the modulo returns
    // a value below bound.
    const auto next = [&state](std::uint32_t bound) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % bound;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string page;
        // Each page joins 1 to 30 randomly chosen pieces.
        for (std::uint32_t n = 1 + next(30); n > 0; --n)
            page += pieces[next(static_cast<std::uint32_t>(pieces.size()))];
        // Compares against the reference rather than a fixed number, and prints the failing page.
        ASSERT_EQ(findRank(page, "<a", "</li>", site),
                  test::findRankReference(page, "<a", "</li>", site))
            << page;
    }
}

} // namespace
} // namespace veltrop

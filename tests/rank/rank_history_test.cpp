// The ranking history in the folder's database, and the CSV file made from it.
#include "core/base/app_database.h"
#include "core/base/app_dir.h"
#include "core/base/text.h"
#include "core/rank/rank_history.h"
#include "tests/support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace veltrop {
namespace {

using Outcome = RankCheck::Outcome;

// Builds a check with a fixed depth of 50; position defaults to 0 and the failure text to empty.
RankCheck check(std::int64_t at, std::string site, std::string phrase, std::string source,
                Outcome outcome, int position = 0, std::string failure = {}) {
    return {at, std::move(site), std::move(phrase), std::move(source),
            50, outcome,         position,          std::move(failure)};
}

// Each test opens the app database in its own temporary folder, so the history starts empty.
class RankHistory : public ::testing::Test {
protected:
    test::TempDir dir;
    Database db = openAppDatabase(AppDir(dir.path()));
};

TEST_F(RankHistory, RowsComeBackAsRecordedInTheOrderChecked) {
    const std::vector<RankCheck> later = {
        check(2000, "mysite.example", "web promotion", "SearXNG", Outcome::Found, 7),
        check(2000, "mysite.example", "web promotion", "Brave Search", Outcome::Failed, 0,
              "429 Too Many Requests"),
    };
    const std::vector<RankCheck> earlier = {
        check(1000, "mysite.example", "web promotion", "InfoSeek", Outcome::NotFound),
    };
    // The later batch is recorded first. The history still comes back sorted by time, 1000 before
    // 2000. The two checks that share time 2000 keep the order they were recorded in.
    recordRankChecks(db, later);
    recordRankChecks(db, earlier);
    EXPECT_EQ(rankHistory(db, {}), (std::vector<RankCheck>{earlier[0], later[0], later[1]}));
}

TEST_F(RankHistory, AFailureIsNeverAPositionAndNotFoundHasNoText) {
    // The stored row is normalised: a failed check comes back with position 0 even though 5 was
    // given, and a not-found check loses both its position and its stray failure text.
    recordRankChecks(db, {check(1, "a.example", "p", "S", Outcome::Failed, 5, "timed out"),
                          check(2, "a.example", "p", "S", Outcome::NotFound, 9, "stray")});
    const auto rows = rankHistory(db, {});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].position, 0);
    EXPECT_EQ(rows[0].failure, "timed out");
    EXPECT_EQ(rows[1].position, 0);
    EXPECT_EQ(rows[1].failure, "");
}

TEST_F(RankHistory, Filters) {
    // The five checks differ one way each from the first: the case of site, source or phrase,
    // another site or source, or a later time.
    recordRankChecks(db, {
                             check(100, "mysite.example", "shoes", "SearXNG", Outcome::Found, 1),
                             check(200, "MySite.example", "shoes", "searxng", Outcome::Found, 2),
                             check(300, "mysite.example", "Shoes", "SearXNG", Outcome::Found, 3),
                             check(400, "other.example", "shoes", "Yahoo", Outcome::Found, 4),
                             check(500, "mysite.example", "shoes", "Yahoo", Outcome::Found, 5),
                         });
    // The filter fields are site, phrase, source and an optional earliest time. Site and source
    // match without regard to case, but the phrase matches exactly, so "shoes" drops the "Shoes"
    // row at 300. The time bound is inclusive, so 300 keeps 3, 4 and 5. All the fields must hold
    // at once: only the row at 200 passes all four in the sixth case.
    const struct {
        RankHistoryFilter filter;
        std::vector<int> positions;
    } cases[] = {
        {{}, {1, 2, 3, 4, 5}},
        {{"MYSITE.EXAMPLE", "", "", {}}, {1, 2, 3, 5}},
        {{"", "shoes", "", {}}, {1, 2, 4, 5}},
        {{"", "", "SEARXNG", {}}, {1, 2, 3}},
        {{"", "", "", 300}, {3, 4, 5}},
        {{"mysite.example", "shoes", "SearXNG", 150}, {2}},
        {{"nowhere.example", "", "", {}}, {}},
    };
    for (const auto& c : cases) {
        std::vector<int> positions;
        for (const auto& row : rankHistory(db, c.filter))
            positions.push_back(row.position);
        EXPECT_EQ(positions, c.positions)
            << c.filter.site << "|" << c.filter.phrase << "|" << c.filter.source;
    }
}

TEST_F(RankHistory, TheLatestCheckIsThePreviousOneForTheNext) {
    // With no history, there is no latest check.
    EXPECT_FALSE(latestRankCheck(db, "mysite.example", "shoes", "SearXNG"));
    // Two checks share time 100; the one recorded later, with position 4, must win over position
    // 9. The row at 50 is older, and the row at 900 has another phrase, so neither counts. The
    // lookup ignores case in site and source.
    recordRankChecks(db, {check(100, "mysite.example", "shoes", "SearXNG", Outcome::Found, 9),
                          check(100, "mysite.example", "shoes", "SearXNG", Outcome::Found, 4),
                          check(50, "mysite.example", "shoes", "SearXNG", Outcome::Found, 1),
                          check(900, "mysite.example", "boots", "SearXNG", Outcome::Found, 2)});
    const auto latest = latestRankCheck(db, "MySite.example", "shoes", "searxng");
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->position, 4);
}

// A smaller position is better, so going from 6 to 3 reads "+3" and from 6 to 8 reads "-2". A
// check found after a not-found one is "new", and the reverse is "lost". There is no change text
// when there is no previous check or when either side failed.
TEST(RankChange, FromThePreviousCheck) {
    const auto at = [](Outcome outcome, int position = 0) {
        return check(1, "s", "p", "S", outcome, position);
    };
    const struct {
        RankCheck now;
        std::optional<RankCheck> before;
        const char* change;
    } cases[] = {
        {at(Outcome::Found, 3), at(Outcome::Found, 6), "+3"},
        {at(Outcome::Found, 8), at(Outcome::Found, 6), "-2"},
        {at(Outcome::Found, 6), at(Outcome::Found, 6), "="},
        {at(Outcome::Found, 6), at(Outcome::NotFound), "new"},
        {at(Outcome::NotFound), at(Outcome::Found, 6), "lost"},
        {at(Outcome::NotFound), at(Outcome::NotFound), "="},
        {at(Outcome::Found, 6), std::nullopt, ""},
        {at(Outcome::Failed), at(Outcome::Found, 6), ""},
        {at(Outcome::Found, 6), at(Outcome::Failed), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(positionChange(c.now, c.before), c.change) << checkResult(c.now);
}

// Times are seconds since the epoch, written in UTC. The date-only value and the 17:10 value
// differ by 61800 seconds, which is 17 h 10 min, so a bare date means midnight. Seconds are
// optional, but an hour needs its minutes. Out-of-range fields, other layouts, trailing text and
// empty text all parse to nothing.
TEST(RankHistoryTime, ReadAndWritten) {
    EXPECT_EQ(historyTime(0), "1970-01-01 00:00:00");
    EXPECT_EQ(historyTime(1797527400), "2026-12-17 17:10:00");
    const struct {
        const char* text;
        std::optional<std::int64_t> time;
    } cases[] = {
        {"2026-12-17", 1797465600},          {"2026-12-17 17:10", 1797527400},
        {"2026-12-17 17:10:00", 1797527400}, {"1970-01-01", 0},
        {"2026-13-01", std::nullopt},        {"2026-12-17 25:00", std::nullopt},
        {"17.12.2026", std::nullopt},        {"2026-12-17x", std::nullopt},
        {"2026-12-17 17", std::nullopt},     {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseHistoryTime(c.text), c.time) << c.text;
}

// Only ticked rows that were reached become checks: Excite is unticked, and HotBot still shows its
// initial caption. The phrase argument replaces the page's phrase, and a depth that is not a
// number runs as 100. The no-match caption maps to NotFound, and the unable caption maps to
// Failed, with that caption as the failure text.
TEST(RankPage, EveryTickedEngineIsACheck) {
    RankingPageState page;
    page.site = "mysite.example";
    page.phrase = "web+promotion";
    page.depth = "abc"; // the run's depth: 100
    page.row(RankEngine::InfoSeek) = {true, "Checked InfoSeek", false, 28};
    page.row(RankEngine::Yahoo) = {true, std::string(kYahooNoMatch), false, 0};
    page.row(RankEngine::Lycos) = {true, std::string(kRankUnable), false, 0};
    page.row(RankEngine::Excite) = {false, "Checked Excite", false, 3};
    page.row(RankEngine::HotBot) = {
        true, std::string(rankEngine(RankEngine::HotBot).initialCaption), false, 0}; // not reached
    const auto checks = rankPageChecks(page, "web promotion", 77);
    ASSERT_EQ(checks.size(), 3u);
    RankCheck infoSeek =
        check(77, "mysite.example", "web promotion", "InfoSeek", Outcome::Found, 28);
    infoSeek.depth = 100;
    EXPECT_EQ(checks[0], infoSeek);
    EXPECT_EQ(checks[1].source, "Yahoo");
    EXPECT_EQ(checks[1].outcome, Outcome::NotFound);
    EXPECT_EQ(checks[2].source, "Lycos");
    EXPECT_EQ(checks[2].outcome, Outcome::Failed);
    EXPECT_EQ(checks[2].failure, kRankUnable);
}

// Reads the CSV file with Python's csv module and prints each field as hex, a row a line.
std::vector<std::vector<std::string>> readWithCsvModule(const std::string& path) {
    // utf-8-sig drops the byte-order mark, and strict mode makes Python fail on bad quoting. Each
    // field is printed as hex, with "-" for an empty field, so commas and line breaks inside
    // fields cannot break the one-row-per-line output.
    const std::string command =
        "python3 -c \"import csv,sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
        "    for row in csv.reader(f, strict=True):\n"
        "        print(' '.join(x.encode().hex() or '-' for x in row))\" '" +
        path + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // A zero status means Python parsed the whole file in strict mode without error.
    EXPECT_EQ(::pclose(pipe), 0);
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : splitLines(out)) {
        std::vector<std::string> row;
        std::size_t at = 0;
        // Splits at spaces; when no space is left, blank is the line's length and at then goes
        // past it, which ends the loop after the last field.
        while (at <= line.size()) {
            const auto blank = std::min(line.find(' ', at), line.size());
            const std::string hex = line.substr(at, blank - at);
            std::string field;
            // Turns each hex pair back into one byte; "-" leaves the field empty.
            for (std::size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
                field += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            row.push_back(field);
            at = blank + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(RankHistoryCsv, AFieldWithACommaAQuoteAndALineBreakRoundTrips) {
    // The phrase has a comma, quotes and CRLF, the second phrase has UTF-8 text, the failure text
    // has a comma, a quote and a line feed, and the third phrase starts with "=".
    const std::vector<RankCheck> checks = {
        check(1797527400, "mysite.example", "shoes, \"red\"\r\nand blue", "SearXNG", Outcome::Found,
              12),
        check(1797527401, "mysite.example", "caf\xC3\xA9", "Brave Search", Outcome::Failed, 0,
              "Brave Search answered page 1 with 401 Unauthorized: the key, \"x\"\nwas refused"),
        check(1797527402, "mysite.example", "=HYPERLINK(\"x\")", "Yahoo", Outcome::NotFound),
    };
    const std::string csv = rankHistoryCsv(checks);
    // The file opens with a UTF-8 byte-order mark before the header. Inner quotes are doubled, the
    // CRLF stays inside the quoted field, and a found row ends with an empty failure column.
    EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBFtime (UTC),site,"));
    EXPECT_NE(csv.find(",\"shoes, \"\"red\"\"\r\nand blue\",SearXNG,50,found,12,\r\n"),
              std::string::npos)
        << csv;
    test::TempDir dir;
    test::writeBytes(dir.file("history.csv"), csv);
    const auto rows = readWithCsvModule(dir.file("history.csv"));
    // Four rows, a header and three checks, even though fields hold line breaks, so the quoting
    // keeps each row whole.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_THAT(rows[0], ::testing::ElementsAre("time (UTC)", "site", "phrase", "source", "depth",
                                                "result", "position", "failure"));
    EXPECT_THAT(rows[1], ::testing::ElementsAre("2026-12-17 17:10:00", "mysite.example",
                                                "shoes, \"red\"\r\nand blue", "SearXNG", "50",
                                                "found", "12", ""));
    EXPECT_EQ(rows[2][2], "caf\xC3\xA9");
    EXPECT_EQ(rows[2][5], "failed");
    EXPECT_EQ(rows[2][7], checks[1].failure);
    // No formula: the phrase keeps its text behind a quote sign.
    EXPECT_EQ(rows[3][2], "'=HYPERLINK(\"x\")");
    // A not-found check leaves the position column empty.
    EXPECT_EQ(rows[3][6], "");
}

} // namespace
} // namespace veltrop

// The rank tracker: the followed rows in the folder's database, the change since the check
// before, the chart's runs of positions, the table as CSV, and the check of the rows
// against a search service on 127.0.0.1.
#include "core/base/app_database.h"
#include "core/base/app_dir.h"
#include "core/base/settings.h"
#include "core/rank/rank_tracker.h"
#include "tests/peers/search_api_peer.h"
#include "tests/support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace veltrop {
namespace {

using Outcome = RankCheck::Outcome;

RankCheck check(std::int64_t at, Outcome outcome, int position = 0, std::string source = "SearXNG",
                std::string phrase = "web promotion") {
    return {at, "mysite.example", std::move(phrase), std::move(source),
            50, outcome,          position,          outcome == Outcome::Failed ? "timed out" : ""};
}

class RankTracker : public ::testing::Test {
protected:
    test::TempDir dir;
    Database db = openAppDatabase(AppDir(dir.path()));
};

// trackRow matches an existing row by site, phrase and source without regard to letter case, so
// the third call only changes the depth from 50 to 30 and keeps the first spelling. trackedRows
// comes back ordered by site, which puts "a.example" first.
TEST_F(RankTracker, RowsAreKeptOnceEachAndSorted) {
    trackRow(db, {"mysite.example", "web promotion", "SearXNG", 50});
    trackRow(db, {"a.example", "shoes", "Brave Search", 20});
    // The same row in other letter case changes the depth, it is not a second row.
    trackRow(db, {"MySite.example", "web promotion", "searxng", 30});
    EXPECT_EQ(trackedRows(db), (std::vector<TrackedRow>{
                                   {"a.example", "shoes", "Brave Search", 20},
                                   {"mysite.example", "web promotion", "SearXNG", 30},
                               }));
    // Removal also matches the source without regard to case and ignores the depth. It returns
    // true only when a row was actually removed, so the second call finds nothing and returns
    // false.
    EXPECT_TRUE(untrackRow(db, {"a.example", "shoes", "brave search", 0}));
    EXPECT_FALSE(untrackRow(db, {"a.example", "shoes", "Brave Search", 0}));
    EXPECT_EQ(trackedRows(db).size(), 1u);
}

// rankMoveText compares the previous position with the latest one when both are Found: 7 to 4
// gives "up 3", and 7 to 9 gives "down 2". A Found after nothing, a miss or a failure is "new". A
// Failed latest check is "failed" whatever came before.
TEST(RankMoveText, EveryChangeInWords) {
    const struct {
        std::optional<RankCheck> latest;
        std::optional<RankCheck> previous;
        std::string text;
    } cases[] = {
        {std::nullopt, std::nullopt, ""},
        {check(2, Outcome::Found, 4), check(1, Outcome::Found, 7), "up 3"},
        {check(2, Outcome::Found, 9), check(1, Outcome::Found, 7), "down 2"},
        {check(2, Outcome::Found, 7), check(1, Outcome::Found, 7), "same"},
        {check(2, Outcome::Found, 7), std::nullopt, "new"},
        {check(2, Outcome::Found, 7), check(1, Outcome::NotFound), "new"},
        {check(2, Outcome::Found, 7), check(1, Outcome::Failed), "new"},
        {check(2, Outcome::NotFound), check(1, Outcome::Found, 3), "lost"},
        {check(2, Outcome::NotFound), check(1, Outcome::NotFound), "not found"},
        {check(2, Outcome::Failed), check(1, Outcome::Found, 3), "failed"},
    };
    // The expected text is streamed so that a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(rankMoveText(c.latest, c.previous), c.text) << c.text;
}

// trackerRows pairs each followed row with its two newest checks for the same site, phrase and
// source. The Brave Search row sorts before SearXNG and has no checks, so its position text is
// empty. The SearXNG row takes 300 (position 6) and 200 (position 5), which gives "down 1". The
// check at 100 is ignored, and so is the "shoes" check, because no followed row uses that phrase.
TEST_F(RankTracker, EachRowWithItsLastTwoChecks) {
    trackRow(db, {"mysite.example", "web promotion", "SearXNG", 50});
    trackRow(db, {"mysite.example", "web promotion", "Brave Search", 50});
    recordRankChecks(db, {check(100, Outcome::Found, 9), check(200, Outcome::Found, 5),
                          check(300, Outcome::Found, 6),
                          // another phrase, never followed
                          check(400, Outcome::Found, 1, "SearXNG", "shoes")});
    const auto rows = trackerRows(db);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].tracked.source, "Brave Search");
    EXPECT_FALSE(rows[0].latest);
    EXPECT_EQ(latestPositionText(rows[0]), "");
    ASSERT_TRUE(rows[1].latest && rows[1].previous);
    EXPECT_EQ(rows[1].latest->checked, 300);
    EXPECT_EQ(rows[1].previous->checked, 200);
    EXPECT_EQ(latestPositionText(rows[1]), "6");
    EXPECT_EQ(rankMoveText(rows[1].latest, rows[1].previous), "down 1");
}

// Consecutive Found checks form one run of (time, position) pairs. A Failed or NotFound check
// closes the run. The back-to-back misses at times 5 and 6 leave no empty run between them, and
// checks that never find the site give no runs at all.
TEST(PositionRuns, AFailureOrAMissBreaksTheLine) {
    const std::vector<RankCheck> checks = {
        check(1, Outcome::Found, 3), check(2, Outcome::Found, 4), check(3, Outcome::Failed),
        check(4, Outcome::Found, 2), check(5, Outcome::NotFound), check(6, Outcome::Failed),
        check(7, Outcome::Found, 1),
    };
    EXPECT_EQ(positionRuns(checks), (std::vector<PositionRun>{
                                        {{1, 3}, {2, 4}},
                                        {{4, 2}},
                                        {{7, 1}},
                                    }));
    EXPECT_TRUE(positionRuns({check(1, Outcome::Failed)}).empty());
}

// Each range reaches back a whole number of 86400-second days from now. All has no lower bound.
TEST(TrackerRanges, StartOfEachRange) {
    const std::int64_t now = 1'000'000'000;
    EXPECT_EQ(rangeStart(TrackerRange::Days30, now), now - std::int64_t{30} * 86400);
    EXPECT_EQ(rangeStart(TrackerRange::Days90, now), now - std::int64_t{90} * 86400);
    EXPECT_EQ(rangeStart(TrackerRange::Year, now), now - std::int64_t{365} * 86400);
    EXPECT_EQ(rangeStart(TrackerRange::All, now), std::nullopt);
}

// The CSV begins with the UTF-8 byte order mark and ends each line with CRLF. A field containing a
// comma is quoted, and a field starting with "=" gets a leading apostrophe. A failed latest check
// fills both the position and the change with "failed". Time 86400 prints as 1970-01-02 00:00:00
// UTC. A row never checked leaves the last three fields empty.
TEST(TrackerCsvFile, TheTableAsShownQuotedAndWithoutFormulas) {
    TrackerRow found{{"mysite.example", "shoes, red", "SearXNG", 50},
                     check(86400, Outcome::Found, 2),
                     check(0, Outcome::Found, 5)};
    TrackerRow formula{
        {"b.example", "=SUM(A1)", "Brave Search", 20}, check(0, Outcome::Failed), std::nullopt};
    TrackerRow unchecked{{"c.example", "p", "SearXNG", 10}, std::nullopt, std::nullopt};
    EXPECT_EQ(trackerCsv({found, formula, unchecked}),
              "\xEF\xBB\xBF"
              "site,phrase,source,depth,position,change,last check (UTC)\r\n"
              "mysite.example,\"shoes, red\",SearXNG,50,2,up 3,1970-01-02 00:00:00\r\n"
              "b.example,'=SUM(A1),Brave Search,20,failed,failed,1970-01-01 00:00:00\r\n"
              "c.example,p,SearXNG,10,,,\r\n");
}

// Only rows sharing the first row's site and phrase ("web shop") go into the command. Their
// sources are listed once each in first-seen order, so SearXNG at depths 30 and 10 appears once.
// The depth is the largest of 30, 60 and 10, which is 60. An email adds "--changes --email", and
// no rows give an empty command.
TEST(TrackerJob, TheRowsOfTheFirstSiteAndPhraseInOneCommand) {
    const std::vector<TrackedRow> rows = {
        {"mysite.example", "web shop", "SearXNG", 30},
        {"mysite.example", "other phrase", "Brave Search", 90},
        {"mysite.example", "web shop", "Brave Search", 60},
        {"mysite.example", "web shop", "SearXNG", 10},
    };
    EXPECT_EQ(trackerJobCommand(rows, ""),
              (std::vector<std::string>{"rank", "--site", "mysite.example", "--phrase", "web shop",
                                        "--depth", "60", "--source", "SearXNG", "--source",
                                        "Brave Search"}));
    EXPECT_EQ(trackerJobCommand({rows[1]}, "me@site.test"),
              (std::vector<std::string>{"rank", "--site", "mysite.example", "--phrase",
                                        "other phrase", "--depth", "90", "--source", "Brave Search",
                                        "--changes", "--email", "me@site.test"}));
    EXPECT_TRUE(trackerJobCommand({}, "me@site.test").empty());
}

// Checks against the metasearch peer, which places the site where the test says.
class TrackerCheck : public ::testing::Test, public TrackerObserver {
protected:
    // The pause is set to zero so the run has no waits, and the SearXNG instance setting points at
    // the local peer. Only the SearXNG definition is loaded, so "No Such Source" has no
    // definition.
    TrackerCheck() {
        settings.rankSourcePauseMs = "0";
        settings.set("RankSource.SearXNG.Instance", meta.base());
        sources.push_back(parseRankingSource(
            test::readBytes(test::sourceDir() + "/data/SearXNG.vrs"), "SearXNG"));
    }
    // Cancelling here, as the chosen row starts, fires the signal before that row's search, so the
    // check it would have made is dropped.
    void rowStarted(std::size_t index, std::size_t count) override {
        started.push_back(index);
        EXPECT_EQ(count, rows.size());
        if (cancelAt && index == *cancelAt)
            cancel.cancel();
    }
    void rowChecked(std::size_t index, const RankCheck& check) override {
        checked.emplace_back(index, check.outcome);
    }
    // 5000 is stamped as the checked time of every check (see the first expected check below).
    std::vector<RankCheck> run() {
        HttpSourceFetcher fetcher(settings);
        return checkTrackedRows(rows, sources, settings, fetcher, cancel, 5000, *this);
    }

    test::SearchApiPeer meta{test::SearchApiPeer::Kind::Metasearch, 10};
    Settings settings;
    std::vector<RankingSource> sources;
    // The third row spells the source in lower case; the check reports it as "SearXNG", so sources
    // are looked up without regard to case. Its depth of 10 ends before page 2.
    std::vector<TrackedRow> rows = {
        {"mysite.example", "web promotion", "SearXNG", 30},
        {"other.example", "web promotion", "No Such Source", 30},
        {"mysite.example", "shoes", "searxng", 10},
    };
    CancelSignal cancel;
    std::optional<std::size_t> cancelAt;
    std::vector<std::size_t> started;
    std::vector<std::pair<std::size_t, Outcome>> checked;
};

TEST_F(TrackerCheck, EveryRowInTurnAnUnknownSourceFails) {
    // Page 2, entry 3 with 10 results per page gives position 10 + 3 = 13.
    meta.place(2, 3, "https://www.mysite.example/");
    const auto checks = run();
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_EQ(checks[0], (RankCheck{5000, "mysite.example", "web promotion", "SearXNG", 30,
                                    Outcome::Found, 13, ""}));
    EXPECT_EQ(checks[1].outcome, Outcome::Failed);
    EXPECT_THAT(checks[1].failure, ::testing::HasSubstr("No Such Source"));
    // The second phrase finds page 2 too: the peer places by page, whatever the phrase,
    // and depth 10 never reaches it.
    EXPECT_EQ(checks[2].outcome, Outcome::NotFound);
    EXPECT_EQ(checks[2].source, "SearXNG");
    EXPECT_EQ(started, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(checked.size(), 3u);
}

TEST_F(TrackerCheck, CancelStopsBeforeTheNextRowAndDropsTheCheckItEnded) {
    meta.place(1, 1, "https://mysite.example/");
    cancelAt = 2; // cancelled as the third row starts: its walk ends at once
    const auto checks = run();
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].outcome, Outcome::Found);
    EXPECT_EQ(started, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(checked.size(), 2u);

    // The signal stays set after the first run, so it has to be reset. With cancelAt 0 the first
    // row is cancelled at once, no check is returned and no later row starts.
    cancel.reset();
    cancelAt = 0;
    started.clear();
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(started, (std::vector<std::size_t>{0}));
}

} // namespace
} // namespace veltrop

// The rank tracker: the site, phrase and source triples the user follows, kept in the
// folder's database, each with its latest check, the change since the check before, its
// positions over time, and the live checks that add to the history.
#pragma once

#include "core/rank/rank_history.h"
#include "core/rank/ranking_source.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrop {

class Database;
struct Settings;

// One followed row. Site and source match without regard to letter case, the phrase exactly.
struct TrackedRow {
    std::string site;
    std::string phrase;
    std::string source;
    int depth = 50;

    bool operator==(const TrackedRow&) const = default;
};

// Adds the row, or changes the depth of the one already followed. Throws IoError.
void trackRow(Database& db, const TrackedRow& row);
// Stops following the row; its history stays. Whether there was one.
bool untrackRow(Database& db, const TrackedRow& row);
// Every followed row, by site, phrase and source.
std::vector<TrackedRow> trackedRows(const Database& db);

// How the latest check stands against the one before it.
enum class RankMove {
    None, // no check yet
    Up,
    Down,
    Same,
    New,      // found now, not found (or never checked) before
    Lost,     // found before, not now
    NotFound, // not found now nor before
    Failed,   // the latest check failed
};
RankMove rankMove(const RankCheck& latest, const std::optional<RankCheck>& previous);
// The change in words, never by colour alone: "up 3", "down 2", "same", "new", "lost",
// "not found", "failed", or empty when there is no check.
std::string rankMoveText(const std::optional<RankCheck>& latest,
                         const std::optional<RankCheck>& previous);

// A followed row with its last two checks.
struct TrackerRow {
    TrackedRow tracked;
    std::optional<RankCheck> latest;
    std::optional<RankCheck> previous;
};
std::vector<TrackerRow> trackerRows(const Database& db);
// "12", "not found", "failed" or empty (never checked).
std::string latestPositionText(const TrackerRow& row);

// The span of time the chart shows.
enum class TrackerRange { Days30, Days90, Year, All };
// The first time inside the range ending at now; nothing for All.
std::optional<std::int64_t> rangeStart(TrackerRange range, std::int64_t now);

// A row's found positions as runs of (time, position): a check that failed or did not find
// the site ends a run, so the line shows a gap there.
using PositionRun = std::vector<std::pair<std::int64_t, int>>;
std::vector<PositionRun> positionRuns(const std::vector<RankCheck>& checks);

// What the table shows as a CSV file, in the form of the history's (a byte order mark,
// CR LF, quoted fields, no formula): site, phrase, source, depth, position, change and the
// time of the last check.
std::string trackerCsv(const std::vector<TrackerRow>& rows);

// A live source's query for a check, from the settings: the pause between requests, the
// source's instance and its API key.
LiveRankQuery liveRankQuery(const RankingSource& source, const Settings& settings, std::string site,
                            std::string phrase, int depth, SiteMatch match = SiteMatch::Host);
// One check on a live source as a row of the history; rank, when given, gets the walk's
// details.
RankCheck liveRankCheck(const RankingSource& source, const LiveRankQuery& query,
                        SourceFetcher& fetcher, CancelSignal& cancel, std::int64_t now,
                        LiveRank* rank = nullptr);

// The veltrop-cli command a scheduled job runs to check rows: "rank --site S --phrase P
// --depth D --source X..." for the rows of the first row's site and phrase (the deepest of
// their depths, each source once), with "--changes --email ADDRESS" when an address is
// given. Empty for no rows.
std::vector<std::string> trackerJobCommand(const std::vector<TrackedRow>& rows,
                                           const std::string& email);

// What a tracker check shows as it goes. Calls come from the thread running the check.
class TrackerObserver {
public:
    virtual ~TrackerObserver() = default;
    // Row index (of count) is being checked.
    virtual void rowStarted(std::size_t /*index*/, std::size_t /*count*/) {}
    virtual void rowChecked(std::size_t /*index*/, const RankCheck& /*check*/) {}
};

// Checks the rows one after another on their live sources and returns the checks made, in
// order; a row whose source is not among sources gets a failed check that says so. Once
// cancel is set no further row is started, and the check it ended is not returned (a
// cancel is no failure of the source).
std::vector<RankCheck> checkTrackedRows(const std::vector<TrackedRow>& rows,
                                        const std::vector<RankingSource>& sources,
                                        const Settings& settings, SourceFetcher& fetcher,
                                        CancelSignal& cancel, std::int64_t now,
                                        TrackerObserver& observer);

} // namespace veltrop

/*
 * Keeps the tracked rows (site, phrase, source, depth) in rank_tracked and turns the history into
 * what the tracker shows: each row's latest and previous checks, the move between them, a position
 * text, runs of found positions for a chart and a CSV export. It also checks tracked rows against
 * live ranking sources, producing RankCheck values to record, and builds the command line of a
 * scheduled job. trackerRows reads the tracked list, then each row's history, so rankMove and
 * rankMoveText see the last two checks in history order.
 */
#include "core/rank/rank_tracker.h"

#include "core/base/database.h"
#include "core/base/settings.h"

#include <algorithm>

namespace veltrop {

namespace {

// NotFound ends the switch and is returned after it, as is any value the cases do not name.
RankCheck::Outcome checkOutcome(LiveRank::Outcome outcome) {
    switch (outcome) {
    case LiveRank::Outcome::Found:
        return RankCheck::Outcome::Found;
    case LiveRank::Outcome::Failed:
        return RankCheck::Outcome::Failed;
    case LiveRank::Outcome::NotFound:
        break;
    }
    return RankCheck::Outcome::NotFound;
}

bool found(const RankCheck& check) {
    return check.outcome == RankCheck::Outcome::Found;
}

} // namespace

// An upsert: a second call for the same site, phrase and source changes only the depth, so each
// triple is stored at most once.
void trackRow(Database& db, const TrackedRow& row) {
    Database::Transaction transaction(db);
    db.prepare("INSERT INTO rank_tracked (site, phrase, source, depth) VALUES (?1, ?2, ?3, ?4) "
               "ON CONFLICT (site, phrase, source) DO UPDATE SET depth = excluded.depth")
        .bind(1, row.site)
        .bind(2, row.phrase)
        .bind(3, row.source)
        .bind(4, std::int64_t{row.depth})
        .run();
    transaction.commit();
}

// The lookup and the delete share one transaction, so the flag tells whether the deleted row was
// there. reset() finishes the lookup before the delete runs.
bool untrackRow(Database& db, const TrackedRow& row) {
    Database::Transaction transaction(db);
    Statement find =
        db.prepare("SELECT 1 FROM rank_tracked WHERE site = ?1 AND phrase = ?2 AND source = ?3");
    find.bind(1, row.site).bind(2, row.phrase).bind(3, row.source);
    const bool there = find.step();
    find.reset();
    db.prepare("DELETE FROM rank_tracked WHERE site = ?1 AND phrase = ?2 AND source = ?3")
        .bind(1, row.site)
        .bind(2, row.phrase)
        .bind(3, row.source)
        .run();
    transaction.commit();
    return there;
}

// Sorted by site, phrase, then source, so rows of one site and phrase are adjacent.
std::vector<TrackedRow> trackedRows(const Database& db) {
    std::vector<TrackedRow> rows;
    Statement select = db.prepare(
        "SELECT site, phrase, source, depth FROM rank_tracked ORDER BY site, phrase, source");
    while (select.step())
        rows.push_back({std::string(select.text(0)), std::string(select.text(1)),
                        std::string(select.text(2)), static_cast<int>(select.int64(3))});
    return rows;
}

// A failed latest wins over everything. The previous counts only when Found, so found after a
// failed or not-found previous is New. A smaller number is a better place: previous 7, latest 4 is
// Up.
RankMove rankMove(const RankCheck& latest, const std::optional<RankCheck>& previous) {
    if (latest.outcome == RankCheck::Outcome::Failed)
        return RankMove::Failed;
    const bool before = previous && found(*previous);
    if (!found(latest))
        return before ? RankMove::Lost : RankMove::NotFound;
    if (!before)
        return RankMove::New;
    if (latest.position < previous->position)
        return RankMove::Up;
    if (latest.position > previous->position)
        return RankMove::Down;
    return RankMove::Same;
}

// Up and Down give the number of places: previous 7, latest 4 reads "up 3". No latest, and None,
// give empty text.
std::string rankMoveText(const std::optional<RankCheck>& latest,
                         const std::optional<RankCheck>& previous) {
    if (!latest)
        return {};
    switch (rankMove(*latest, previous)) {
    case RankMove::Up:
        return "up " + std::to_string(previous->position - latest->position);
    case RankMove::Down:
        return "down " + std::to_string(latest->position - previous->position);
    case RankMove::Same:
        return "same";
    case RankMove::New:
        return "new";
    case RankMove::Lost:
        return "lost";
    case RankMove::NotFound:
        return "not found";
    case RankMove::Failed:
        return "failed";
    case RankMove::None:
        break;
    }
    return {};
}

// Each row reads its whole history; the last entry is the latest, the one before it the previous,
// so a row with one check has no previous.
std::vector<TrackerRow> trackerRows(const Database& db) {
    std::vector<TrackerRow> rows;
    for (TrackedRow& tracked : trackedRows(db)) {
        TrackerRow row{std::move(tracked), std::nullopt, std::nullopt};
        const auto history =
            rankHistory(db, {row.tracked.site, row.tracked.phrase, row.tracked.source, {}});
        if (!history.empty())
            row.latest = history.back();
        if (history.size() > 1)
            row.previous = history[history.size() - 2];
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string latestPositionText(const TrackerRow& row) {
    if (!row.latest)
        return {};
    switch (row.latest->outcome) {
    case RankCheck::Outcome::Found:
        return std::to_string(row.latest->position);
    case RankCheck::Outcome::Failed:
        return "failed";
    case RankCheck::Outcome::NotFound:
        break;
    }
    return "not found";
}

// Fixed day counts back from now in seconds; a year is 365 days. All gives no start, meaning no
// lower bound.
std::optional<std::int64_t> rangeStart(TrackerRange range, std::int64_t now) {
    constexpr std::int64_t kDay = 86400;
    switch (range) {
    case TrackerRange::Days30:
        return now - 30 * kDay;
    case TrackerRange::Days90:
        return now - 90 * kDay;
    case TrackerRange::Year:
        return now - 365 * kDay;
    case TrackerRange::All:
        break;
    }
    return std::nullopt;
}

// Breaks the found checks into runs at every not-found or failed check, so a chart does not join
// points across a gap. Example: found 5, found 3, failed, found 8 gives [(5, 3), (8)].
std::vector<PositionRun> positionRuns(const std::vector<RankCheck>& checks) {
    std::vector<PositionRun> runs;
    bool open = false;
    for (const RankCheck& check : checks) {
        if (!found(check)) {
            open = false;
            continue;
        }
        if (!open)
            runs.emplace_back();
        open = true;
        runs.back().emplace_back(check.checked, check.position);
    }
    return runs;
}

// Same byte order mark and CR LF as the history CSV. Site, phrase and source get the formula
// guard; position and change are passed as non-text, and the time is empty for a row never
// checked.
std::string trackerCsv(const std::vector<TrackerRow>& rows) {
    std::string out = "\xEF\xBB\xBF"
                      "site,phrase,source,depth,position,change,last check (UTC)\r\n";
    for (const TrackerRow& row : rows) {
        appendCsvField(out, row.tracked.site, true);
        out += ',';
        appendCsvField(out, row.tracked.phrase, true);
        out += ',';
        appendCsvField(out, row.tracked.source, true);
        out += ',';
        out += std::to_string(row.tracked.depth);
        out += ',';
        appendCsvField(out, latestPositionText(row), false);
        out += ',';
        appendCsvField(out, rankMoveText(row.latest, row.previous), false);
        out += ',';
        if (row.latest)
            out += historyTime(row.latest->checked);
        out += "\r\n";
    }
    return out;
}

// The pause and instance come from the settings; a key is looked up only when the source sends
// one, and a missing key becomes empty.
LiveRankQuery liveRankQuery(const RankingSource& source, const Settings& settings, std::string site,
                            std::string phrase, int depth, SiteMatch match) {
    LiveRankQuery query;
    query.site = std::move(site);
    query.phrase = std::move(phrase);
    query.depth = depth;
    query.match = match;
    query.pauseMs = settings.rankSourcePauseNumber();
    query.instance = settings.rankSourceValue(source.name, "Instance");
    if (!source.keyHeader.empty())
        query.key = rankingSourceKey(source, settings).value_or("");
    return query;
}

// The depth recorded is at least 1; the walked result is copied to rank only when one is given.
RankCheck liveRankCheck(const RankingSource& source, const LiveRankQuery& query,
                        SourceFetcher& fetcher, CancelSignal& cancel, std::int64_t now,
                        LiveRank* rank) {
    const LiveRank walked = rankOnSource(source, query, fetcher, cancel);
    RankCheck check;
    check.checked = now;
    check.site = query.site;
    check.phrase = query.phrase;
    check.source = source.name;
    check.depth = std::max(query.depth, 1);
    check.outcome = checkOutcome(walked.outcome);
    check.position = walked.position;
    check.failure = walked.failure;
    if (rank != nullptr)
        *rank = walked;
    return check;
}

// Only rows with the first row's site and phrase are used; the rest are ignored. The depth is
// their largest, at least 1, and sources keep their first-seen order without duplicates. Example:
// depths 20 and 50 over sources a, b, a give "--depth 50 --source a --source b".
std::vector<std::string> trackerJobCommand(const std::vector<TrackedRow>& rows,
                                           const std::string& email) {
    if (rows.empty())
        return {};
    const TrackedRow& first = rows.front();
    int depth = 1;
    std::vector<std::string> sources;
    for (const TrackedRow& row : rows) {
        if (row.site != first.site || row.phrase != first.phrase)
            continue;
        depth = std::max(depth, row.depth);
        if (std::find(sources.begin(), sources.end(), row.source) == sources.end())
            sources.push_back(row.source);
    }
    std::vector<std::string> command = {"rank",       "--site",  first.site,           "--phrase",
                                        first.phrase, "--depth", std::to_string(depth)};
    for (const std::string& source : sources) {
        command.emplace_back("--source");
        command.push_back(source);
    }
    if (!email.empty()) {
        command.emplace_back("--changes");
        command.emplace_back("--email");
        command.push_back(email);
    }
    return command;
}

// Cancel is tested before every row. A row whose live check was cancelled is neither reported nor
// returned, while an unknown source yields a Failed check without any request.
std::vector<RankCheck> checkTrackedRows(const std::vector<TrackedRow>& rows,
                                        const std::vector<RankingSource>& sources,
                                        const Settings& settings, SourceFetcher& fetcher,
                                        CancelSignal& cancel, std::int64_t now,
                                        TrackerObserver& observer) {
    std::vector<RankCheck> checks;
    for (std::size_t i = 0; i < rows.size() && !cancel.cancelled(); ++i) {
        const TrackedRow& row = rows[i];
        observer.rowStarted(i, rows.size());
        RankCheck check;
        if (const RankingSource* source = findRankingSource(sources, row.source)) {
            check = liveRankCheck(*source,
                                  liveRankQuery(*source, settings, row.site, row.phrase, row.depth),
                                  fetcher, cancel, now);
            if (cancel.cancelled())
                break;
        } else {
            check = {now,
                     row.site,
                     row.phrase,
                     row.source,
                     std::max(row.depth, 1),
                     RankCheck::Outcome::Failed,
                     0,
                     "there is no ranking source '" + row.source + "'"};
        }
        observer.rowChecked(i, check);
        checks.push_back(std::move(check));
    }
    return checks;
}

} // namespace veltrop

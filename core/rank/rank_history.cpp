/*
 * Stores and reads ranking checks in the rank_history table and turns them into report and CSV
 * text. rankPageChecks makes RankCheck rows from a finished Ranking page, recordRankChecks writes
 * them in one transaction, and forEachRankCheck, rankHistory and latestRankCheck read them back in
 * time order through one shared column list. Outcomes are stored under outcomeName's names, and
 * times are whole seconds since the epoch, shown and parsed in UTC.
 */
#include "core/rank/rank_history.h"

#include "core/base/database.h"

#include <cstdio>
#include <ctime>
#include <functional>

namespace veltrop {

namespace {

// The column order here fixes the indexes rowOf reads, 0 to 7, so both must change together.
constexpr std::string_view kColumns =
    "SELECT checked, site, phrase, source, depth, outcome, position, failure FROM rank_history";

// Any name other than "found" or "failed", including "not found" and an empty text, reads as
// NotFound.
RankCheck::Outcome outcomeFrom(std::string_view name) {
    if (name == "found")
        return RankCheck::Outcome::Found;
    if (name == "failed")
        return RankCheck::Outcome::Failed;
    return RankCheck::Outcome::NotFound;
}

RankCheck rowOf(const Statement& row) {
    RankCheck check;
    check.checked = row.int64(0);
    check.site = std::string(row.text(1));
    check.phrase = std::string(row.text(2));
    check.source = std::string(row.text(3));
    check.depth = static_cast<int>(row.int64(4));
    check.outcome = outcomeFrom(row.text(5));
    check.position = static_cast<int>(row.int64(6));
    check.failure = std::string(row.text(7));
    return check;
}

} // namespace

std::string_view outcomeName(RankCheck::Outcome outcome) {
    switch (outcome) {
    case RankCheck::Outcome::Found:
        return "found";
    case RankCheck::Outcome::Failed:
        return "failed";
    case RankCheck::Outcome::NotFound:
        break;
    }
    return "not found";
}

void recordRankChecks(Database& db, const std::vector<RankCheck>& checks) {
    Database::Transaction transaction(db);
    Statement insert = db.prepare(
        "INSERT INTO rank_history (checked, site, phrase, source, depth, outcome, position, "
        "failure) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    for (const RankCheck& check : checks) {
        // A position is stored only for a found check and failure text only for a failed one, so
        // other rows hold 0 and an empty text.
        const bool found = check.outcome == RankCheck::Outcome::Found;
        insert.bind(1, check.checked)
            .bind(2, check.site)
            .bind(3, check.phrase)
            .bind(4, check.source)
            .bind(5, std::int64_t{check.depth})
            .bind(6, outcomeName(check.outcome))
            .bind(7, std::int64_t{found ? check.position : 0})
            .bind(8, check.outcome == RankCheck::Outcome::Failed ? check.failure : std::string());
        insert.run();
    }
    // Commit is reached only after every insert has run; an empty list commits an empty
    // transaction.
    transaction.commit();
}

void forEachRankCheck(const Database& db, const RankHistoryFilter& filter,
                      const std::function<void(RankCheck)>& each) {
    // Only the conditions given, so that the index on site, phrase and source serves them.
    std::string sql(kColumns);
    // The first given condition joins with WHERE and later ones with AND; when none is given,
    // every row is read.
    std::string_view joint = " WHERE ";
    const auto condition = [&](bool given, std::string_view text) {
        if (!given)
            return;
        sql += joint;
        sql += text;
        joint = " AND ";
    };
    // Placeholders keep fixed numbers, so when site is left out, phrase still binds at ?2.
    condition(!filter.site.empty(), "site = ?1");
    condition(!filter.phrase.empty(), "phrase = ?2");
    condition(!filter.source.empty(), "source = ?3");
    condition(filter.since.has_value(), "checked >= ?4");
    sql += " ORDER BY checked, id";
    Statement query = db.prepare(sql);
    if (!filter.site.empty())
        query.bind(1, filter.site);
    if (!filter.phrase.empty())
        query.bind(2, filter.phrase);
    if (!filter.source.empty())
        query.bind(3, filter.source);
    if (filter.since)
        query.bind(4, *filter.since);
    while (query.step())
        each(rowOf(query));
}

std::vector<RankCheck> rankHistory(const Database& db, const RankHistoryFilter& filter) {
    std::vector<RankCheck> rows;
    forEachRankCheck(db, filter, [&rows](RankCheck check) { rows.push_back(std::move(check)); });
    return rows;
}

std::optional<RankCheck> latestRankCheck(const Database& db, std::string_view site,
                                         std::string_view phrase, std::string_view source) {
    // Returns the newest check by time, with the highest id winning on equal times; when no row
    // matches, the result is nullopt.
    Statement query =
        db.prepare(std::string(kColumns) + " WHERE site = ?1 AND phrase = ?2 AND source = ?3"
                                           " ORDER BY checked DESC, id DESC LIMIT 1");
    query.bind(1, site).bind(2, phrase).bind(3, source);
    if (!query.step())
        return std::nullopt;
    return rowOf(query);
}

std::vector<RankCheck> rankPageChecks(const RankingPageState& page, const std::string& typedPhrase,
                                      std::int64_t checked) {
    std::vector<RankCheck> checks;
    for (const auto& info : rankEngines()) {
        const RankEngineRow& row = page.row(info.engine);
        // An engine the run never reached (it ended early) still shows its first caption.
        if (!row.ticked || row.caption == info.initialCaption)
            continue;
        RankCheck check;
        check.checked = checked;
        check.site = page.site;
        check.phrase = typedPhrase;
        check.source = std::string(info.name);
        // Every check of one run gets the same depth, bounded by rankDepth.
        check.depth = rankDepth(page.depth);
        // A positive counter is the position found, and a caption of kRankUnable marks a failure;
        // otherwise the check keeps the outcome RankCheck starts with.
        if (row.counter > 0) {
            check.outcome = RankCheck::Outcome::Found;
            check.position = row.counter;
        } else if (row.caption == kRankUnable) {
            check.outcome = RankCheck::Outcome::Failed;
            check.failure = row.caption;
        }
        checks.push_back(std::move(check));
    }
    return checks;
}

std::string historyTime(std::int64_t checked) {
    const auto t = static_cast<std::time_t>(checked);
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char text[32];
    // Renders in UTC as YYYY-MM-DD HH:MM:SS, the form parseHistoryTime reads back.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

std::optional<std::int64_t> parseHistoryTime(std::string_view text) {
    std::tm utc{};
    int seconds = 0;
    int used = 0;
    const std::string copy(text);
    // Each %n records how far parsing got after the date, the minutes and the seconds; %n adds
    // nothing to the field count, so complete inputs give 3, 5 or 6.
    const int fields =
        std::sscanf(copy.c_str(), "%4d-%2d-%2d%n %2d:%2d%n:%2d%n", &utc.tm_year, &utc.tm_mon,
                    &utc.tm_mday, &used, &utc.tm_hour, &utc.tm_min, &used, &seconds, &used);
    // Accepts a date alone, a date with HH:MM, or a date with HH:MM:SS; trailing text leaves used
    // short of the length, and an hour without minutes gives a count of 4.
    if ((fields != 3 && fields != 5 && fields != 6) ||
        static_cast<std::size_t>(used) != copy.size())
        return std::nullopt;
    if (utc.tm_mon < 1 || utc.tm_mon > 12 || utc.tm_mday < 1 || utc.tm_mday > 31 ||
        utc.tm_hour > 23 || utc.tm_min > 59 || seconds > 59 || utc.tm_hour < 0 || utc.tm_min < 0 ||
        seconds < 0)
        return std::nullopt;
    // tm counts years from 1900 and months from 0; a date alone keeps 00:00:00.
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    utc.tm_sec = seconds;
    return static_cast<std::int64_t>(::timegm(&utc));
}

std::string checkResult(const RankCheck& check) {
    switch (check.outcome) {
    case RankCheck::Outcome::Found:
        return std::to_string(check.position);
    case RankCheck::Outcome::Failed:
        return "failed: " + check.failure;
    case RankCheck::Outcome::NotFound:
        break;
    }
    return "not found";
}

std::string positionChange(const RankCheck& check, const std::optional<RankCheck>& previous) {
    // No previous check, or a failure on either side, gives an empty result so the caller picks
    // its own wording.
    if (!previous || check.outcome == RankCheck::Outcome::Failed ||
        previous->outcome == RankCheck::Outcome::Failed)
        return {};
    const bool now = check.outcome == RankCheck::Outcome::Found;
    const bool before = previous->outcome == RankCheck::Outcome::Found;
    if (now && !before)
        return "new";
    if (!now)
        return before ? "lost" : "=";
    // Lower numbers are better, so up is previous minus current: 15 then 12 gives "+3", and 5 then
    // 9 gives "-4".
    const int up = previous->position - check.position;
    if (up == 0)
        return "=";
    return (up > 0 ? "+" : "") + std::to_string(up);
}

void appendCsvField(std::string& out, std::string_view field, bool text) {
    std::string value;
    // A text field starting with =, +, - or @ gets a leading apostrophe so spreadsheets do not
    // read it as a formula.
    if (text && !field.empty() && std::string_view("=+-@").find(field[0]) != std::string_view::npos)
        value = "'";
    value += field;
    // A value is quoted only when it holds a comma, quote, CR or LF; inside quotes each quote is
    // doubled, so a"b becomes "a""b".
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        out += value;
        return;
    }
    out += '"';
    for (char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

std::string rankHistoryCsv(const std::vector<RankCheck>& checks) {
    std::string out(kRankHistoryCsvHeading);
    for (const RankCheck& check : checks)
        appendRankHistoryCsvRow(out, check);
    return out;
}

void appendRankHistoryCsvRow(std::string& out, const RankCheck& check) {
    {
        // The time is not text-flagged because it always starts with a digit.
        appendCsvField(out, historyTime(check.checked), false);
        out += ',';
        appendCsvField(out, check.site, true);
        out += ',';
        appendCsvField(out, check.phrase, true);
        out += ',';
        appendCsvField(out, check.source, true);
        out += ',';
        // Depth and the outcome name go out bare, since neither can hold a comma or quote.
        out += std::to_string(check.depth);
        out += ',';
        out += outcomeName(check.outcome);
        out += ',';
        // The position column is empty unless the check was found.
        if (check.outcome == RankCheck::Outcome::Found)
            out += std::to_string(check.position);
        out += ',';
        appendCsvField(out, check.failure, true);
        out += "\r\n";
    }
}

} // namespace veltrop

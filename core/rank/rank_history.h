// The ranking history: every check of every source (the eight engines of the Ranking page
// and the live sources) as one row of the folder's database, and the history read back,
// printed or written as a CSV file.
#pragma once

#include "core/rank/ranking_page_state.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class Database;

struct RankCheck {
    enum class Outcome { Found, NotFound, Failed };

    std::int64_t checked = 0; // seconds since 1970, UTC
    std::string site;
    std::string phrase;
    std::string source; // an engine's name or a live source's
    int depth = 0;
    Outcome outcome = Outcome::NotFound;
    int position = 0;    // Found: from 1
    std::string failure; // Failed: what went wrong

    bool operator==(const RankCheck&) const = default;
};

// "found", "not found", "failed".
std::string_view outcomeName(RankCheck::Outcome outcome);

// Adds the checks in one transaction. Throws IoError when the database cannot be written.
void recordRankChecks(Database& db, const std::vector<RankCheck>& checks);

// Which rows to read: empty texts and no time take every row. Site and source match
// without regard to letter case, the phrase exactly.
struct RankHistoryFilter {
    std::string site;
    std::string phrase;
    std::string source;
    std::optional<std::int64_t> since; // checked at or after
};
// The rows in the order they were checked, one at a time (a long history is never held
// whole), and all of them.
void forEachRankCheck(const Database& db, const RankHistoryFilter& filter,
                      const std::function<void(RankCheck)>& each);
std::vector<RankCheck> rankHistory(const Database& db, const RankHistoryFilter& filter);

// The check of that site, phrase and source recorded last (by time, then order of
// recording), if any: asked before a new check is recorded, the previous one.
std::optional<RankCheck> latestRankCheck(const Database& db, std::string_view site,
                                         std::string_view phrase, std::string_view source);

// The checks of the Ranking page after a run: one per ticked engine the run reached (a
// run that ended early leaves the later ones with their first caption). The phrase is the one
// typed (the page holds it with "+" for blanks), the depth the run's. A counter above 0 is
// found, "Unable to rank - Try Later" failed, anything else not found.
std::vector<RankCheck> rankPageChecks(const RankingPageState& page, const std::string& typedPhrase,
                                      std::int64_t checked);

// The time as "YYYY-MM-DD HH:MM:SS" (UTC), and back from that form, from "YYYY-MM-DD HH:MM"
// or from "YYYY-MM-DD" (its midnight); nothing when the text is none of them.
std::string historyTime(std::int64_t checked);
std::optional<std::int64_t> parseHistoryTime(std::string_view text);

// How the position reads in the history and the reports: the number, "not found" or
// "failed: <text>".
std::string checkResult(const RankCheck& check);
// The change from previous to check for the e-mail report: "+3" (three places up), "-2",
// "=", "new" (no previous check found the site), "lost" (found before, not now), or empty
// when this check failed or there was no previous check.
std::string positionChange(const RankCheck& check, const std::optional<RankCheck>& previous);

// The history as a CSV file (RFC 4180): a UTF-8 byte order mark, a heading row, one row a
// check, CR LF after each row; a field holding a comma, a double quote or a line break is
// quoted with its quotes doubled. A text field that begins with =, +, - or @ gets a "'" in
// front, so that no spreadsheet reads it as a formula.
std::string rankHistoryCsv(const std::vector<RankCheck>& checks);
// The same a row at a time: the byte order mark and the heading, then each row.
inline constexpr std::string_view kRankHistoryCsvHeading =
    "\xEF\xBB\xBF"
    "time (UTC),site,phrase,source,depth,result,position,failure\r\n";
void appendRankHistoryCsvRow(std::string& out, const RankCheck& check);
// One field of such a file: quoted when it must be, and (text) a "'" before a leading =, +,
// - or @.
void appendCsvField(std::string& out, std::string_view field, bool text);

} // namespace veltrop

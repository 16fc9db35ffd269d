/*
 * Adds the change-since-previous section to the ranking e-mail: rankChangeLines makes one padded
 * row per check, and RankingChangesMailBody lets the wrapped body compose first, then splices the
 * section in.
 */
#include "core/rank/rank_changes.h"

#include "core/reports/submission_report.h"

#include <algorithm>

namespace veltrop {

namespace {

// Pads to width, e.g. "Lycos" at 22 gains 17 blanks; text at or over the width still gets one
// blank to keep the columns apart.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    else
        text += ' ';
    return text;
}

} // namespace

std::vector<std::string> rankChangeLines(const std::vector<CheckAndPrevious>& checks) {
    std::vector<std::string> out = {"Change since the previous check:", std::string(kDashLine),
                                    "Source                Position  Change",
                                    std::string(kDashLine)};
    for (const auto& [check, previous] : checks) {
        std::string position = check.outcome == RankCheck::Outcome::Found
                                   ? std::to_string(check.position)
                               : check.outcome == RankCheck::Outcome::Failed ? "failed"
                                                                             : "Not Found";
        std::string change = positionChange(check, previous);
        // An empty change means there is no previous check or one side failed: "n/a" when there is
        // a previous check, "first check" when there is none.
        if (change.empty())
            change = previous ? "n/a" : "first check";
        out.push_back(padded(check.source, 22) + padded(std::move(position), 10) + change);
    }
    out.emplace_back();
    out.push_back(std::string(kEqualsLine));
    return out;
}

void RankingChangesMailBody::compose(std::vector<std::string>& lines) const {
    const std::size_t start = lines.size();
    report_.compose(lines);
    // After the results, which end with the last line of equals signs.
    auto at = std::find(lines.rbegin(), lines.rend() - static_cast<std::ptrdiff_t>(start),
                        std::string(kEqualsLine));
    const auto section = rankChangeLines(checks_);
    // The search runs backwards only over the report's own lines; at.base() is just past the last
    // equals line, and when there is none the section is appended.
    const auto where =
        at == lines.rend() - static_cast<std::ptrdiff_t>(start) ? lines.end() : at.base();
    lines.insert(where, section.begin(), section.end());
}

} // namespace veltrop

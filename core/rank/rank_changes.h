// The ranking e-mail with the change since the previous check: the report's body, and
// before its closing the run's checks of every source, each with its change.
#pragma once

#include "core/rank/rank_history.h"
#include "core/reports/email_report.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltrop {

// A check of this run and the check of the same site, phrase and source before it.
struct CheckAndPrevious {
    RankCheck check;
    std::optional<RankCheck> previous;
};

// The section: a heading, one row per check ("Brave Search          12        +3"), a
// closing line.
std::vector<std::string> rankChangeLines(const std::vector<CheckAndPrevious>& checks);

// The ranking body (read when composed, so it must outlive this one) with the section
// after its results.
class RankingChangesMailBody : public ReportBody {
public:
    RankingChangesMailBody(const ReportBody& report, std::vector<CheckAndPrevious> checks)
        : report_(report), checks_(std::move(checks)) {}
    ReportKind kind() const override { return report_.kind(); }
    void compose(std::vector<std::string>& lines) const override;

private:
    const ReportBody& report_;
    std::vector<CheckAndPrevious> checks_;
};

} // namespace veltrop

// The Ranking page as plain state: the three input fields, each engine's tick, caption,
// LED and counter, and the hidden transcript and request URL fields. The ranking run
// changes it; the ranking reports read it.
#pragma once

#include "core/rank/rank_engines.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace veltrop {

class AppDir;

struct RankEngineRow {
    bool ticked = false;
    std::string caption; // the check box's caption, doubling as the engine's status line
    bool ledLit = false;
    int counter = 0; // the position; 0: not found
};

struct RankingPageState {
    std::string site;         // "Web Site to Rank", as typed
    std::string phrase;       // the key phrase; a run writes it back with "+" for blanks
    std::string depth = "50"; // the depth field's text, as typed
    std::array<RankEngineRow, kRankEngineCount> engines;
    std::string transcript; // header values and body pieces of the last response
    std::string lastUrl;    // the last Alta Vista or Lycos request URL

    RankingPageState(); // every field as the page starts: initial captions, nothing ticked
    RankEngineRow& row(RankEngine engine) { return engines[static_cast<std::size_t>(engine)]; }
    const RankEngineRow& row(RankEngine engine) const {
        return engines[static_cast<std::size_t>(engine)];
    }
};

// The items the site drop-down gets when it opens: the saved URL list when it exists,
// otherwise nothing (the items stay as they were).
std::optional<std::vector<std::string>> rankSiteChoices(const AppDir& dir);

} // namespace veltrop

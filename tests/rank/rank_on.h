// The ranking run as the tests drive it: on a copy of a page they keep, which then takes
// what the run handed back.
#pragma once

#include "core/base/settings.h"
#include "core/rank/rank_run.h"

#include <memory>
#include <utility>

namespace veltrop::test {

inline RankRunResult rankOn(RankingPageState& page, RankingClient& client,
                            const Endpoints& endpoints, RankObserver& observer) {
    auto settings = std::make_shared<Settings>();
    settings->endpoints = endpoints;
    RankRunOutcome outcome = rankSite(page, client, settings, observer);
    page = std::move(outcome.page);
    return outcome.result;
}

} // namespace veltrop::test

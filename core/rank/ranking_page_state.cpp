/*
 * Sets each engine row's starting caption and reads the saved URL list for the site drop-down,
 * refusing a list file larger than the store list limit.
 */
#include "core/rank/ranking_page_state.h"

#include "core/base/app_dir.h"
#include "core/base/file_limits.h"
#include "core/base/files.h"

namespace veltrop {

RankingPageState::RankingPageState() {
    for (const auto& info : rankEngines())
        row(info.engine).caption = std::string(info.initialCaption);
}

std::optional<std::vector<std::string>> rankSiteChoices(const AppDir& dir) {
    const std::string path = dir.path(layout::kUrlList);
    if (!fileExists(path))
        return std::nullopt;
    return readListFile(path, limits::kStoreListBytes);
}

} // namespace veltrop

#include "core/site/batch_lists.h"

#include "core/base/app_dir.h"
#include "core/base/files.h"
#include "core/base/platform.h"
#include "core/site/saved_lists.h"
#include "core/site/sites_to_submit.h"

#include <exception>

namespace veltrop {

namespace {
const SavedLists& batchLists() {
    static const SavedLists lists{layout::kBatchNames, kBatchListExtension};
    return lists;
}
} // namespace

std::vector<std::string> batchListNames(const AppDir& dir) {
    return batchLists().names(dir);
}

void saveBatchList(const AppDir& dir, std::string_view name,
                   const std::vector<std::string>& entries) {
    batchLists().save(dir, name, entries);
}

std::vector<std::string> loadBatchList(const AppDir& dir, std::string_view name) {
    return batchLists().load(dir, name);
}

std::vector<std::string> deleteBatchList(const AppDir& dir, std::string_view name) {
    return batchLists().remove(dir, name);
}

bool pressSaveList(const SitesToSubmit& sites, Platform& platform) {
    if (sites.entries.empty()) {
        platform.showMessage(std::string(kBatchListEmpty));
        return false;
    }
    return true;
}

bool saveListOk(const AppDir& dir, std::string_view name, const SitesToSubmit& sites,
                Platform& platform) {
    return reportFailure(platform, [&] { saveBatchList(dir, name, sites.entries); });
}

bool pressLoadList(const AppDir& dir, Platform& platform) {
    if (!batchLists().anySaved(dir)) {
        platform.showMessage(std::string(kNoBatchListSaved));
        return false;
    }
    return true;
}

void loadListOk(const AppDir& dir, std::string_view name, SitesToSubmit& sites,
                Platform& platform) {
    if (name.empty())
        return;
    if (auto problem = listNameProblem(name, kBatchListExtension)) {
        platform.showMessage(*problem);
        return;
    }
    sites.entries.clear();
    reportFailure(platform, [&] {
        for (auto& entry : loadBatchList(dir, name))
            addSiteUnchecked(sites, std::move(entry));
    });
}

std::vector<std::string>
loadListDelete(const AppDir& dir, const std::optional<std::string>& selected, Platform& platform) {
    return batchLists().deleteSelected(dir, selected, platform);
}

} // namespace veltrop

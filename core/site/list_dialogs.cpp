#include "core/site/list_dialogs.h"

#include "core/base/platform.h"
#include "core/site/batch_lists.h"
#include "core/site/saved_lists.h"
#include "core/site/sites_to_submit.h"

#include <exception>

namespace veltrop {

bool reportFailure(Platform& platform, const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        platform.showMessage(e.what());
        return false;
    }
}

ListDeletion deleteSavedList(const SavedLists& lists, const AppDir& dir,
                             const std::optional<std::string>& selected, Platform& platform) {
    ListDeletion result;
    if (!selected ||
        !reportFailure(platform, [&] { result.names = lists.remove(dir, *selected); })) {
        result.failed = selected.has_value();
        if (!reportFailure(platform, [&] { result.names = lists.names(dir); }))
            result.failed = true;
    }
    return result;
}

bool prepareBatchListSave(const SitesToSubmit& sites, Platform& platform) {
    if (sites.entries.empty()) {
        platform.showMessage(std::string(kBatchListEmpty));
        return false;
    }
    return true;
}

bool saveBatchListNamed(const AppDir& dir, std::string_view name, const SitesToSubmit& sites,
                        Platform& platform) {
    return reportFailure(platform, [&] { saveBatchList(dir, name, sites.entries); });
}

bool prepareBatchListLoad(const AppDir& dir, Platform& platform) {
    if (!batchLists().anySaved(dir)) {
        platform.showMessage(std::string(kNoBatchListSaved));
        return false;
    }
    return true;
}

bool loadBatchListNamed(const AppDir& dir, std::string_view name, SitesToSubmit& sites,
                        Platform& platform) {
    if (name.empty())
        return true;
    if (auto problem = listNameProblem(name, kBatchListExtension)) {
        platform.showMessage(*problem);
        return false;
    }
    sites.entries.clear();
    return reportFailure(platform, [&] {
        for (auto& entry : loadBatchList(dir, name))
            addSiteUnchecked(sites, std::move(entry));
    });
}

ListDeletion deleteBatchListNamed(const AppDir& dir, const std::optional<std::string>& selected,
                                  Platform& platform) {
    return deleteSavedList(batchLists(), dir, selected, platform);
}

} // namespace veltrop

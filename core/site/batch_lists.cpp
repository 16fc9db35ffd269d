#include "core/site/batch_lists.h"

#include "core/base/app_dir.h"
#include "core/base/files.h"
#include "core/base/platform.h"
#include "core/site/saved_lists.h"
#include "core/site/sites_to_submit.h"

#include <cerrno>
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

void loadBatchListNamed(const AppDir& dir, std::string_view name, SitesToSubmit& sites,
                        Platform& platform) {
    if (name.empty()) {
        // No name names no file: the list is emptied, and the file cannot be opened.
        sites.entries.clear();
        std::string relative = "sites\\";
        relative += kBatchListExtension;
        platform.showMessage(IoError(dir.path(relative), ENOENT).what());
        return;
    }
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

std::vector<std::string> deleteBatchListNamed(const AppDir& dir,
                                              const std::optional<std::string>& selected,
                                              Platform& platform) {
    return batchLists().deleteSelected(dir, selected, platform);
}

} // namespace veltrop

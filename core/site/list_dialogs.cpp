/*
 * Connects the batch-list dialog buttons to the saved-list stores. Each failure becomes a platform
 * message and a false or failed result, never an exception. A prepare call decides whether its
 * dialog opens, and the matching Named call then does the work.
 */
#include "core/site/list_dialogs.h"

#include "core/base/app_dir.h"
#include "core/base/files.h"
#include "core/base/platform.h"
#include "core/site/batch_lists.h"
#include "core/site/saved_lists.h"
#include "core/site/sites_to_submit.h"

#include <cerrno>
#include <exception>

namespace veltrop {

// Only std::exception and its subclasses are caught and shown; any other exception passes on to
// the caller.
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
    // With no selection, or after a remove that throws, the list is reread from the names file.
    // failed is true only when a selected remove or the reread fails. If both fail, two messages
    // are shown and names stays empty.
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
    if (name.empty()) {
        // No name names no file: the list is emptied, and the file cannot be opened.
        sites.entries.clear();
        std::string relative = "sites\\";
        relative += kBatchListExtension;
        platform.showMessage(IoError(dir.path(relative), ENOENT).what());
        return false;
    }
    // A refused name returns before the clear, so the current list is kept.
    if (auto problem = listNameProblem(name, kBatchListExtension)) {
        platform.showMessage(*problem);
        return false;
    }
    // The clear comes before the load, so a load that throws leaves the list empty rather than
    // half filled.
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

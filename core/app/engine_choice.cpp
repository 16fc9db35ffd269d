/*
 * Carries out the Engines page's actions on AppState. Each edit of state.engines.toSubmit is
 * followed by syncRunList and the heading refreshes, so the Submit page's run list and counter
 * follow the Engines to Submit list. The save, load and delete dialogs go through the saved
 * engine-list store and report failures to Platform. Rows coming from the lists are checked
 * against the list sizes before use, so a stale row does nothing. The prepare functions only
 * decide whether a dialog may open; the named functions act on its answer.
 */
#include "core/app/engine_choice.h"

#include "core/base/engine_names.h"
#include "core/base/platform.h"
#include "core/base/text.h"
#include "core/engines/catalogue.h"
#include "core/engines/engine_lists.h"
#include "core/indexnow/indexnow.h"
#include "core/site/saved_lists.h"

#include <algorithm>

namespace veltrop {

void showAvailableSelection(AppState& state, std::size_t selectedCount) {
    state.availableHeading =
        availableSelectionHeading(selectedCount, state.availableEngines.size());
}

// Rows past the end of Available Engines are skipped. The find before insertSorted keeps one copy
// per name, so when two selected rows hold the same text the second adds nothing. The run list and
// the heading are updated once, after the loop.
void moveSelectedEngines(AppState& state, const std::vector<std::size_t>& selectedRows) {
    auto& list = state.engines.toSubmit;
    for (const std::size_t row : selectedRows) {
        if (row >= state.availableEngines.size())
            continue;
        const std::string& name = state.availableEngines[row];
        if (std::find(list.begin(), list.end(), name) == list.end())
            insertSorted(list, name);
    }
    syncRunList(state.engines);
    refreshToSubmitHeading(state.engines);
}

// The plain copy keeps any duplicate names of Available Engines, and the copy is then sorted
// without regard to letter case.
void selectAllEngines(AppState& state) {
    state.engines.toSubmit = state.availableEngines;
    sortCaseInsensitive(state.engines.toSubmit);
    refreshRunHeading(state.engines);
    refreshToSubmitHeading(state.engines);
    syncRunList(state.engines);
    state.currentPage = Page::Submit;
}

void selectMajorEngines(AppState& state) {
    auto& list = state.engines.toSubmit;
    list.clear();
    for (const auto name : engine_names::kMajorEngines)
        insertSorted(list, std::string(name));
    // Of the IndexNow engines only the global endpoint: it shares what it receives with
    // every engine that takes part.
    insertSorted(list, std::string(kGlobalIndexNowEngine));
    syncRunList(state.engines);
    refreshRunHeading(state.engines);
    refreshToSubmitHeading(state.engines);
}

void clearEngines(AppState& state) {
    state.engines.toSubmit.clear();
    state.engines.runList.clear();
    refreshToSubmitHeading(state.engines);
}

// With no current row, or one past the end, the function returns before any refresh and leaves
// both lists as they are.
void removeEngine(AppState& state, std::optional<std::size_t> currentRow) {
    auto& list = state.engines.toSubmit;
    if (!currentRow || *currentRow >= list.size())
        return;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*currentRow));
    syncRunList(state.engines);
    refreshToSubmitHeading(state.engines);
}

void dropOnEngineList(AppState& state, EngineListId target,
                      const std::vector<std::size_t>& selectedRows,
                      std::optional<std::size_t> currentRow) {
    if (target == EngineListId::ToSubmit)
        moveSelectedEngines(state, selectedRows);
    else
        removeEngine(state, currentRow);
}

bool prepareEngineListSave(const AppState& state, Platform& platform) {
    if (state.engines.toSubmit.empty()) {
        platform.showMessage(std::string(kNothingToSave));
        return false;
    }
    return true;
}

bool saveEngineListNamed(const AppState& state, std::string_view name, Platform& platform) {
    return reportFailure(platform,
                         [&] { saveEngineList(state.dir, name, state.engines.toSubmit); });
}

bool prepareEngineListLoad(const AppDir& dir, Platform& platform) {
    if (!engineLists().anySaved(dir)) {
        platform.showMessage(std::string(kNoEngineListSaved));
        return false;
    }
    return true;
}

// An empty name returns true before anything is read. A failure inside reportFailure, or a name
// with no saved list, returns false with the state untouched. Only a found list replaces toSubmit,
// sorted, after which the run list and the heading follow it.
bool loadEngineListNamed(AppState& state, std::string_view name, Platform& platform) {
    if (name.empty())
        return true;
    std::optional<std::vector<std::string>> engines;
    if (!reportFailure(platform, [&] { engines = loadEngineList(state.dir, name); }))
        return false;
    if (!engines) {
        platform.showMessage(std::string(kNoSuchEngineList));
        return false;
    }
    sortCaseInsensitive(*engines);
    state.engines.toSubmit = std::move(*engines);
    syncRunList(state.engines);
    refreshToSubmitHeading(state.engines);
    return true;
}

ListDeletion deleteEngineListNamed(const AppDir& dir, const std::optional<std::string>& selected,
                                   Platform& platform) {
    return deleteSavedList(engineLists(), dir, selected, platform);
}

void reloadEnginesAfterUpdate(AppState& state) {
    state.availableHeading = reloadEngineIndex(state.dir, state.availableEngines);
}

} // namespace veltrop

#include "core/engines/selection.h"

#include "core/app/app_state.h"
#include "core/engines/catalogue.h"
#include "core/indexnow/indexnow.h"
#include "core/ini/text.h"

#include <algorithm>

namespace veltrop {

namespace {

void refreshToSubmitHeading(EngineSelection& engines) {
    engines.toSubmitHeading = enginesToSubmitHeading(engines.toSubmit.size());
}

void refreshRunHeading(EngineSelection& engines) {
    engines.runHeading = std::string(kRunEnginesHeading);
    engines.runCounter = engines.toSubmit.size();
}

} // namespace

std::string enginesToSubmitHeading(std::size_t count) {
    return std::to_string(count) + " Engines to be submitted";
}

std::string availableSelectionHeading(std::size_t selected, std::size_t count) {
    return std::to_string(selected) + " of " + std::to_string(count) + " items are selected";
}

void syncRunList(EngineSelection& engines) {
    engines.runList = engines.toSubmit;
}

void availableClicked(AppState& state, std::size_t selectedCount) {
    state.availableHeading =
        availableSelectionHeading(selectedCount, state.availableEngines.size());
}

void moveSelected(AppState& state, const std::vector<std::size_t>& selectedRows) {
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

void pressSelectAll(AppState& state) {
    state.engines.toSubmit = state.availableEngines;
    sortCaseInsensitive(state.engines.toSubmit);
    refreshRunHeading(state.engines);
    refreshToSubmitHeading(state.engines);
    syncRunList(state.engines);
    state.currentPage = Page::Submit;
}

void pressMajorEngines(AppState& state) {
    auto& list = state.engines.toSubmit;
    list.clear();
    for (const auto name : majorEngines())
        insertSorted(list, std::string(name));
    // Of the IndexNow engines only the global endpoint: it shares what it receives with
    // every engine that takes part.
    insertSorted(list, std::string(kGlobalIndexNowEngine));
    syncRunList(state.engines);
    refreshRunHeading(state.engines);
    refreshToSubmitHeading(state.engines);
}

void pressClearAll(AppState& state) {
    state.engines.toSubmit.clear();
    state.engines.runList.clear();
    refreshToSubmitHeading(state.engines);
}

void removeOne(AppState& state, std::optional<std::size_t> currentRow) {
    auto& list = state.engines.toSubmit;
    if (!currentRow || *currentRow >= list.size())
        return;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*currentRow));
    syncRunList(state.engines);
    refreshToSubmitHeading(state.engines);
}

bool acceptsDrop(EngineListId target, EngineListId source) {
    return target != source;
}

void dropOnto(AppState& state, EngineListId target, const std::vector<std::size_t>& selectedRows,
              std::optional<std::size_t> currentRow) {
    if (target == EngineListId::ToSubmit)
        moveSelected(state, selectedRows);
    else
        removeOne(state, currentRow);
}

} // namespace veltrop

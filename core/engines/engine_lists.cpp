#include "core/engines/engine_lists.h"

#include "core/app/app_state.h"
#include "core/app/platform.h"
#include "core/engines/selection.h"
#include "core/ini/text.h"
#include "core/site/saved_lists.h"

namespace veltrop {

namespace {
const SavedLists& engineLists() {
    static const SavedLists lists{layout::kEngineListNames, kEngineListExtension};
    return lists;
}
} // namespace

std::vector<std::string> engineListNames(const AppDir& dir) {
    return engineLists().names(dir);
}

std::size_t dropStrandedEngineListNames(const AppDir& dir) {
    return engineLists().dropNamesWithoutFile(dir);
}

void saveEngineList(const AppDir& dir, std::string_view name,
                    const std::vector<std::string>& engines) {
    engineLists().save(dir, name, engines);
}

std::optional<std::vector<std::string>> loadEngineList(const AppDir& dir, std::string_view name) {
    checkListName(name, kEngineListExtension);
    if (!engineLists().exists(dir, name))
        return std::nullopt;
    return engineLists().load(dir, name);
}

std::vector<std::string> deleteEngineList(const AppDir& dir, std::string_view name) {
    return engineLists().remove(dir, name);
}

bool pressSaveEngines(const AppState& state, Platform& platform) {
    if (state.engines.toSubmit.empty()) {
        platform.showMessage(std::string(kNothingToSave));
        return false;
    }
    return true;
}

bool saveEnginesOk(const AppState& state, std::string_view name, Platform& platform) {
    return reportFailure(platform,
                         [&] { saveEngineList(state.dir, name, state.engines.toSubmit); });
}

bool pressLoadEngines(const AppDir& dir, Platform& platform) {
    if (!engineLists().anySaved(dir)) {
        platform.showMessage(std::string(kNoEngineListSaved));
        return false;
    }
    return true;
}

void loadEnginesOk(AppState& state, std::string_view name, Platform& platform) {
    if (name.empty())
        return;
    std::optional<std::vector<std::string>> engines;
    if (!reportFailure(platform, [&] { engines = loadEngineList(state.dir, name); }))
        return;
    if (!engines) {
        platform.showMessage(std::string(kNoSuchEngineList));
        return;
    }
    sortCaseInsensitive(*engines);
    state.engines.toSubmit = std::move(*engines);
    syncRunList(state.engines);
    state.engines.toSubmitHeading = enginesToSubmitHeading(state.engines.toSubmit.size());
}

std::vector<std::string> loadEnginesDelete(const AppDir& dir,
                                           const std::optional<std::string>& selected,
                                           Platform& platform) {
    return engineLists().deleteSelected(dir, selected, platform);
}

} // namespace veltrop

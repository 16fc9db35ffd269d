/*
 * Binds the saved-list machinery to the engine lists: one SavedLists instance, built on first use
 * from the names file and the .vlx extension, serves every operation here, and the functions only
 * forward to it.
 */
#include "core/engines/engine_lists.h"

#include "core/base/app_dir.h"
#include "core/site/saved_lists.h"

namespace veltrop {

const SavedLists& engineLists() {
    static const SavedLists lists{layout::kEngineListNames, kEngineListExtension};
    return lists;
}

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
    // The name is checked before the existence test, so an unusable name is refused rather than
    // reported as having no file.
    checkListName(name, kEngineListExtension);
    if (!engineLists().exists(dir, name))
        return std::nullopt;
    return engineLists().load(dir, name);
}

std::vector<std::string> deleteEngineList(const AppDir& dir, std::string_view name) {
    return engineLists().remove(dir, name);
}

} // namespace veltrop

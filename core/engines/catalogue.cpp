/*
 * Reads the catalogue's list files from the application directory and keeps engine names in
 * case-insensitive order. Categories and the index are sorted after loading, and custom engines
 * are inserted one by one into a list already in that order. Definition lookups build a
 * data-folder path only for names without a path separator.
 */
#include "core/engines/catalogue.h"

#include "core/base/app_dir.h"
#include "core/base/file_limits.h"
#include "core/base/files.h"
#include "core/base/text.h"

namespace veltrop {

std::vector<std::string> loadCategories(const AppDir& dir) {
    auto lines = readListFile(dir.path(layout::kCategories), limits::kDataFileBytes);
    sortCaseInsensitive(lines);
    return lines;
}

std::vector<std::string> loadEngineIndex(const AppDir& dir) {
    auto lines = readListFile(dir.path(layout::kEngineIndex), limits::kDataFileBytes);
    sortCaseInsensitive(lines);
    return lines;
}

void addCustomEngines(const AppDir& dir, std::vector<std::string>& available) {
    // Each name goes in with insertSorted, after any equal entry, so the list stays in order as
    // long as it came in sorted, as loadEngineIndex leaves it.
    for (auto& name : readListFile(dir.path(layout::kCustomEngines), limits::kDataFileBytes))
        insertSorted(available, std::move(name));
}

std::string reloadEngineIndex(const AppDir& dir, std::vector<std::string>& available) {
    available = loadEngineIndex(dir);
    return availableEnginesHeading(available.size());
}

std::string availableEnginesHeading(std::size_t count) {
    return std::to_string(count) + " Search Engines Available";
}

std::string definitionPath(const AppDir& dir, std::string_view engine) {
    std::string relative = "data/";
    relative += engine;
    relative += ".vlx";
    return dir.path(relative);
}

bool namesDefinitionFile(std::string_view engine) {
    return engine.find_first_of("/\\") == std::string_view::npos;
}

bool definitionExists(const AppDir& dir, std::string_view engine) {
    // Checked first, so a name such as "..\x" never reaches definitionPath or the file system.
    if (!namesDefinitionFile(engine))
        return false;
    return fileExists(definitionPath(dir, engine));
}

} // namespace veltrop

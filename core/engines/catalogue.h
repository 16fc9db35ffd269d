// The engine catalogue: categories, the engine index and the user's custom engines,
// all from the data directory. The major engines are in the engine registry
// (core/base/engine_names.h).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class AppDir;

// The category file's lines, sorted without regard to letter case; empty when missing.
std::vector<std::string> loadCategories(const AppDir& dir);
// The engine index's lines (an empty line is an entry), sorted; empty when missing.
std::vector<std::string> loadEngineIndex(const AppDir& dir);
// Adds the custom engine file's lines to a sorted list; nothing when the file is missing.
void addCustomEngines(const AppDir& dir, std::vector<std::string>& available);
// The reload after a data update: the index alone (no custom engines), sorted. Returns
// the list's new heading.
std::string reloadEngineIndex(const AppDir& dir, std::vector<std::string>& available);

// count + " Search Engines Available"
std::string availableEnginesHeading(std::size_t count);

// The engine's definition file: application directory + "data/" + name + ".vlx".
std::string definitionPath(const AppDir& dir, std::string_view engine);
// Whether a name can name a definition file: one holding a path separator cannot, since
// it could only lead outside the data directory.
bool namesDefinitionFile(std::string_view engine);
// Whether the engine has a definition file (see namesDefinitionFile).
bool definitionExists(const AppDir& dir, std::string_view engine);

} // namespace veltrop

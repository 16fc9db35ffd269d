// Import and AutoRun: site descriptions dropped as files into the batch directory.
//
// An import file is an INI file with one section, "Veltrop Profile": PROFILE names the
// profile to save, the other keys are the site record's stored form. Section and key
// names are found without regard to letter case; an absent key takes its default, a key
// present with an empty value gives an empty field.
#pragma once

#include "core/site/site_record.h"

#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class AppDir;
class Platform;

inline constexpr std::string_view kImportSection = "Veltrop Profile";

struct ImportedSite {
    std::string profile; // empty: the site is loaded but not saved
    SiteRecord site;     // full URL recomputed
};

// The defaults of the stored-form keys when an import file lacks them.
const std::array<std::string, kStoredKeyCount>& importDefaults();

// Reads an import file's text.
ImportedSite parseImportFile(std::string text);
// Reads batch/<name>; a missing file reads as if every key were absent. Throws IoError
// when the file exists but cannot be read.
ImportedSite readImportFile(const AppDir& dir, std::string_view name);

// The ordinary files of the batch directory (no folders, no hidden files), sorted by name
// without regard to letter case. Empty when the directory is missing.
std::vector<std::string> listBatchFiles(const AppDir& dir);
// A name that can only mean a file directly inside the batch directory.
bool isBatchFileName(std::string_view name);

// "Delete Selected": removes each named file that exists in the batch directory, without
// asking, then shows "Files Deleted". Returns the directory's new listing.
std::vector<std::string> deleteSelected(const AppDir& dir, const std::vector<std::string>& names,
                                        Platform& platform);

} // namespace veltrop

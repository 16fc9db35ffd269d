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
class SubmissionRun;
enum class RunEnd;
struct AppState;

inline constexpr std::string_view kImportSection = "Veltrop Profile";

struct ImportedSite {
    std::string profile; // empty: the site is loaded but not saved
    SiteRecord site;     // full URL recomputed
};

// Reads an import file's text.
ImportedSite parseImportFile(std::string text);
// Reads batch/<name>; a missing file, or a name that is no batch file name, reads as if
// every key were absent. Throws IoError when the file exists but cannot be read.
ImportedSite readImportFile(const AppDir& dir, std::string_view name);

// The import of the selected files, in the order given (the list's order): each file is
// put into current in turn, so it ends holding the last one, and every file with a PROFILE
// is saved as that profile. Every file is read before anything is saved, and the profile
// store is written once for all of them. Throws IoError (nothing saved) when a file
// cannot be read or the store cannot be written.
std::vector<ImportedSite> importSelected(const AppDir& dir, const std::vector<std::string>& names,
                                         SiteRecord& current);

// "Save Selected": the import, then "Batch Diretcory profiles have been saved as Veltrop
// Profiles.", also when nothing was selected.
std::vector<ImportedSite> saveSelected(const AppDir& dir, const std::vector<std::string>& names,
                                       SiteRecord& current, Platform& platform);

// The ordinary files of the batch directory (no folders, no hidden files), sorted by name
// without regard to letter case. Empty when the directory is missing.
std::vector<std::string> listBatchFiles(const AppDir& dir);
// A name that can only mean a file directly inside the batch directory.
bool isBatchFileName(std::string_view name);

// "Delete Selected": removes each named file that exists in the batch directory, without
// asking, then shows "Files Deleted". Returns the directory's new listing.
std::vector<std::string> deleteSelected(const AppDir& dir, const std::vector<std::string>& names,
                                        Platform& platform);

// The engines "Submit Selected" chooses.
enum class ImportEngines {
    Major, // "Submit to Major Engines Only", the choice when the window opens
    All,   // "Submit to All Engines"
};

// "Submit Selected" up to the start of the run: the import into the current site record,
// the full URL of every selected file with a PROFILE added to the Sites to Submit list
// (without the presence test, so an address already listed is added once more), the Major
// Engines or Select All Engines action, and the Submit page made the current page.
// Returns the files as imported.
std::vector<ImportedSite> prepareSubmitSelected(AppState& state,
                                                const std::vector<std::string>& names,
                                                ImportEngines engines);

// "Submit Selected": prepareSubmitSelected, then "Submit!" on the Sites to Submit list
// and the Engines to Submit list as they now stand, marked as started from the Import
// and AutoRun window (the run closes the window once it starts). The run works on the
// current site record (state.site in the desktop program).
struct SubmitSelectedResult {
    std::vector<ImportedSite> imported;
    RunEnd end;
};
SubmitSelectedResult submitSelected(AppState& state, const std::vector<std::string>& names,
                                    ImportEngines engines, SubmissionRun& run);

} // namespace veltrop

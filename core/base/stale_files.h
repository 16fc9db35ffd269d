// The temporaries that the program's own writes leave behind when the process is killed
// half-way: the temporary of an atomic file write (".<file>.XXXXXX" beside the file), the
// staging folder of a data update ("data/.update-XXXXXX") and a half-downloaded engine
// data archive ("vleng.zip"). Start-up and the data update remove them.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace veltrop {

class AppDir;
using FileTime = std::chrono::system_clock::time_point;

// Whether name is the temporary that an atomic write of the file fileName makes beside
// it; any file name when fileName is empty.
bool isAtomicWriteTemporary(std::string_view name, std::string_view fileName = {});
// The start of the name of a data update's staging folder (".update-" + six characters).
inline constexpr std::string_view kUpdateStagingPrefix = ".update-";
// Whether name is a data update's staging folder.
bool isUpdateStagingFolder(std::string_view name);
// Whether a file of that name in the data folder would pass for one of the update's or the
// atomic writes' own working entries: anything starting with the staging prefix, and any
// atomic-write temporary (which start-up removes as left over).
bool isWorkingEntryName(std::string_view name);

// When the running process started (the loading of the program): what is older than
// this cannot belong to a write of this process.
FileTime processStartTime();

// Removes, among the entries of folder older than olderThan, the temporaries of atomic
// writes of fileName (of any file when it is empty) and, when stagingFolders is set, the
// update staging folders with their content. Anything else, and anything a link, is left
// alone. Returns how many entries were removed; failures to remove are skipped.
std::size_t removeStaleEntries(const std::string& folder, std::string_view fileName,
                               bool stagingFolders, FileTime olderThan);

// Every stale temporary of the application directory (its own folder, sites/, data/,
// reports/) and of the settings file's folder (that file's temporaries only).
std::size_t removeStaleTemporaries(const AppDir& dir, const std::string& settingsPath,
                                   FileTime olderThan = processStartTime());

// The engine data archive left by an update that did not end (older than olderThan):
// removed. True when one was.
bool removeStaleArchive(const AppDir& dir, FileTime olderThan = processStartTime());

} // namespace veltrop

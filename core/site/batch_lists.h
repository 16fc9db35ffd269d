// Saved batch lists: named copies of the Sites to Submit list, each one a list file
// sites\<name>.vlb, their names in sites\vlxbatch.vlx in first-saved order.
//
// Names are checked with listNameProblem (store_names.h) before any file is touched. An
// empty name saves nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class AppDir;
class Platform;
struct SitesToSubmit;

inline constexpr std::string_view kBatchListExtension = ".vlb";
inline constexpr std::string_view kBatchListEmpty =
    "Before saving a batch list, you must add items.";
inline constexpr std::string_view kNoBatchListSaved =
    "You cannot load a batch list until you save one.";

// The names list; empty when the file is missing.
std::vector<std::string> batchListNames(const AppDir& dir);
// Writes sites\<name>.vlb with the entries and then adds the name to the names list unless
// it is there already. Throws NameRefused (nothing written) for an unusable name.
void saveBatchList(const AppDir& dir, std::string_view name,
                   const std::vector<std::string>& entries);
// The lines of sites\<name>.vlb. Throws NameRefused for an unusable name and IoError,
// naming the file, when it cannot be opened.
std::vector<std::string> loadBatchList(const AppDir& dir, std::string_view name);

// "Save List": false after the message when the list is empty; true: the save dialog opens.
bool pressSaveList(const SitesToSubmit& sites, Platform& platform);
// The save dialog's "OK": saves the list under name. True when saved (the dialog closes);
// false after a message (refused name, write failure), the dialog staying open.
bool saveListOk(const AppDir& dir, std::string_view name, const SitesToSubmit& sites,
                Platform& platform);
// "Load List": false after the message when no batch list was ever saved; true: the load
// dialog opens.
bool pressLoadList(const AppDir& dir, Platform& platform);
// The load dialog's "OK" (the dialog closes whatever happens): the list becomes the saved
// list's entries, sorted. A missing file leaves the list empty and reports it; a refused
// name is reported and changes nothing; an empty name does nothing.
void loadListOk(const AppDir& dir, std::string_view name, SitesToSubmit& sites, Platform& platform);
// The load dialog's "Delete" for its selected entry (none: nothing happens). Returns the
// dialog's new list.
std::vector<std::string>
loadListDelete(const AppDir& dir, const std::optional<std::string>& selected, Platform& platform);

} // namespace veltrop

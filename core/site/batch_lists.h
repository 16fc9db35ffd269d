// Saved batch lists: named copies of the Sites to Submit list, each one a list file
// sites\<name>.vlb, their names in sites\vlxbatch.vlx in first-saved order.
//
// The dialogs of the Submit page that save and load them are in list_dialogs.h. Names
// are checked with listNameProblem (saved_lists.h) before any file is touched. An
// empty name saves nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class AppDir;
class SavedLists;

inline constexpr std::string_view kBatchListExtension = ".vlb";
inline constexpr std::string_view kBatchListEmpty =
    "Before saving a batch list, you must add items.";
inline constexpr std::string_view kNoBatchListSaved =
    "You cannot load a batch list until you save one.";

// The kind of saved list the batch lists are.
const SavedLists& batchLists();
// The names list; empty when the file is missing.
std::vector<std::string> batchListNames(const AppDir& dir);
// Start-up: listed names whose file is gone leave the names list. Returns how many went.
std::size_t dropStrandedBatchNames(const AppDir& dir);
// Writes sites\<name>.vlb with the entries and then adds the name to the names list unless
// it is there already. Throws NameRefused (nothing written) for an unusable name.
void saveBatchList(const AppDir& dir, std::string_view name,
                   const std::vector<std::string>& entries);
// The lines of sites\<name>.vlb. Throws NameRefused for an unusable name and IoError,
// naming the file, when it cannot be opened.
std::vector<std::string> loadBatchList(const AppDir& dir, std::string_view name);

} // namespace veltrop

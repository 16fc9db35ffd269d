// Saved engine lists: named copies of the Engines to Submit list, each one a list file
// sites\<name>.vlx, their names in sites\englist.vlx in first-saved order.
//
// The dialog flows that save and load them from the Engines page are in
// core/app/engine_choice.h. Names are checked with listNameProblem (core/site/saved_lists.h) before
// any file is touched: a name may not reach outside the sites folder nor name one of the program's
// own files there (englist, last, custmsg and the profile and batch stores). An empty name saves
// nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class AppDir;
class SavedLists;

inline constexpr std::string_view kEngineListExtension = ".vlx";
inline constexpr std::string_view kNothingToSave =
    "You must select engines and move them to the engines to submit list before saving.  "
    "Whichever engines are in the Engines to Submit list will be saved.";
inline constexpr std::string_view kNoEngineListSaved =
    "You cannot load an Engine List until you save one.";
inline constexpr std::string_view kNoSuchEngineList = "There is no engine list by that name";

// The kind of saved list the engine lists are.
const SavedLists& engineLists();
// The names list; empty when the file is missing.
std::vector<std::string> engineListNames(const AppDir& dir);
// Start-up: listed names whose file is gone leave the names list. Returns how many went.
std::size_t dropStrandedEngineListNames(const AppDir& dir);
// Writes sites\<name>.vlx with the engines, replacing an earlier list of that name, and
// then adds the name to the names list unless it is there already. Throws NameRefused
// (nothing written) for an unusable name.
void saveEngineList(const AppDir& dir, std::string_view name,
                    const std::vector<std::string>& engines);
// The engines of a saved list in file order; nothing when it has no file. Throws
// NameRefused for an unusable name.
std::optional<std::vector<std::string>> loadEngineList(const AppDir& dir, std::string_view name);
// Removes the name from the names list and deletes its file if it exists (never the file
// of an unusable name). Returns the names list as it is now.
std::vector<std::string> deleteEngineList(const AppDir& dir, std::string_view name);

} // namespace veltrop

// The user actions of the Engines page on the program's state: the choice of the engines
// of the next run (the Available Engines and Engines to Submit lists, their headings and
// the Submit page's run engine list and counter) and the dialogs that save and load
// engine lists. Each one leaves in the state what the pages show.
#pragma once

#include "core/app/app_state.h"
#include "core/engines/selection.h"
#include "core/site/list_dialogs.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class Platform;

// A click in the Available Engines list, with selectedCount entries selected: the heading
// shows how many of them are selected.
void showAvailableSelection(AppState& state, std::size_t selectedCount);
// "Move Selected", a double-click in the Available Engines list or a drop on the Engines
// to Submit list: every selected row of the Available Engines list (indexes, in list
// order) whose name is not yet in the Engines to Submit list (exact text) is added.
void moveSelectedEngines(AppState& state, const std::vector<std::size_t>& selectedRows);
// "Select All Engines": the Engines to Submit list becomes the whole Available Engines
// list (duplicates kept); the Submit page's heading and counter are set and the Submit
// page becomes the current page.
void selectAllEngines(AppState& state);
// "Major Engines": the Engines to Submit list becomes the nine major engines, whether or
// not they are available; the Submit page's heading and counter are set (9). The page
// stays on Engines.
void selectMajorEngines(AppState& state);
// "Clear All": both lists empty, the heading 0 engines.
void clearEngines(AppState& state);
// A double-click in the Engines to Submit list, or a drop on the Available Engines list
// of an entry dragged from it: the current entry (if any) goes.
void removeEngine(AppState& state, std::optional<std::size_t> currentRow);
// A drop accepted by target: on the Engines to Submit list every selected Available entry
// moves; on the Available Engines list the Engines to Submit list's current entry goes.
void dropOnEngineList(AppState& state, EngineListId target,
                      const std::vector<std::size_t>& selectedRows,
                      std::optional<std::size_t> currentRow);

// Save (an engine list): false after the message when the Engines to Submit list is empty; true:
// the save dialog opens.
bool prepareEngineListSave(const AppState& state, Platform& platform);
// The save dialog's "OK": saves the Engines to Submit list under name. True when saved
// (the dialog closes); false after a message, the dialog staying open.
bool saveEngineListNamed(const AppState& state, std::string_view name, Platform& platform);
// Load (an engine list): false after the message when no engine list was ever saved; true: the load
// dialog opens.
bool prepareEngineListLoad(const AppDir& dir, Platform& platform);
// The load dialog's "OK" (the dialog closes whatever happens): the Engines to Submit list
// becomes the saved list, sorted, the run engine list its copy and the heading its count.
// A name without a list is reported and changes nothing; an empty name does nothing.
// False after a message, true otherwise.
bool loadEngineListNamed(AppState& state, std::string_view name, Platform& platform);
// The load dialog's "Delete" for its selected entry (none: nothing happens).
ListDeletion deleteEngineListNamed(const AppDir& dir, const std::optional<std::string>& selected,
                                   Platform& platform);

// After the data update's window has closed, whatever happened in it: the engine index is
// loaded again (without the custom engines) and the Available Engines heading shows its
// count.
void reloadEnginesAfterUpdate(AppState& state);

} // namespace veltrop

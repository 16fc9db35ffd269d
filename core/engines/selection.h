// The choice of the engines of the next run: the Engines page's Available Engines and
// Engines to Submit lists, the Submit page's run engine list, their headings and the
// Submit page's counter. The run engine list is a copy of the Engines to Submit list made
// after every change on the Engines page.
//
// The operations work on AppState, whose availableEngines and availableHeading are the
// Available Engines list and its heading; each one leaves in the state what the pages
// show.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

struct AppState;

inline constexpr std::string_view kEnginesToSubmitInitialHeading = "Engines to Submit";
inline constexpr std::string_view kRunEnginesHeading = "Engines to Submit:";

struct EngineSelection {
    std::vector<std::string> toSubmit; // the Engines to Submit list, sorted
    std::string toSubmitHeading = std::string(kEnginesToSubmitInitialHeading);
    std::vector<std::string> runList; // the Submit page's run engine list
    std::string runHeading = std::string(kEnginesToSubmitInitialHeading);
    std::size_t runCounter = 0; // the Submit page's three-digit counter
};

// count + " Engines to be submitted"
std::string enginesToSubmitHeading(std::size_t count);
// selected + " of " + count + " items are selected"
std::string availableSelectionHeading(std::size_t selected, std::size_t count);

// The run engine list becomes a copy of the Engines to Submit list.
void syncRunList(EngineSelection& engines);

// A click in the Available Engines list, with selectedCount entries selected.
void availableClicked(AppState& state, std::size_t selectedCount);
// "Move Selected", a double-click in the Available Engines list or a drop on the Engines
// to Submit list: every selected row of the Available Engines list (indexes, in list
// order) whose name is not yet in the Engines to Submit list (exact text) is added.
void moveSelected(AppState& state, const std::vector<std::size_t>& selectedRows);
// "Select All Engines": the Engines to Submit list becomes the whole Available Engines
// list (duplicates kept); the Submit page's heading and counter are set and the Submit
// page becomes the current page.
void pressSelectAll(AppState& state);
// "Major Engines": the Engines to Submit list becomes the nine major engines, whether or
// not they are available; the Submit page's heading and counter are set (9). The page
// stays on Engines.
void pressMajorEngines(AppState& state);
// "Clear All": both lists empty, the heading 0 engines.
void pressClearAll(AppState& state);
// A double-click in the Engines to Submit list, or a drop on the Available Engines list
// of an entry dragged from it: the current entry (if any) goes.
void removeOne(AppState& state, std::optional<std::size_t> currentRow);

// The two lists of the Engines page between which entries are dragged.
enum class EngineListId { Available, ToSubmit };
// A list refuses a drop that comes from itself.
bool acceptsDrop(EngineListId target, EngineListId source);
// A drop accepted by target: on the Engines to Submit list every selected Available entry
// moves; on the Available Engines list the Engines to Submit list's current entry goes.
void dropOnto(AppState& state, EngineListId target, const std::vector<std::size_t>& selectedRows,
              std::optional<std::size_t> currentRow);

} // namespace veltrop

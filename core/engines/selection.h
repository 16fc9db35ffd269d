// The choice of the engines of the next run: the Engines page's Available Engines and
// Engines to Submit lists, the Submit page's run engine list, their headings and the
// Submit page's counter. The run engine list is a copy of the Engines to Submit list made
// after every change on the Engines page.
//
// The user actions that change the choice work on the program's state and live above
// this layer, in core/app/engine_choice.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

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
// The Engines to Submit heading shows the list's count.
void refreshToSubmitHeading(EngineSelection& engines);
// The Submit page's heading becomes "Engines to Submit:" and its counter the list's count.
void refreshRunHeading(EngineSelection& engines);

// The two lists of the Engines page between which entries are dragged.
enum class EngineListId { Available, ToSubmit };
// A list refuses a drop that comes from itself.
bool acceptsDrop(EngineListId target, EngineListId source);

} // namespace veltrop

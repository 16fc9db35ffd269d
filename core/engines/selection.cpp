/*
 * Derives the headings and the Submit page's counter from the Engines to Submit list and copies
 * that list to the run list. Each function only rewrites fields of the EngineSelection it is
 * given.
 */
#include "core/engines/selection.h"

namespace veltrop {

std::string enginesToSubmitHeading(std::size_t count) {
    return std::to_string(count) + " Engines to be submitted";
}

std::string availableSelectionHeading(std::size_t selected, std::size_t count) {
    return std::to_string(selected) + " of " + std::to_string(count) + " items are selected";
}

void syncRunList(EngineSelection& engines) {
    engines.runList = engines.toSubmit;
}

void refreshToSubmitHeading(EngineSelection& engines) {
    engines.toSubmitHeading = enginesToSubmitHeading(engines.toSubmit.size());
}

void refreshRunHeading(EngineSelection& engines) {
    // The heading is fixed text and the count goes to the separate counter: 12 engines give
    // runCounter 12.
    engines.runHeading = std::string(kRunEnginesHeading);
    engines.runCounter = engines.toSubmit.size();
}

bool acceptsDrop(EngineListId target, EngineListId source) {
    return target != source;
}

} // namespace veltrop

// The Search page: one engine's search for a site or keywords, opened in the browser.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class AppDir;
class Platform;
struct Endpoints;

struct LookupEngine {
    std::string_view caption;    // the radio button's caption
    std::string_view settingKey; // its endpoint in Endpoints::lookup
    std::string_view before;     // path and query up to the text
    std::string_view after;      // what follows the text
};

// The eight engines in the order of the page's radio buttons.
const std::array<LookupEngine, 8>& lookupEngines();
// An engine by caption or endpoint name, without regard to letter case or blanks
// ("hot bot", "HotBot"); nothing for an unknown name.
const LookupEngine* findLookupEngine(std::string_view name);

// The engine's lookup URL: its endpoint, its path and query, and the text form-encoded.
std::string lookupUrl(const Endpoints& endpoints, const LookupEngine& engine,
                      std::string_view text);

// "Check Site": opens the engine's lookup URL for the text; with no engine nothing
// happens. Returns the URL handed to the browser (empty with no engine). When the browser
// cannot be started the user is told "Couldn't launch default browser".
std::string checkSite(const Endpoints& endpoints, const LookupEngine* engine, std::string_view text,
                      Platform& platform);

// Entering the Search page (and every page switch): the address box's list becomes the
// saved URL list, sorted, when the file exists; otherwise it stays as it was.
void reloadSearchList(const AppDir& dir, std::vector<std::string>& items);

} // namespace veltrop

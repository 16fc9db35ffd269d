// The engines whose action URL the program builds itself: a fixed path and a query that
// carries the site's data, sent to the engine's submission endpoint (a setting).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrop {

struct Endpoints;
struct SiteRecord;

// The action URL of a built-in engine for the site (after its field defaults), or nothing
// when engine is not, character for character, the name of a built-in engine. The site's
// texts are form-encoded; keywords 1 to 4 are each encoded and joined by "+". The
// category value comes from the engine's definition file and goes in as written.
std::optional<std::string> builtinAction(std::string_view engine, const SiteRecord& site,
                                         std::string_view categoryValue,
                                         const Endpoints& endpoints);

} // namespace veltrop

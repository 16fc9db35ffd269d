// The IndexNow values set last for a site (key, key location, sitemap and all-URLs choice),
// kept in the folder's database under the site's address. A profile holds the values it
// was saved with; the values set later for its address replace them whenever it is loaded,
// so a key once replaced never comes back with an older profile.
#pragma once

#include "core/site/site_record.h"

#include <optional>
#include <string>
#include <string_view>

namespace veltrop {

class AppDir;

// The address the values are kept under: the site's scheme and page address (what a save
// of the site recomputes as its full URL). Letter case does not matter.
std::string indexNowAddress(const SiteRecord& site);

// Keeps site's four IndexNow values as the ones set last for its address (nothing is kept
// for a site without an address). Throws IoError when the database cannot be written.
void recordSiteIndexNow(const AppDir& dir, const SiteRecord& site);

// Puts the values set last for site's address into site. Returns the key site held before
// when it was not empty and differed from the one set last (a profile saved with an older
// key); nothing otherwise, and nothing changes when no values were set for the address.
// A folder without a database has none set and is left without one.
std::optional<std::string> takeLastSetIndexNow(const AppDir& dir, SiteRecord& site);

// What a load tells when the profile held an older key: the profile, its key and the key
// kept (site's, after the load).
std::string olderKeyNote(std::string_view profile, std::string_view olderKey,
                         const SiteRecord& site);

} // namespace veltrop

// The Sites to Submit list of the Submit page: the full URLs of the sites of the next
// run, kept sorted without regard to letter case, and the drop-down beneath it that offers
// the saved profiles' full URLs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class AppDir;
class Platform;
struct SiteRecord;

inline constexpr std::string_view kSitesToSubmitHeading = "Sites to Submit:";
inline constexpr std::string_view kAttentionTitle = "Attention!";
inline constexpr std::string_view kSelectEntryFirst = "You must first select an entry.";

struct SitesToSubmit {
    std::vector<std::string> entries;       // full URLs, sorted without regard to case
    std::string dropDownText;               // the candidate entry
    std::vector<std::string> dropDownItems; // the URL list file's lines

    // Exact, case-sensitive presence test.
    bool contains(std::string_view fullUrl) const;
};

// Adds fullUrl unless it is empty or already listed; true when it was added.
bool addSite(SitesToSubmit& sites, std::string_view fullUrl);
// The import's add: no presence test, so an address already listed is added once more.
void addSiteUnchecked(SitesToSubmit& sites, std::string fullUrl);
// Whether the current full URL is one the Submit page takes up on its own: not empty and
// not exactly "http://".
bool isCandidateUrl(std::string_view fullUrl);

// The input focus entered the Submit page: the current full URL is added when it is a
// candidate and not yet listed.
void enterSubmitPage(SitesToSubmit& sites, const SiteRecord& site);
// The drop-down received the input focus: its list becomes the lines of the URL list
// file, when that file exists.
void reloadSitesDropDown(const AppDir& dir, SitesToSubmit& sites);
// "Add": the drop-down's text, unless empty or already listed; true when added.
bool addEnteredSite(SitesToSubmit& sites);
// "Remove": the selected entry goes; with none selected the "Attention!" box is shown and
// nothing changes. True when an entry was removed.
bool removeSelectedSite(SitesToSubmit& sites, std::optional<std::size_t> selected,
                        Platform& platform);

} // namespace veltrop

/*
 * Keeps the Sites to Submit entries in order through insertSorted. addSite refuses empty and
 * exactly repeated URLs, while addSiteUnchecked takes any URL. Entering the Submit page and the
 * Add button both go through addSite, and Remove deletes the entry at the selected position.
 */
#include "core/site/sites_to_submit.h"

#include "core/base/app_dir.h"
#include "core/base/platform.h"
#include "core/base/text.h"
#include "core/site/profile_store.h"
#include "core/site/site_record.h"

#include <algorithm>

namespace veltrop {

bool SitesToSubmit::contains(std::string_view fullUrl) const {
    // The comparison is exact, so two URLs that differ only in letter case are separate entries.
    return std::find(entries.begin(), entries.end(), fullUrl) != entries.end();
}

bool addSite(SitesToSubmit& sites, std::string_view fullUrl) {
    if (fullUrl.empty() || sites.contains(fullUrl))
        return false;
    insertSorted(sites.entries, std::string(fullUrl));
    return true;
}

void addSiteUnchecked(SitesToSubmit& sites, std::string fullUrl) {
    insertSorted(sites.entries, std::move(fullUrl));
}

bool isCandidateUrl(std::string_view fullUrl) {
    return !fullUrl.empty() && fullUrl != "http://";
}

void enterSubmitPage(SitesToSubmit& sites, const SiteRecord& site) {
    if (isCandidateUrl(site.fullUrl))
        addSite(sites, site.fullUrl);
}

void reloadSitesDropDown(const AppDir& dir, SitesToSubmit& sites) {
    reloadUrlList(dir, sites.dropDownItems);
}

bool addEnteredSite(SitesToSubmit& sites) {
    return addSite(sites, sites.dropDownText);
}

bool removeSelectedSite(SitesToSubmit& sites, std::optional<std::size_t> selected,
                        Platform& platform) {
    // A position past the end is treated like no selection, so a stale index erases nothing.
    if (!selected || *selected >= sites.entries.size()) {
        platform.showMessage(std::string(kSelectEntryFirst), std::string(kAttentionTitle));
        return false;
    }
    sites.entries.erase(sites.entries.begin() + static_cast<std::ptrdiff_t>(*selected));
    return true;
}

} // namespace veltrop

/*
 * Builds search-engine lookup URLs from a fixed table of eight engines and hands them to the
 * browser. findLookupEngine picks an entry by name, lookupUrl joins the configured endpoint with
 * that entry's path and query around the form-encoded text, and checkSite opens the result through
 * Platform and reports a failed launch.
 */
#include "core/lookup/lookup.h"

#include "core/base/app_dir.h"
#include "core/base/engine_names.h"
#include "core/base/platform.h"
#include "core/base/settings.h"
#include "core/base/text.h"
#include "core/site/profile_store.h"
#include "core/submit/form_encoding.h"

namespace veltrop {

namespace {

// findLookupEngine returns the first entry that matches, so when two entries fold to the same
// name, the earlier one wins.
const std::array<LookupEngine, 8> kEngines = {{
    {"InfoSeek", engine_names::kInfoSeek, "/Titles?col=WW&qt=url%3A", "&lk=ip-noframes"},
    {"Yahoo", engine_names::kYahoo, "/search?p=", ""},
    {"Alta Vista", engine_names::kAltaVista, "/cgi-bin/query?pg=q&what=web&kl=XX&q=", ""},
    {"Lycos", engine_names::kLycos,
     "/cgi-bin/pursuit?etemp=error_nojava&mtemp=nojava&adv=1&cat=lycos&npl=matchmode%3Dand%"
     "26adv%3D1&query=",
     ""},
    {"AOL Net Find", engine_names::kAolNetFind, "/search.gw?search=", "&lk=excite_netfind_us"},
    {"Excite", engine_names::kExcite, "/search.gw?trace=a&search=", ""},
    {"Hot Bot", engine_names::kHotBot, "/hResult.html/?SM=MC&MT=",
     "&DV=7&RG=.com&DC=10&DE=2&OPs=MDRTP&_v=2&DU=days&SW=web&search.x=20&search.y=9"},
    {"Web Crawler", engine_names::kWebCrawler, "/cgi-bin/WebQuery?searchText=", ""},
}};

} // namespace

const std::array<LookupEngine, 8>& lookupEngines() {
    return kEngines;
}

const LookupEngine* findLookupEngine(std::string_view name) {
    // The wanted name is folded once, and each caption and key is folded per comparison, so "hot
    // bot" and "HotBot" compare as the same text.
    const std::string wanted = foldedWithoutBlanks(name);
    for (const auto& e : kEngines)
        if (foldedWithoutBlanks(e.caption) == wanted || foldedWithoutBlanks(e.settingKey) == wanted)
            return &e;
    return nullptr;
}

std::string lookupUrl(const Endpoints& endpoints, const LookupEngine& engine,
                      std::string_view text) {
    std::string url;
    // With no endpoint configured for this key, url stays empty and the result starts with the
    // engine's path alone.
    if (auto it = endpoints.lookup.find(std::string(engine.settingKey));
        it != endpoints.lookup.end())
        url = it->second;
    url += engine.before;
    url += formEncode(text);
    url += engine.after;
    return wireSafeUrl(url);
}

std::string checkSite(const Endpoints& endpoints, const LookupEngine* engine, std::string_view text,
                      Platform& platform) {
    if (engine == nullptr)
        return {};
    std::string url = lookupUrl(endpoints, *engine, text);
    // The URL is returned even when the browser could not be started.
    if (!platform.openUrl(url))
        platform.showMessage("Couldn't launch default browser");
    return url;
}

void reloadSearchList(const AppDir& dir, std::vector<std::string>& items) {
    // The list is sorted only when reloadUrlList returns true; otherwise items keep their old
    // contents and order.
    if (reloadUrlList(dir, items))
        sortCaseInsensitive(items);
}

} // namespace veltrop

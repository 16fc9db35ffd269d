/*
 * Builds the Ranking page's starting captions and supplies two things the page shows: the site
 * drop-down's items from the saved URL list and a fixed explanatory text on how each engine's
 * search is run.
 */
#include "core/rank/ranking_page.h"

#include "core/base/app_dir.h"
#include "core/base/files.h"

namespace veltrop {

// Only the caption of each engine listed by rankEngines is set here; every other field keeps its
// member default.
RankingPage::RankingPage() {
    for (const auto& info : rankEngines())
        row(info.engine).caption = std::string(info.initialCaption);
}

// A missing list file gives nothing rather than an empty list, so the caller can tell "no file"
// apart and leave the drop-down as it was.
std::optional<std::vector<std::string>> rankSiteChoices(const AppDir& dir) {
    const std::string path = dir.path(layout::kUrlList);
    if (!fileExists(path))
        return std::nullopt;
    return readListFile(path);
}

// The function-local static is built once, on the first call, and returned by reference, so every
// caller shares one copy that lives until the program ends; the empty strings are blank lines
// between paragraphs.
const std::vector<std::string>& rankingInformationLines() {
    static const std::vector<std::string> lines = {
        "There are many different methods of searching for websites on ",
        "the major search engines,  and each method will produce ",
        "different results.  When it makes sense, Veltrop's ranking ",
        "feature will use the default method.  However, in some cases, ",
        "the defualt doesn't provide a fair result due to the type of ",
        "grouping.  Following is a list of methods used by Veltrop:",
        "",
        "InfoSeek:",
        "Ungrouped Search.  When you do a search on Infoseek, you ",
        "may see the words 'Grouped by Site'.  This method does not ",
        "group by true ranking, so we use ungrouped results.",
        "",
        "Yahoo:",
        "Veltrop does a default search with Yahoo.  However, when ",
        "Yahoo does not find a match, it auto-defaults to an Alta-Vista ",
        "Search.  In this case, Veltrop will return a ZERO, and ",
        "whatever your Alta-Vista results are will also hold true for Yahoo.",
        "",
        "Lycos:",
        "Veltrop performs a default search, however, Lycos search ",
        "results can be quite random.  If you do the same search in your ",
        "web browser several times you will see that the results are ",
        "different each time.  This causes a problem with ranking, of ",
        "course.  Veltrop ranking on Lycos is accurate for the 'default' ",
        "search, which a user may, or may not get.",
        "",
        "Alta Vista:",
        "Veltrop performs a default search.",
        "",
        "AOL NetFind:",
        "Veltrop performs a default search.",
        "",
        "Excite:",
        "Veltrop performs a default search.",
        "",
        "Hot Bot:",
        "Veltrop performs a default search.",
        "",
        "Web Crawler:",
        "Veltrop performs a default search.",
    };
    return lines;
}

} // namespace veltrop

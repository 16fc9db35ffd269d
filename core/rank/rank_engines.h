// The eight ranking engines: their run order, page sizes, captions, result-page markers,
// report labels, and the request each one expects for a page of results.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltrop {

// In run order.
enum class RankEngine : std::size_t {
    InfoSeek,
    Yahoo,
    AltaVista,
    AolNetFind,
    Lycos,
    Excite,
    HotBot,
    WebCrawler,
};
inline constexpr std::size_t kRankEngineCount = 8;

struct RankEngineInfo {
    RankEngine engine;
    std::string_view name; // names its endpoint setting, "Rank." + name
    std::string_view key;  // the command line's name for it
    int pageSize;          // results per page
    bool followOn;         // one request form for the first page, another for later pages
    std::string_view initialCaption;
    std::string_view busyCaption;      // followed by "<p + 1> to <p + page size>"
    std::string_view laterBusyCaption; // the busy caption of the follow-on form
    std::string_view finalCaption;
    std::string_view startMarker; // opens a result entry on a result page
    std::string_view endMarker;   // ends the entry's text
    std::string_view reportLabel; // text and e-mail report rows, 22 characters
    std::string_view htmlLabel;   // the HTML report's engine cell
};

// The eight engines in run order; rankEngine(e).engine == e.
const std::array<RankEngineInfo, kRankEngineCount>& rankEngines();
const RankEngineInfo& rankEngine(RankEngine engine);
// The engine with that command-line key ("infoseek", "yahoo", ...), or nullptr.
const RankEngineInfo* rankEngineByKey(std::string_view key);

inline constexpr std::string_view kRankUnable = "Unable to rank - Try Later";
inline constexpr std::string_view kYahooNoMatch = "No Match - See Alta Vista";

// The key phrase as the field shows it after a run: every blank becomes "+", nothing else
// changes.
std::string plusForBlanks(std::string_view phrase);
// The key phrase as it goes into a request URL: blanks and "+" signs go out as "+", the
// bytes A-Z a-z 0-9 * - . _ as they are, every other byte as "%XX".
std::string rankPhraseForUrl(std::string_view phrase);

// The path and query of the request for the page of results that starts after offset p.
// followOnForm chooses the later-page form of AOL NetFind, Excite and HotBot; the other
// engines have one form (Alta Vista's depends on p). wirePhrase goes in as it stands.
std::string rankRequestPath(RankEngine engine, std::int64_t p, std::string_view wirePhrase,
                            bool followOnForm);

// The depth of a run from the depth field's text: its whole-number value, 100 when the text
// is not a whole number, at most 500; no lower bound.
int rankDepth(std::string_view depthText);

} // namespace veltrop

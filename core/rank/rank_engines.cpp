/*
 * Holds the fixed table of the eight ranking engines and turns a run's inputs into what each
 * engine's request needs. Lookups by enum index or command-line key return entries of that one
 * table; the phrase helpers prepare the key phrase for display and for URLs, rankRequestPath
 * builds each engine's page request from an offset, and rankDepth bounds how far a run goes.
 * Compile-time checks keep the table aligned with the engine registry.
 */
#include "core/rank/rank_engines.h"

#include "core/base/engine_names.h"
#include "core/base/text.h"
#include "core/submit/form_encoding.h"

#include <stdexcept>

namespace veltrop {

namespace {

// clang-format off
constexpr std::array<RankEngineInfo, kRankEngineCount> kEngines = {{
    {RankEngine::InfoSeek, engine_names::kInfoSeek, "infoseek", 25, false,
     "Check Infoseek", "Checking InfoSeek results ", "Checking InfoSeek results ",
     "Checked InfoSeek", "%</b>", " ",
     "Infoseek              ", "InfoSeek"},
    {RankEngine::Yahoo, engine_names::kYahoo, "yahoo", 50, false,
     "Check Yahoo", "Checking Yahoo results ", "Checking Yahoo results ",
     "Checked Yahoo", "HREF", "<b>",
     "Yahoo*                ", "Yahoo*"},
    {RankEngine::AltaVista, engine_names::kAltaVista, "altavista", 10, false,
     "Check Alta Vista", "Checking Alta Vista results ", "Checking Alta Vista results ",
     "Checked Alta Vista", ". </b>", " ",
     "Alta Vista            ", "Alta Vista"},
    {RankEngine::AolNetFind, engine_names::kAolNetFind, "aol", 50, true,
     "Check AOL Net Find", "Checking NetFind results ", "Checking NetFind results ",
     "Checked AOL Net Find", "geneva,arial\">", " ",
     "AOL NetFind           ", "AOL Net Find"},
    {RankEngine::Lycos, engine_names::kLycos, "lycos", 50, false,
     "Check Lycos", "Checking Lycos results ", "Checking Lycos results ",
     "Checked Lycos", "a href=", "#FF0000\" size=-2",
     "Lycos                 ", "Lycos"},
    {RankEngine::Excite, engine_names::kExcite, "excite", 50, true,
     "Check Excite", "Checking Excite results ", "Checking Excite results ",
     "Checked Excite", "% </SMALL>", " ",
     "Excite                ", "Excite"},
    {RankEngine::HotBot, engine_names::kHotBot, "hotbot", 50, true,
     "Check Hot Bot", "Checking Hot Bot results ", "Checking HotBot results ",
     "Checked Hot Bot", ".&nbsp;", "id=",
     "HotBot                ", "Hot Bot"},
    {RankEngine::WebCrawler, engine_names::kWebCrawler, "webcrawler", 50, false,
     "Check Web Crawler", "Checking WC results ", "Checking WC results ",
     "Checked Web Crawler", "%</B>", "</A>",
     "Webcrawler            ", "Web Crawler"},
}};
// clang-format on

constexpr bool labelsFit() {
    // Each entry must sit at its enum's index and carry the registry's name at that index, and
    // every report label must be exactly 22 characters so the text rows line up; any mismatch
    // fails the build through the static_assert below.
    for (std::size_t i = 0; i < kEngines.size(); ++i)
        if (static_cast<std::size_t>(kEngines[i].engine) != i ||
            kEngines[i].name != engine_names::kSearchEngines[i] ||
            kEngines[i].reportLabel.size() != 22)
            return false;
    return true;
}
// The registry's length must equal the engine count, so that labelsFit compares every engine with
// a registry name.
static_assert(engine_names::kSearchEngines.size() == kRankEngineCount);
static_assert(labelsFit(), "engines out of the registry's run order, or a report label not 22 "
                           "characters");

} // namespace

const std::array<RankEngineInfo, kRankEngineCount>& rankEngines() {
    return kEngines;
}

const RankEngineInfo& rankEngine(RankEngine engine) {
    // at() throws std::out_of_range for a value outside the eight enumerators.
    return kEngines.at(static_cast<std::size_t>(engine));
}

const RankEngineInfo* rankEngineByKey(std::string_view key) {
    // Linear search over the eight entries; the key must match exactly, case included, so "Yahoo"
    // finds nothing.
    for (const auto& e : kEngines)
        if (e.key == key)
            return &e;
    return nullptr;
}

std::string plusForBlanks(std::string_view phrase) {
    std::string out(phrase);
    for (char& c : out)
        if (c == ' ')
            c = '+';
    return out;
}

std::string rankPhraseForUrl(std::string_view phrase) {
    // A "+" stands for a blank already and goes out as it is; the pieces between it are
    // encoded as any form value.
    std::string out;
    // Reserves a quarter more for escapes; this is only a capacity hint.
    out.reserve(phrase.size() + phrase.size() / 4);
    // Trace for "c++ tips": "c" then "+", an empty piece then "+", then " tips" encoded; a "+" at
    // the end leaves an empty last piece.
    for (;;) {
        const std::size_t plus = phrase.find('+');
        out += formEncode(phrase.substr(0, plus));
        // With npos, substr has already taken the whole rest, so the last piece is encoded before
        // returning.
        if (plus == std::string_view::npos)
            return out;
        out += '+';
        phrase.remove_prefix(plus + 1);
    }
}

std::string rankRequestPath(RankEngine engine, std::int64_t p, std::string_view wirePhrase,
                            bool followOnForm) {
    const std::string phrase(wirePhrase);
    const auto n = [](std::int64_t v) { return std::to_string(v); };
    switch (engine) {
    case RankEngine::InfoSeek:
        // InfoSeek counts from 1, so st is p + 1: p = 25 asks for results from 26.
        return "/Titles?qt=" + phrase + "&lk=ip-noframes&st=" + n(p + 1) + "&rf=0&nh=25";
    case RankEngine::Yahoo:
        return "/search?o=1&p=" + phrase + "&d=y&n=50&n=50&n=50&hc=5&hs=952&h=s&b=" + n(p);
    case RankEngine::AltaVista:
        // Alta Vista uses three forms: no offset below 10, the navig10 button below 20, and
        // otherwise stq = p - 10 with navig plus p; p = 30 gives stq=20 and navig30.
        if (p < 10)
            return "/cgi-bin/query?pg=q&what=web&kl=XX&q=" + phrase;
        if (p < 20)
            return "/cgi-bin/query?pg=q&what=web&kl=XX&q=" + phrase + "&navig10.x=8&navig10.y=9";
        return "/cgi-bin/query?pg=q&stq=" + n(p - 10) + "&what=web&kl=XX&q=" + phrase + "&navig" +
               n(p) + ".x=6&navig" + n(p) + ".y=14";
    case RankEngine::AolNetFind:
        // The first page has its own form; later pages pass start = p - 50, so p = 100 gives
        // start=50.
        if (!followOnForm)
            return "/search.gw?search=" + phrase +
                   "&Search=Find%21&look=excite_netfind_us&sorig=rpage&perPage=50"
                   "&showSummary=false";
        return "/search.gw?lk=excite_netfind_us&c=web&start=" + n(p - 50) +
               "&showSummary=false&s=" + phrase + "&perPage=50";
    case RankEngine::Lycos:
        // Lycos also counts from 1.
        return "/cgi-bin/pursuit?cat=lycos&first=" + n(p + 1) +
               "&maxhits=50&bq=1&br=1&query=" + phrase + "&matchmode=and";
    case RankEngine::Excite:
        if (!followOnForm)
            return "/search.gw?search=" + phrase +
                   "&Search=Find%21&sorig=rpage&perPage=50&showSummary=false";
        return "/search.gw?look=default&collection=web&search=" + phrase + "&start=" + n(p - 50) +
               "&showSummary=false&perPage=50&next=Next+Results";
    case RankEngine::HotBot:
        if (!followOnForm)
            return "/?MT=" + phrase +
                   "&submit=SEARCH&SM=MC&NUMMOD=2&_v=2&OPs=MDRTP&DE=0&DC=50&base=50&RD=RG";
        return "/?NUMMOD=2&_v=2&OPs=MDRTP&act.next.x=1&act.next.y=1&MT=" + phrase +
               "&DE=0&DC=50&base=" + n(p - 50) + "&RD=RG";
    case RankEngine::WebCrawler:
        return "/cgi-bin/WebQuery?search=" + phrase + "&src=wc_more&perPage=50&start=" + n(p);
    }
    // Reached only for a value outside the enumerators, since every enumerator returns above.
    throw std::invalid_argument("not a ranking engine");
}

int rankDepth(std::string_view depthText) {
    // Examples: "abc" gives 100, "900" gives 500, and "-5" stays -5.
    const auto value = parseInt32(depthText);
    if (!value)
        return 100;
    return *value > 500 ? 500 : *value;
}

} // namespace veltrop

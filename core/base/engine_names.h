// The engine registry: every engine name the program's own code knows, in one place. The
// settings take their endpoint names and defaults from it ("Submit." + a built-in engine,
// "Rank." and "Lookup." + a search engine), the built-in request code, the ranking run,
// the Search page and the Engines page's major engines read their names from it.
//
// A name is written here once, as it is stored and shown; the same engine may be spelt
// differently in two roles ("Infoseek" takes submissions, "InfoSeek" ranks and looks up),
// and each spelling is kept, since stored settings and engine files use them.
//
// Engines described only by a definition file (data/<name>.vlx) are not listed here.
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace veltrop::engine_names {

// Built-in engines: the program builds their requests itself (core/submit/builtin.cpp).
inline constexpr std::string_view kInfoseek = "Infoseek";
inline constexpr std::string_view kMetaData = "Meta Data";
inline constexpr std::string_view kLycosUk = "Lycos UK";
inline constexpr std::string_view kLycosGermany = "Lycos Germany";
inline constexpr std::string_view kLycosSweden = "Lycos Sweden";
inline constexpr std::string_view kLycos = "Lycos";
inline constexpr std::string_view kIntersearch = "Intersearch";
inline constexpr std::string_view kInfospace = "Infospace";
inline constexpr std::string_view kHotBot = "HotBot";
inline constexpr std::string_view kFireball = "Fireball";
inline constexpr std::string_view kEule = "Eule";
inline constexpr std::string_view kScrubTheWeb = "Scrub The Web";
inline constexpr std::string_view kNorthernLight = "Northern Light";
inline constexpr std::string_view kAustronaut = "Austronaut";
inline constexpr std::string_view kAriana = "Ariana";
inline constexpr std::string_view kAnzwers = "Anzwers";
inline constexpr std::string_view kEuroSeekLinks = "Euro Seek Links";
inline constexpr std::string_view kAltaVista = "Alta Vista";

// Search engines that only rank pages and look up sites, under these spellings.
inline constexpr std::string_view kInfoSeek = "InfoSeek";
inline constexpr std::string_view kYahoo = "Yahoo";
inline constexpr std::string_view kAolNetFind = "AOL NetFind";
inline constexpr std::string_view kExcite = "Excite";
inline constexpr std::string_view kWebCrawler = "WebCrawler";

// Engines of the engine index named only as major engines.
inline constexpr std::string_view kVeltropSearch = "Veltrop Search";
inline constexpr std::string_view kWebcrawlerIndex = "Webcrawler";

// The eighteen built-in engines, each with a "Submit." endpoint setting.
inline constexpr std::array<std::string_view, 18> kBuiltinEngines = {
    kInfoseek,      kMetaData,   kLycosUk, kLycosGermany, kLycosSweden,   kLycos,
    kIntersearch,   kInfospace,  kHotBot,  kFireball,     kEule,          kScrubTheWeb,
    kNorthernLight, kAustronaut, kAriana,  kAnzwers,      kEuroSeekLinks, kAltaVista};

// The eight search engines in the ranking run's order, each with a "Rank." and a
// "Lookup." endpoint setting.
inline constexpr std::array<std::string_view, 8> kSearchEngines = {
    kInfoSeek, kYahoo, kAltaVista, kAolNetFind, kLycos, kExcite, kHotBot, kWebCrawler};

// The nine major engines, in the order the Engines page adds them.
inline constexpr std::array<std::string_view, 9> kMajorEngines = {
    kAolNetFind,    kExcite,          kHotBot,    kInfoseek, kLycos,
    kVeltropSearch, kWebcrawlerIndex, kAltaVista, kYahoo};

// The IndexNow engines that ship with the program, each with its endpoint (the default of
// its "IndexNow." setting); the first is the global endpoint.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kIndexNowEngines = {{
    {"IndexNow", "https://api.indexnow.org/indexnow"},
    {"Bing IndexNow", "https://www.bing.com/indexnow"},
    {"Naver IndexNow", "https://searchadvisor.naver.com/indexnow"},
    {"Seznam IndexNow", "https://search.seznam.cz/indexnow"},
    {"Yandex IndexNow", "https://yandex.com/indexnow"},
    {"Yep IndexNow", "https://indexnow.yep.com/indexnow"},
}};

// The Search page's engine when the program starts.
inline constexpr std::string_view kFirstLookupEngine = kInfoSeek;

} // namespace veltrop::engine_names

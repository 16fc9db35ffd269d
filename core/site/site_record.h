// The site record: the one site being edited, submitted, reported and saved.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class AppDir;
class IniFile;

inline constexpr std::string_view kCategoryPlaceholder = "SELECT A CATEGORY ";       // new page
inline constexpr std::string_view kCategoryPlaceholderCleared = "SELECT A CATEGORY"; // after Clear

struct SiteRecord {
    std::string scheme;      // url1: "http://" or "https://"
    std::string pageAddress; // url2: the address without its scheme
    std::string fullUrl;     // url: scheme + page address, recomputed at fixed moments
    std::string title;
    std::string description; // the memo's text; lines separated by LF (CR LF and CR also end lines)
    std::string category;
    std::array<std::string, 18> keys; // key1 … key18
    std::string name;
    std::string email;
    std::string company;
    std::string address;
    std::string city;
    std::string state;
    std::string zip;
    std::string country;
    std::string phone;
    std::string fax;
    // IndexNow: the site's key and, when the key file is not at the root of the host, its
    // URL. Stored after the 33 keys, and only when set, so older files read as before.
    std::string indexNowKey;
    std::string indexNowKeyLocation;
    // The site's sitemap (a URL or a file) whose URLs a run of the desktop program posts to
    // IndexNow engines, and whether every one of them goes (whatever its lastmod). Stored
    // the same way, after the key.
    std::string indexNowSitemap;
    bool indexNowAllUrls = false;

    // url := scheme + page address.
    void recomputeFullUrl();
    // The memo's lines: an empty memo has none; a final line break adds no line.
    std::vector<std::string> descriptionLines() const;
    // Each line of the memo followed by one blank.
    std::string joinedDescription() const;
    // Puts a stored (joined) description back into the memo as one line, without the one
    // trailing blank that joining added, so a save and a restore leave it as it was.
    void setStoredDescription(std::string_view stored);
    // "Clear All Fields": every field empty, the category "SELECT A CATEGORY".
    void clearAllFields();

    bool operator==(const SiteRecord&) const = default;
};

// The stored form: 33 keys, FORWARD to fax, in this order and spelling.
inline constexpr std::size_t kStoredKeyCount = 33;
const std::array<std::string_view, kStoredKeyCount>& storedFormKeys();
// Position of a stored key (case-insensitive), or -1.
int storedKeyIndex(std::string_view key);
// The value a key stores: the field, or for desc the joined description.
std::string storedValue(const SiteRecord& site, std::size_t index);
// Sets the field of a key from its stored text (desc through setStoredDescription).
void setStoredValue(SiteRecord& site, std::size_t index, std::string_view value);

// The keys that store the IndexNow key, key location, sitemap and all-URLs choice (as "1"),
// after the 33.
inline constexpr std::string_view kIndexNowKeyKey = "INDEXNOWKEY";
inline constexpr std::string_view kIndexNowKeyLocationKey = "INDEXNOWKEYLOCATION";
inline constexpr std::string_view kIndexNowSitemapKey = "INDEXNOWSITEMAP";
inline constexpr std::string_view kIndexNowAllUrlsKey = "INDEXNOWALLURLS";

// Writes the 33 keys into section, then the IndexNow values that are set (one not set is
// removed from the section); lines longer than 255 bytes are cut.
void writeStoredForm(IniFile& ini, std::string_view section, const SiteRecord& site);
// Reads the 33 keys of section into site, a missing key giving defaults[index], each value
// read cut to its first valueLimit bytes (never inside a UTF-8 sequence), and the IndexNow
// values (empty or off when missing); the scheme is set before the address and the full
// URL is recomputed.
void readStoredForm(const IniFile& ini, std::string_view section, SiteRecord& site,
                    const std::array<std::string, kStoredKeyCount>& defaults,
                    std::size_t valueLimit = std::string_view::npos);

// "Save Current Site": refused with a message when the page address is empty; otherwise
// the full URL is recomputed and the save dialog may open.
std::optional<std::string> beginSaveCurrentSite(SiteRecord& site);
// "Load Saved Site": refused with a message before any profile has been saved.
std::optional<std::string> beginLoadSavedSite(const AppDir& dir);

} // namespace veltrop

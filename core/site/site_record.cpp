/*
 * Maps the site record to and from its stored INI form: 33 keys, then four IndexNow keys. kKeys
 * fixes the order and spelling of the keys. plainField turns a key's position into a pointer to
 * its string field; the description is handled apart, because it is stored joined into one line.
 * storedKeyIndex finds a position from a key name, ignoring ASCII case, through a hashed table
 * built on first use. readStoredForm makes one pass over a section with it, and writeStoredForm
 * writes the keys in kKeys order.
 */
#include "core/site/site_record.h"

#include "core/base/app_dir.h"
#include "core/base/files.h"
#include "core/base/ini_file.h"
#include "core/base/text.h"

#include <array>
#include <cstdint>

namespace veltrop {

namespace {

// The position in this array is each key's index everywhere else: 0 scheme, 1 page address, 2
// title, 3 description, 4 category, 5 to 22 the keywords, 23 to 32 the contact fields.
const std::array<std::string_view, kStoredKeyCount> kKeys = {
    "FORWARD", "URL",     "TITLE", "desc",  "CATEGORY", "KEY1",  "KEY2",    "KEY3",  "KEY4",
    "KEY5",    "KEY6",    "KEY7",  "KEY8",  "KEY9",     "KEY10", "KEY11",   "KEY12", "KEY13",
    "KEY14",   "KEY15",   "KEY16", "KEY17", "KEY18",    "NAME",  "COMPANY", "CITY",  "COUNTRY",
    "email",   "address", "state", "zip",   "phone",    "fax"};

constexpr std::size_t kDesc = 3;
constexpr std::size_t kFirstKeyword = 5;

// Templated on S so that one switch serves both const and non-const records, with the pointer's
// constness following S. It returns nullptr for index 3 (desc) and for any index past 32, so
// callers must handle kDesc first.
template <class S> auto plainField(S& s, std::size_t index) -> decltype(&s.scheme) {
    switch (index) {
    case 0:
        return &s.scheme;
    case 1:
        return &s.pageAddress;
    case 2:
        return &s.title;
    case 4:
        return &s.category;
    case 23:
        return &s.name;
    case 24:
        return &s.company;
    case 25:
        return &s.city;
    case 26:
        return &s.country;
    case 27:
        return &s.email;
    case 28:
        return &s.address;
    case 29:
        return &s.state;
    case 30:
        return &s.zip;
    case 31:
        return &s.phone;
    case 32:
        return &s.fax;
    default:
        // Indexes 5 to 22 map to keys[0] to keys[17]; for example, 12 (KEY8) gives keys[7].
        if (index >= kFirstKeyword && index < kFirstKeyword + 18)
            return &s.keys[index - kFirstKeyword];
        return nullptr;
    }
}

} // namespace

void SiteRecord::recomputeFullUrl() {
    fullUrl = scheme + pageAddress;
}

std::vector<std::string> SiteRecord::descriptionLines() const {
    return splitLines(description);
}

std::string SiteRecord::joinedDescription() const {
    std::string joined;
    // Every line, the last included, is followed by a blank: lines "a" and "b" give "a b ", and an
    // empty memo gives an empty string.
    for (const auto& line : descriptionLines()) {
        joined += line;
        joined += ' ';
    }
    return joined;
}

void SiteRecord::setStoredDescription(std::string_view stored) {
    // Only one trailing blank is removed, undoing the one joinedDescription adds after the last
    // line: "a b " becomes "a b".
    if (!stored.empty() && stored.back() == ' ')
        stored.remove_suffix(1);
    description = std::string(stored);
}

void SiteRecord::clearAllFields() {
    *this = SiteRecord{};
    category = std::string(kCategoryPlaceholderCleared);
}

const std::array<std::string_view, kStoredKeyCount>& storedFormKeys() {
    return kKeys;
}

namespace {

// A key of at most 8 bytes folded to ASCII lower case and packed into a word; the table
// keeps each key's length beside it, so that a key with NUL bytes is no other key.
constexpr std::size_t kLongestKey = 8;

// Byte i fills bits 8i to 8i+7, and only A to Z are folded. Callers pass at most kLongestKey
// bytes, so every byte fits in the word; "URL" packs as 'u' | 'r'<<8 | 'l'<<16.
std::uint64_t packFolded(std::string_view key) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto b = static_cast<unsigned char>(key[i]);
        word |= static_cast<std::uint64_t>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b) << (8 * i);
    }
    return word;
}

// The stored keys by their packed folded names: an open-addressing table of 64 slots.
struct KeyTable {
    static constexpr std::size_t kSlots = 64;
    // A search stops at the first slot whose length is 0. With 33 keys in 64 slots at least one
    // slot stays free, so a miss always ends.
    static_assert(kStoredKeyCount < kSlots, "a free slot is left, where a search ends");
    std::array<std::uint64_t, kSlots> word{};
    std::array<std::uint8_t, kSlots> length{}; // 0: a free slot
    std::array<std::uint8_t, kSlots> index{};

    static std::size_t slotOf(std::uint64_t w, std::size_t size) {
        // A multiplicative hash of the word mixed with the key length; the shift by 58 keeps the
        // top 6 bits, giving a slot from 0 to 63.
        return static_cast<std::size_t>(((w ^ size) * 0x9E3779B97F4A7C15ULL) >> 58);
    }
    KeyTable() {
        for (std::size_t i = 0; i < kKeys.size(); ++i) {
            const std::uint64_t w = packFolded(kKeys[i]);
            std::size_t at = slotOf(w, kKeys[i].size());
            // Linear probing: when a slot is taken, the key tries the next one, wrapping from 63
            // to 0.
            while (length[at] != 0)
                at = (at + 1) % kSlots;
            word[at] = w;
            length[at] = static_cast<std::uint8_t>(kKeys[i].size());
            index[at] = static_cast<std::uint8_t>(i);
        }
    }
    int find(std::string_view key) const {
        const std::uint64_t w = packFolded(key);
        for (std::size_t at = slotOf(w, key.size());; at = (at + 1) % kSlots) {
            if (length[at] == 0)
                return -1;
            // The length is compared as well as the word, because packing leaves missing bytes as
            // zero, so "key" and "key" followed by a NUL byte pack alike.
            if (length[at] == key.size() && word[at] == w)
                return index[at];
        }
    }
};

} // namespace

int storedKeyIndex(std::string_view key) {
    // Looked up for every line of every profile and import file read: the key is folded
    // into one word and found in a small table of the folded names.
    static const KeyTable table;
    // An empty key and a key longer than 8 bytes cannot be a stored key, and are kept away from
    // packFolded.
    if (key.empty() || key.size() > kLongestKey)
        return -1;
    return table.find(key);
}

std::string storedValue(const SiteRecord& site, std::size_t index) {
    // index must be below kStoredKeyCount; every index other than 3 is read through plainField.
    if (index == kDesc)
        return site.joinedDescription();
    return *plainField(site, index);
}

void setStoredValue(SiteRecord& site, std::size_t index, std::string_view value) {
    if (index == kDesc)
        site.setStoredDescription(value);
    else
        *plainField(site, index) = std::string(value);
}

void writeStoredForm(IniFile& ini, std::string_view section, const SiteRecord& site) {
    const std::string joined = site.joinedDescription();
    // The views point into site's fields and into joined, so both must stay alive until
    // writeStrings returns.
    std::array<std::pair<std::string_view, std::string_view>, kStoredKeyCount> values;
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        values[i] = {kKeys[i], i == kDesc ? std::string_view(joined)
                                          : std::string_view(*plainField(site, i))};
    ini.writeStrings(section, values);
    // When the choice is on it is written as "1"; when off it is empty, so its key is removed like
    // any other unset value.
    const std::string allUrls = site.indexNowAllUrls ? "1" : "";
    const std::pair<std::string_view, const std::string*> indexNow[] = {
        {kIndexNowKeyKey, &site.indexNowKey},
        {kIndexNowKeyLocationKey, &site.indexNowKeyLocation},
        {kIndexNowSitemapKey, &site.indexNowSitemap},
        {kIndexNowAllUrlsKey, &allUrls}};
    for (const auto& [key, value] : indexNow) {
        // Set values are written. An unset value is deleted only when the key is present, so a
        // section without IndexNow keys gets none added.
        if (!value->empty())
            ini.writeString(section, key, *value);
        else if (ini.valueExists(section, key))
            ini.deleteKey(section, key);
    }
}

void readStoredForm(const IniFile& ini, std::string_view section, SiteRecord& site,
                    const std::array<std::string, kStoredKeyCount>& defaults,
                    std::size_t valueLimit) {
    // One pass over the section's lines; as for readString, the first line of a key wins.
    std::array<std::optional<std::string_view>, kStoredKeyCount> found{};
    constexpr std::array<std::string_view, 4> kIndexNowKeys = {
        kIndexNowKeyKey, kIndexNowKeyLocationKey, kIndexNowSitemapKey, kIndexNowAllUrlsKey};
    std::array<std::optional<std::string_view>, kIndexNowKeys.size()> indexNow{};
    // For stored keys the first line wins, cut to valueLimit. IndexNow keys are matched ignoring
    // case and are not cut.
    for (const auto& [name, value] : ini.sectionViews(section)) {
        const int index = storedKeyIndex(name);
        if (index >= 0) {
            // A later line with the same key is ignored: of two URL lines, the first is kept.
            if (!found[static_cast<std::size_t>(index)])
                found[static_cast<std::size_t>(index)] = cutUtf8(value, valueLimit);
            continue;
        }
        for (std::size_t i = 0; i < kIndexNowKeys.size(); ++i)
            if (!indexNow[i] && iequals(name, kIndexNowKeys[i]))
                indexNow[i] = value;
    }
    site.indexNowKey = std::string(indexNow[0].value_or(""));
    site.indexNowKeyLocation = std::string(indexNow[1].value_or(""));
    site.indexNowSitemap = std::string(indexNow[2].value_or(""));
    // Only the exact text "1" turns the choice on; "true" or "01" leave it off.
    site.indexNowAllUrls = indexNow[3].value_or("") == "1";
    // Fields are set in kKeys order, so the scheme (0) is set before the page address (1). A key
    // missing from the section takes defaults[i], which is not cut.
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        setStoredValue(site, i, found[i] ? *found[i] : std::string_view(defaults[i]));
    // fullUrl is not among the stored keys, so it is rebuilt from the scheme and address just
    // read.
    site.recomputeFullUrl();
}

std::optional<std::string> beginSaveCurrentSite(SiteRecord& site) {
    // The save is refused with this message, and site is left unchanged, including its full URL.
    if (site.pageAddress.empty())
        return "You must at least have a web site entered to save.";
    site.recomputeFullUrl();
    return std::nullopt;
}

std::optional<std::string> beginLoadSavedSite(const AppDir& dir) {
    // Only the existence of the profiles file is checked; its contents are not read here.
    if (!fileExists(dir.path(layout::kProfiles)))
        return "You cannot load a site profile until you save one.";
    return std::nullopt;
}

} // namespace veltrop

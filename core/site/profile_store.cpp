#include "core/site/profile_store.h"

#include "core/base/file_limits.h"
#include "core/base/files.h"
#include "core/base/ini_file.h"
#include "core/base/text.h"
#include "core/site/saved_lists.h"
#include "core/site/site_indexnow.h"

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace veltrop {

namespace {

constexpr std::string_view kLastRunKey = "LASTRUN";
constexpr std::string_view kProfileKey = "profile";

std::array<std::string, kStoredKeyCount> makeLoadDefaults() {
    std::array<std::string, kStoredKeyCount> d{};
    const std::pair<std::string_view, std::string_view> filled[] = {{"TITLE", "None Entered"},
                                                                    {"desc", "None Entered"},
                                                                    {"CATEGORY", "Miscellaneous"},
                                                                    {"COMPANY", "None Entered"},
                                                                    {"CITY", "None Entered"},
                                                                    {"COUNTRY", "None Entered"},
                                                                    {"email", kPlaceholderEmail},
                                                                    {"address", "None Entered"},
                                                                    {"state", "NA"},
                                                                    {"zip", "00000"},
                                                                    {"phone", "000-000-0000"},
                                                                    {"fax", "000-000-0000"}};
    for (const auto& [key, value] : filled)
        d[static_cast<std::size_t>(storedKeyIndex(key))] = std::string(value);
    return d;
}

std::string fullUrlOf(const IniFile& profiles, std::string_view section) {
    return profiles.readString(section, "FORWARD") + profiles.readString(section, "URL");
}

// Stands beside the store while its four files agree.
constexpr std::string_view kAgreeMark = "sites\\vlxprofiles.ok";

// Creates the mark unless it is there, without flushing it to disk: a mark lost with the
// power costs only a repair that finds nothing to do. One that cannot be made is left out.
void putMark(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
}

// Whether the four files are known to agree: the mark is there, or none of them is.
bool storeKnownToAgree(const AppDir& dir) {
    if (fileExists(dir.path(kAgreeMark)))
        return true;
    for (const auto file :
         {layout::kProfiles, layout::kProfileNames, layout::kUrlList, layout::kUrlMap})
        if (fileExists(dir.path(file)))
            return false;
    return true;
}

// The writes of one save or delete, under the folder's lock: the mark goes before the
// first write and comes back after the last, so a process killed (or a write failed) in
// between leaves the repair to the next start. A first write that fails has replaced no
// file (each write is atomic): the store agrees as before, and the mark comes back. A
// store that was not known to agree stays unmarked until the next start has checked it.
class StoreChange {
public:
    explicit StoreChange(const AppDir& dir)
        : mark_(dir.path(kAgreeMark)), agreed_(storeKnownToAgree(dir)) {
        removeFileIfExists(mark_);
    }
    template <class Write> void write(Write&& w) {
        try {
            w();
        } catch (...) {
            if (first_ && agreed_)
                putMark(mark_);
            throw;
        }
        first_ = false;
    }
    void done() const {
        if (agreed_)
            putMark(mark_);
    }

private:
    std::string mark_;
    bool agreed_;
    bool first_ = true;
};

// The four store files, read once and written once.
struct StoreFiles {
    // A few saves look names and URLs up in the lists as they stand; many saves (an import)
    // build hash indexes first, so a batch stays linear in the size of the store.
    static constexpr std::size_t kIndexFrom = 16;

    StoreFiles(const AppDir& dir, std::size_t saves)
        : namesPath(dir.path(layout::kProfileNames)), urlsPath(dir.path(layout::kUrlList)),
          names(readListFile(namesPath, limits::kStoreListBytes)),
          urls(readListFile(urlsPath, limits::kStoreListBytes)),
          profiles(dir.path(layout::kProfiles), IniLines::Cut, limits::kProfilesBytes),
          urlMap(dir.path(layout::kUrlMap), IniLines::Cut, limits::kStoreListBytes),
          indexed(saves >= kIndexFrom) {
        if (!indexed)
            return;
        for (std::size_t i = 0; i < names.size(); ++i)
            indexName(i);
        knownUrls.insert(urls.begin(), urls.end());
    }

    void indexName(std::size_t i) {
        exactNames.emplace(names[i], i);
        foldedNames.emplace(asciiLower(names[i]), i);
    }

    // The listed spelling of a profile name: the exact one first, otherwise one that differs
    // only in letter case (the same section). A new name is added at the end.
    std::string listedName(const std::string& name) {
        if (indexed) {
            if (auto it = exactNames.find(name); it != exactNames.end())
                return names[it->second];
            if (auto it = foldedNames.find(asciiLower(name)); it != foldedNames.end())
                return names[it->second];
        } else {
            auto it = std::find(names.begin(), names.end(), name);
            if (it == names.end())
                it = std::find_if(names.begin(), names.end(),
                                  [&](const std::string& n) { return iequals(n, name); });
            if (it != names.end())
                return *it;
        }
        names.push_back(name);
        if (indexed)
            indexName(names.size() - 1);
        namesChanged = true;
        return name;
    }

    bool addUrl(const std::string& url) {
        if (indexed ? !knownUrls.insert(url).second
                    : std::find(urls.begin(), urls.end(), url) != urls.end())
            return false;
        urls.push_back(url);
        return true;
    }

    void save(std::string_view requested, const SiteRecord& site) {
        const std::string name = listedName(iniSectionName(requested));
        if (!site.fullUrl.empty() && addUrl(site.fullUrl))
            urlsChanged = true;
        writeStoredForm(profiles, name, site);
        urlMap.writeString(site.fullUrl, kProfileKey, name);
    }

    // The profiles first and the names list last: a kill between two of these writes
    // leaves at worst a profile that is not listed yet, never a listed name without one.
    void write(StoreChange& change) {
        change.write([&] { profiles.save(); });
        change.write([&] { urlMap.save(); });
        change.write([&] { writeListFileIfChanged(urlsPath, urls, urlsChanged); });
        change.write([&] { writeListFileIfChanged(namesPath, names, namesChanged); });
        change.done();
    }

    std::string namesPath;
    std::string urlsPath;
    std::vector<std::string> names;
    std::vector<std::string> urls;
    IniFile profiles;
    IniFile urlMap;
    bool indexed;
    std::unordered_map<std::string, std::size_t> exactNames;
    std::unordered_map<std::string, std::size_t> foldedNames;
    std::unordered_set<std::string> knownUrls;
    bool namesChanged = false;
    bool urlsChanged = false;
};

void refuseEmptyName(std::string_view name) {
    if (name.empty())
        throw NameRefused("Please enter a name for this site profile.");
}

} // namespace

const std::array<std::string, kStoredKeyCount>& profileLoadDefaults() {
    static const auto defaults = makeLoadDefaults();
    return defaults;
}

ProfileBatch::ProfileBatch(const AppDir& dir) : dir_(dir) {}

void ProfileBatch::saveProfile(std::string_view name, const SiteRecord& site) {
    refuseEmptyName(name);
    saves_.emplace_back(std::string(name), site);
}

void ProfileBatch::commit() {
    std::vector<ProfileSave> saves;
    saves.reserve(saves_.size());
    for (const auto& [name, site] : saves_)
        saves.push_back({name, &site});
    saveProfiles(dir_, saves);
    saves_.clear();
}

void saveProfiles(const AppDir& dir, std::span<const ProfileSave> saves) {
    if (saves.empty())
        return;
    for (const auto& save : saves)
        refuseEmptyName(save.name);
    ensureDir(dir.path(layout::kSitesDir));
    // The four files are read and written under the folder's lock, so a profile another
    // program saved or deleted meanwhile is kept as that program left it.
    const StoreLock lock(dir.path(layout::kProfiles));
    StoreFiles files(dir, saves.size());
    for (const auto& save : saves)
        files.save(save.name, *save.site);
    StoreChange change(dir);
    files.write(change);
}

void saveProfile(const AppDir& dir, std::string_view name, const SiteRecord& site) {
    ProfileBatch batch(dir);
    batch.saveProfile(name, site);
    batch.commit();
}

namespace {

std::string putIntoSite(const AppDir& dir, const IniFile& profiles, std::string_view name,
                        SiteRecord& site, std::optional<std::string>* olderKey) {
    readStoredForm(profiles, name, site, profileLoadDefaults());
    auto older = takeLastSetIndexNow(dir, site);
    if (olderKey)
        *olderKey = std::move(older);
    return profiles.readString(name, kLastRunKey, kLastRunUnknown);
}

} // namespace

std::string loadProfile(const AppDir& dir, std::string_view name, SiteRecord& site,
                        std::optional<std::string>* olderKey) {
    const IniFile profiles =
        IniFile::sectionOf(dir.path(layout::kProfiles), name, limits::kProfilesBytes);
    return putIntoSite(dir, profiles, name, site, olderKey);
}

std::optional<std::string> loadStoredProfile(const AppDir& dir, std::string_view name,
                                             SiteRecord& site,
                                             std::optional<std::string>* olderKey) {
    const IniFile profiles =
        IniFile::sectionOf(dir.path(layout::kProfiles), name, limits::kProfilesBytes);
    if (!profiles.sectionExists(name))
        return std::nullopt;
    return putIntoSite(dir, profiles, name, site, olderKey);
}

void deleteProfile(const AppDir& dir, std::string_view name) {
    const std::string section = iniSectionName(name);
    const StoreLock lock(dir.path(layout::kProfiles));
    IniFile profiles(dir.path(layout::kProfiles), IniLines::Cut, limits::kProfilesBytes);
    const std::string fullUrl = fullUrlOf(profiles, section);
    profiles.eraseSection(section);
    StoreChange change(dir);
    change.write([&] { profiles.save(); });

    // The full URLs the remaining profiles are saved with (found without regard to letter
    // case, as the map's sections are); for each, the last profile in the file saved with it.
    std::unordered_map<std::string, std::string> heirs;
    for (const auto& other : profiles.sectionNames())
        heirs[asciiLower(fullUrlOf(profiles, other))] = other;
    auto heirOf = [&heirs](std::string_view url) -> const std::string* {
        const auto it = heirs.find(asciiLower(url));
        return it == heirs.end() ? nullptr : &it->second;
    };

    // Every map entry that names the deleted profile (for its full URL and for any address
    // it was saved with before) goes to a remaining profile with that address, or goes.
    IniFile urlMap(dir.path(layout::kUrlMap), IniLines::Cut, limits::kStoreListBytes);
    std::unordered_set<std::string> formerlyMapped; // folded
    for (const auto& url : urlMap.sectionNames()) {
        if (!iequals(urlMap.readString(url, kProfileKey), section))
            continue;
        formerlyMapped.insert(asciiLower(url));
        if (const std::string* heir = heirOf(url))
            urlMap.writeString(url, kProfileKey, *heir);
        else
            urlMap.eraseSection(url);
    }
    change.write([&] { urlMap.save(); });

    // A full URL leaves the URL list only when no remaining profile uses it: none is saved
    // with it and the map names no remaining profile for it. Only the deleted profile's
    // addresses are candidates; the URL list keeps everything else as it stands.
    auto usedByRemaining = [&](const std::string& url) {
        if (heirOf(url))
            return true;
        const std::string mapped = urlMap.readString(url, kProfileKey);
        return !mapped.empty() && profiles.sectionExists(mapped);
    };
    const std::string urlsPath = dir.path(layout::kUrlList);
    auto urls = readListFile(urlsPath, limits::kStoreListBytes);
    const auto keptUrls = std::remove_if(urls.begin(), urls.end(), [&](const std::string& url) {
        const bool deletedOnes = url == fullUrl || formerlyMapped.contains(asciiLower(url));
        return deletedOnes && !usedByRemaining(url);
    });
    const bool urlsChanged = keptUrls != urls.end();
    urls.erase(keptUrls, urls.end());

    const std::string namesPath = dir.path(layout::kProfileNames);
    auto names = readListFile(namesPath, limits::kStoreListBytes);
    const auto kept = std::remove_if(names.begin(), names.end(),
                                     [&](const std::string& n) { return iequals(n, section); });
    const bool namesChanged = kept != names.end();
    names.erase(kept, names.end());

    if (namesChanged)
        change.write([&] { writeListFile(namesPath, names); });
    if (urlsChanged)
        change.write([&] { writeListFile(urlsPath, urls); });
    change.done();
}

std::string profileForUrl(const AppDir& dir, std::string_view fullUrl) {
    const IniFile urlMap =
        IniFile::sectionOf(dir.path(layout::kUrlMap), fullUrl, limits::kStoreListBytes);
    return urlMap.readString(fullUrl, kProfileKey);
}

void setLastRun(const AppDir& dir, std::string_view name, std::string_view date) {
    const StoreLock lock(dir.path(layout::kProfiles));
    IniFile profiles(dir.path(layout::kProfiles), IniLines::Cut, limits::kProfilesBytes);
    if (!profiles.sectionExists(name))
        return;
    std::string text(kLastRunPrefix);
    text += date;
    profiles.writeString(name, kLastRunKey, text);
    profiles.save();
}

std::size_t dropStrandedProfileEntries(const AppDir& dir) {
    if (storeKnownToAgree(dir))
        return 0;
    const std::string namesPath = dir.path(layout::kProfileNames);
    const std::string urlsPath = dir.path(layout::kUrlList);
    const std::string mark = dir.path(kAgreeMark);
    const StoreLock lock(dir.path(layout::kProfiles));
    // Another program's start may have checked the store while this one waited.
    if (fileExists(mark))
        return 0;
    const IniFile profiles(dir.path(layout::kProfiles), IniLines::Cut, limits::kProfilesBytes);
    std::unordered_set<std::string> sections;
    std::unordered_set<std::string> usedUrls;
    for (const auto& section : profiles.sectionNames()) {
        sections.insert(asciiLower(section));
        usedUrls.insert(fullUrlOf(profiles, section));
    }
    const auto isProfile = [&](std::string_view name) {
        return sections.contains(asciiLower(iniSectionName(name)));
    };
    std::size_t dropped = 0;

    IniFile urlMap(dir.path(layout::kUrlMap), IniLines::Cut, limits::kStoreListBytes);
    bool mapChanged = false;
    for (const auto& url : urlMap.sectionNames()) {
        if (isProfile(urlMap.readString(url, kProfileKey))) {
            usedUrls.insert(url);
        } else {
            urlMap.eraseSection(url);
            mapChanged = true;
            ++dropped;
        }
    }
    if (mapChanged)
        urlMap.save();

    auto urls = readListFile(urlsPath, limits::kStoreListBytes);
    const auto keptUrls = std::remove_if(urls.begin(), urls.end(), [&](const std::string& url) {
        return !usedUrls.contains(url) && !urlMap.sectionExists(url);
    });
    if (keptUrls != urls.end()) {
        dropped += static_cast<std::size_t>(urls.end() - keptUrls);
        urls.erase(keptUrls, urls.end());
        writeListFile(urlsPath, urls);
    }

    auto names = readListFile(namesPath, limits::kStoreListBytes);
    const auto keptNames = std::remove_if(
        names.begin(), names.end(), [&](const std::string& name) { return !isProfile(name); });
    if (keptNames != names.end()) {
        dropped += static_cast<std::size_t>(names.end() - keptNames);
        names.erase(keptNames, names.end());
        writeListFile(namesPath, names);
    }
    putMark(mark);
    return dropped;
}

std::vector<std::string> profileNames(const AppDir& dir) {
    return readListFile(dir.path(layout::kProfileNames), limits::kStoreListBytes);
}

bool profileExists(const AppDir& dir, std::string_view name) {
    const IniFile profiles =
        IniFile::sectionOf(dir.path(layout::kProfiles), name, limits::kProfilesBytes);
    return profiles.sectionExists(name);
}

bool isListedProfileName(const AppDir& dir, std::string_view name) {
    const std::string section = iniSectionName(name);
    const auto names = profileNames(dir);
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return iequals(n, section); });
}

bool reloadUrlList(const AppDir& dir, std::vector<std::string>& into) {
    const std::string path = dir.path(layout::kUrlList);
    if (!fileExists(path))
        return false;
    into = readListFile(path, limits::kStoreListBytes);
    return true;
}

} // namespace veltrop

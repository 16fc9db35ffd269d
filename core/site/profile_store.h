// The store of saved site profiles, under the application directory:
//   sites\vlxprofiles.vlx  INI file, one section per profile: the record's 33 stored-form
//                          keys and, once the profile has been submitted, LASTRUN;
//   sites\vlxplist.vlx     list file of the profile names, in first-saved order;
//   sites\vlxurls.vlx      list file of the full URLs profiles were saved with, in
//                          first-saved order;
//   sites\vlxurlsrev.vlx   INI file, one section per full URL, key "profile" naming the
//                          profile saved last with that URL;
//   sites\vlxprofiles.ok   empty, present while the four files agree: a save or a delete
//                          removes it before its first write and puts it back after its
//                          last (when it was there, or no store file was), so one killed
//                          between two writes leaves it missing until the next start.
//
// Profile names are found without regard to letter case, as the INI sections that hold
// them are: "Acme" and "acme" are one profile, listed once under the spelling it was first
// saved with. A name longer than a section head allows is cut (to 253 bytes) in the
// section and in the names list alike. The empty name is refused.
//
// Each call reads and writes the store files it needs; every file is replaced atomically.
// Failures to read or write are thrown as IoError.
#pragma once

#include "core/base/app_dir.h"
#include "core/site/site_record.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrop {

// The e-mail address a profile loads when its EMAIL key is missing (and an import file
// without EMAIL gives).
inline constexpr std::string_view kPlaceholderEmail = "nobody@example.com";
// The last submission of a site never submitted (or whose profile is unknown).
inline constexpr std::string_view kLastRunUnknown = "Last Submission: Unknown";
inline constexpr std::string_view kLastRunPrefix = "Last Submission: ";

// The values a load gives to keys missing from a profile's section, in stored-form order
// (FORWARD to fax).
const std::array<std::string, kStoredKeyCount>& profileLoadDefaults();

// Saves site under name. The full URL is taken as it stands in site (recomputed by the
// caller). An existing profile keeps LASTRUN and the places of its keys; a new name and a
// new full URL go at the end of their lists; the URL map names this profile for the full
// URL. Throws NameRefused (nothing written) for an empty name.
void saveProfile(const AppDir& dir, std::string_view name, const SiteRecord& site);
// Puts the profile into site (load defaults for missing keys, the description back as one
// line, the full URL recomputed) and returns its last-submission text (LASTRUN, default
// "Last Submission: Unknown"). A name without a profile gives every load default.
// The IndexNow values set last for the profile's address replace the profile's own (see
// site_indexnow.h); olderKey, when given, receives the key the profile held when one set
// later replaced it, and is left empty otherwise.
std::string loadProfile(const AppDir& dir, std::string_view name, SiteRecord& site,
                        std::optional<std::string>* olderKey = nullptr);
// What a load of a name without a stored profile says.
inline constexpr const char* kNoSuchProfile = "There is no site profile by that name";
// As loadProfile, for a profile that is stored: returns nothing, leaving site untouched,
// when no profile of that name is stored (a URL map entry naming a deleted profile).
std::optional<std::string> loadStoredProfile(const AppDir& dir, std::string_view name,
                                             SiteRecord& site,
                                             std::optional<std::string>* olderKey = nullptr);
// Deletes the profile: its section, its name, and every URL map entry that names it (for
// its full URL and for the addresses it was saved with before): each goes to a remaining
// profile saved with that address, if one exists, and is removed otherwise. Each of those
// addresses leaves the URL list when no remaining profile uses it (none is saved with it
// and the map names none for it).
void deleteProfile(const AppDir& dir, std::string_view name);
// The profile the URL map names for fullUrl; "" when none. The profile may be missing
// from the store (a map edited by hand, or kept from before); loadStoredProfile tells.
std::string profileForUrl(const AppDir& dir, std::string_view fullUrl);
// LASTRUN := "Last Submission: " + date, for an existing profile (a deleted one is not
// brought back as a section holding LASTRUN alone).
void setLastRun(const AppDir& dir, std::string_view name, std::string_view date);

// Start-up: brings the four files back to agreement after a save or a delete that was
// killed between two of its writes. Listed names without a profile leave the names list,
// URL map entries naming a missing profile leave the map, and full URLs that neither a
// profile nor the map uses any more leave the URL list. A profile whose name is not listed
// (a save killed before its name was) is left as it is: it loads by its name and a later
// save lists it. Returns how many entries went. When the files are known to agree (the
// mark is there) nothing is read; after a repair the mark is put back.
std::size_t dropStrandedProfileEntries(const AppDir& dir);

// The names list (the dialogs' lists); empty when the file is missing.
std::vector<std::string> profileNames(const AppDir& dir);
// Whether a profile of that name (in any letter case) is stored.
bool profileExists(const AppDir& dir, std::string_view name);
// Whether the names list holds name (in any letter case).
bool isListedProfileName(const AppDir& dir, std::string_view name);
// The lists that offer the saved full URLs (the Sites to Submit drop-down, the Search
// page's address box) are reloaded from the URL list file when it exists; otherwise they
// keep what they hold. True when the file was read.
bool reloadUrlList(const AppDir& dir, std::vector<std::string>& into);

// One save of a batch: the name and the site it saves, both held by the caller.
struct ProfileSave {
    std::string_view name;
    const SiteRecord* site;
};
// Many saves that write each store file once. The result on disk is the same as the same
// saves made one by one with saveProfile. Throws NameRefused (nothing written) when a name
// is empty.
void saveProfiles(const AppDir& dir, std::span<const ProfileSave> saves);

// Many saves that write each store file once, at commit(), as saveProfiles.
class ProfileBatch {
public:
    explicit ProfileBatch(const AppDir& dir);
    // Throws NameRefused for an empty name; nothing is queued then.
    void saveProfile(std::string_view name, const SiteRecord& site);
    // Writes the queued saves; the batch is empty afterwards.
    void commit();
    std::size_t pending() const { return saves_.size(); }

private:
    AppDir dir_;
    std::vector<std::pair<std::string, SiteRecord>> saves_;
};

} // namespace veltrop

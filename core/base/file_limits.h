// The most bytes each of the program's files may hold before it is read. A file beyond its
// limit is refused before any of it is read (FileTooLarge names the file and the limit) and
// left as it is. Each limit is far above what the file holds in real use, and small enough
// that reading and parsing the largest allowed file stays within a few hundred megabytes.
#pragma once

#include <cstdint>

namespace veltrop::limits {

inline constexpr std::uint64_t kMB = std::uint64_t{1} << 20;

// sites/vlxprofiles.vlx: every saved profile, one section of 34 lines of at most 255 bytes
// each (about 8.7 KB at most). 128 MB holds 10,000 profiles with every line at its longest.
inline constexpr std::uint64_t kProfilesBytes = 128 * kMB;
// The other store files under sites/ (the profile name and URL lists, the URL map, the
// batch list and engine list names, each saved list): one line or one short section for
// each profile or engine, a few hundred bytes at most. 16 MB is 10,000 entries of 1.6 KB.
inline constexpr std::uint64_t kStoreListBytes = 16 * kMB;
// sites/custmsg.vlx: the custom message the user types, a few lines.
inline constexpr std::uint64_t kCustomMessageBytes = 1 * kMB;
// sites/last.vlx: the current site, one profile.
inline constexpr std::uint64_t kLastSiteBytes = 1 * kMB;
// The data files: data/categories.vlx (3.5 KB bundled), data/sites.vlx (under 1 KB),
// data/custeng.vlx and data/vlversion.vlx. 1 MB is some 30,000 engine or category names.
inline constexpr std::uint64_t kDataFileBytes = 1 * kMB;
// An engine definition: about 4 KB bundled. Its lines are cut at 255 bytes when read, so a
// definition with a very long line (a hand-edited one, say) still builds its request.
inline constexpr std::uint64_t kEngineDefinitionBytes = 4 * kMB;
// The settings file: about 3 KB of settings and addresses.
inline constexpr std::uint64_t kSettingsBytes = 1 * kMB;
// An import file under batch/: one site, as a profile is stored.
inline constexpr std::uint64_t kImportFileBytes = 1 * kMB;
// The IndexNow post memory under sites/: about 60 bytes a post, so a million posts.
inline constexpr std::uint64_t kPostMemoryBytes = 64 * kMB;
// The error log: about 200 bytes an entry, so some 80,000 failures before it must be
// cleared.
inline constexpr std::uint64_t kErrorLogBytes = 16 * kMB;
// A file of certificates to trust (PEM), and the system's bundle it is added to (about
// 200 KB).
inline constexpr std::uint64_t kCertificateFileBytes = 16 * kMB;
// A run's answer from an engine: the run reads none of it (debug mode keeps it whole),
// so more than this ends the request as a failure of that engine.
inline constexpr std::uint64_t kAnswerBytes = 16 * kMB;

} // namespace veltrop::limits

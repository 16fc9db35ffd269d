// The application directory and the data layout under it.
//
// Relative paths are spelled as the program forms them, with "/" or "\" and sometimes
// a leading separator; path() treats both separators alike and counts a doubled
// separator as one, so each spelling names exactly one file.
#pragma once

#include <string>
#include <string_view>

namespace veltrop {

// Replaces "\" by "/" and folds runs of separators into one.
std::string normalizePath(std::string_view path);

class AppDir {
public:
    AppDir() = default;
    // dir with one separator appended, as the program takes it at start.
    explicit AppDir(std::string_view dir);
    // The process's current directory.
    static AppDir current();

    // The directory text, ending in a separator.
    const std::string& root() const { return root_; }
    // root + relative, normalized.
    std::string path(std::string_view relative) const;

private:
    std::string root_;
};

// The data layout, spelled as the program forms the paths.
namespace layout {
inline constexpr std::string_view kDataDir = "data";
inline constexpr std::string_view kSitesDir = "sites";
inline constexpr std::string_view kBatchDir = "batch";
inline constexpr std::string_view kReportsDir = "reports";
inline constexpr std::string_view kCategories = "data/categories.vlx";
inline constexpr std::string_view kEngineIndex = "data/sites.vlx";
inline constexpr std::string_view kCustomEngines = "data/custeng.vlx";
inline constexpr std::string_view kDataVersion = "\\data\\vlversion.vlx";
inline constexpr std::string_view kLastSite = "\\sites\\last.vlx";
inline constexpr std::string_view kCustomMessage = "sites\\custmsg.vlx";
inline constexpr std::string_view kProfiles = "sites\\vlxprofiles.vlx";
inline constexpr std::string_view kProfileNames = "sites\\vlxplist.vlx";
inline constexpr std::string_view kUrlList = "sites\\vlxurls.vlx";
inline constexpr std::string_view kUrlMap = "sites\\vlxurlsrev.vlx";
inline constexpr std::string_view kBatchNames = "sites\\vlxbatch.vlx";
inline constexpr std::string_view kEngineListNames = "sites\\englist.vlx";
inline constexpr std::string_view kArchive = "vleng.zip";
inline constexpr std::string_view kUpdateLog = "update.log";
inline constexpr std::string_view kDebugPage = "temp.htm";
// Held locked by the window for as long as it runs (one window per folder); never removed.
inline constexpr std::string_view kWindowLock = "veltrop.lock";
} // namespace layout

} // namespace veltrop

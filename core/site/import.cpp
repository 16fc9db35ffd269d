/*
 * Reads site descriptions from INI files in the application's batch folder, lists that folder and
 * deletes chosen files from it. parseImportFile and readImportFile both go through fromIni, which
 * takes PROFILE and fills the site's stored form, using importDefaults for absent keys.
 * deleteSelected checks each name with isBatchFileName before it builds a path, then lists the
 * folder again for the caller.
 */
#include "core/site/import.h"

#include "core/app/app_dir.h"
#include "core/app/platform.h"
#include "core/ini/files.h"
#include "core/ini/ini_file.h"
#include "core/ini/text.h"

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrop {

namespace {

std::string batchPath(const AppDir& dir, std::string_view name) {
    // name is appended unchecked to the batch folder's relative path, which dir.path resolves.
    std::string relative = "\\batch\\";
    relative += name;
    return dir.path(relative);
}

ImportedSite fromIni(const IniFile& ini) {
    // A line holds at most 255 bytes, so every value read is cut to 255 as well.
    ImportedSite out;
    out.profile = ini.readString(kImportSection, "PROFILE");
    readStoredForm(ini, kImportSection, out.site, importDefaults());
    return out;
}

} // namespace

const std::array<std::string, kStoredKeyCount>& importDefaults() {
    // Built once, on first call, by a lambda invoked in place; keys not set here keep an empty
    // string as their default.
    static const std::array<std::string, kStoredKeyCount> defaults = [] {
        std::array<std::string, kStoredKeyCount> d{};
        auto set = [&d](std::string_view key, const char* value) {
            d[static_cast<std::size_t>(storedKeyIndex(key))] = value;
        };
        set("TITLE", "None Entered");
        set("DESC", "None Entered");
        set("CATEGORY", "Miscellaneous");
        set("COMPANY", "None Entered");
        set("CITY", "None Entered");
        set("COUNTRY", "None Entered");
        set("EMAIL", "webmaster@none.entered");
        set("ADDRESS", "None Entered");
        set("STATE", "NA");
        set("ZIP", "00000");
        set("PHONE", "000-000-0000");
        set("FAX", "000-000-0000");
        return d;
    }();
    return defaults;
}

ImportedSite parseImportFile(std::string text) {
    return fromIni(IniFile::fromText(std::move(text)));
}

ImportedSite readImportFile(const AppDir& dir, std::string_view name) {
    return fromIni(IniFile(batchPath(dir, name)));
}

bool isBatchFileName(std::string_view name) {
    // Rejects the empty name, "." and "..", any slash or backslash and an embedded NUL: "../x" and
    // "a\\b" both fail.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::vector<std::string> listBatchFiles(const AppDir& dir) {
    std::vector<std::string> names;
    const std::string folder = dir.path(layout::kBatchDir);
    // closedir runs on every return and on the throw.
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(folder.c_str()), ::closedir);
    if (!d) {
        // A missing path, or one that is not a directory, gives an empty list; any other opendir
        // error throws with errno.
        if (errno == ENOENT || errno == ENOTDIR)
            return names;
        throw IoError(folder, errno);
    }
    while (const dirent* e = ::readdir(d.get())) {
        const std::string_view name = e->d_name;
        // Skips ".", "..", hidden files and empty names; fileExists then decides which remaining
        // names are kept.
        if (name.empty() || name.front() == '.')
            continue;
        if (fileExists(folder + "/" + std::string(name)))
            names.emplace_back(name);
    }
    sortCaseInsensitive(names);
    return names;
}

std::vector<std::string> deleteSelected(const AppDir& dir, const std::vector<std::string>& names,
                                        Platform& platform) {
    for (const auto& name : names) {
        // Refused names are skipped silently, so no path can reach outside the batch folder.
        if (!isBatchFileName(name))
            continue;
        const std::string path = batchPath(dir, name);
        if (fileExists(path))
            removeFileIfExists(path);
    }
    auto listing = listBatchFiles(dir);
    // Shown even when nothing was deleted.
    platform.showMessage("Files Deleted");
    return listing;
}

} // namespace veltrop

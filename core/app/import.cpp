/*
 * Reads site descriptions from the batch folder's INI files and turns them into saved profiles, a
 * new current site record and, optionally, a submission run. Every reader goes through fromText,
 * which drops a leading UTF-8 byte-order mark; values are cut to 255 bytes. A name must pass
 * isBatchFileName before it becomes a path, so no name reaches outside the folder. importSelected
 * opens the folder once through BatchFolder and reads every file, using a few threads for long
 * lists. Only after all reads succeed does it save the profiles in one store write; saveSelected,
 * prepareSubmitSelected and submitSelected build on it.
 */
#include "core/app/import.h"

#include "core/app/app_state.h"
#include "core/app/engine_choice.h"
#include "core/base/app_dir.h"
#include "core/base/file_limits.h"
#include "core/base/files.h"
#include "core/base/ini_file.h"
#include "core/base/platform.h"
#include "core/base/text.h"
#include "core/engines/selection.h"
#include "core/site/profile_store.h"
#include "core/site/sites_to_submit.h"
#include "core/submit/submission_run.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace veltrop {

namespace {

// Each reader thread gets at least this many files, so a list shorter than twice this is read on
// the calling thread alone.
constexpr std::size_t kFilesPerReader = 64;
constexpr std::size_t kMaxReaders = 4;

std::string batchPath(const AppDir& dir, std::string_view name) {
    std::string relative = "\\batch\\";
    relative += name;
    return dir.path(relative);
}

// Every value of an import file is cut to its first 255 bytes (the line itself may be
// longer: "KEY=" does not count against the value).
constexpr std::size_t kImportValueBytes = 255;
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

ImportedSite fromIni(const IniFile& ini) {
    ImportedSite out;
    out.profile = cutUtf8(ini.readString(kImportSection, "PROFILE"), kImportValueBytes);
    readStoredForm(ini, kImportSection, out.site, profileLoadDefaults(), kImportValueBytes);
    return out;
}

// An import file's text, read past the byte-order mark that many editors put first.
ImportedSite fromText(std::string text, std::string path = {}) {
    if (std::string_view(text).starts_with(kUtf8ByteOrderMark))
        text.erase(0, kUtf8ByteOrderMark.size());
    return fromIni(IniFile::fromText(std::move(text), std::move(path), IniLines::Whole));
}

} // namespace

ImportedSite parseImportFile(std::string text) {
    return fromText(std::move(text));
}

// A rejected name or a missing file gives the same result as an empty INI file, so every key reads
// as absent.
ImportedSite readImportFile(const AppDir& dir, std::string_view name) {
    if (!isBatchFileName(name))
        return fromIni(IniFile());
    const std::string path = batchPath(dir, name);
    auto text = readFileIfExists(path, limits::kImportFileBytes);
    return text ? fromText(std::move(*text), path) : fromIni(IniFile());
}

namespace {

// The batch folder, opened once for the many files of an import.
class BatchFolder {
public:
    // A folder that is missing or is not a directory leaves fd_ negative, so every read returns
    // the all-absent record. Any other open failure throws with the folder's path.
    explicit BatchFolder(const AppDir& dir)
        : dir_(dir),
          fd_(::open(dir.path(layout::kBatchDir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_.get() < 0 && errno != ENOENT && errno != ENOTDIR)
            throw IoError(dir.path(layout::kBatchDir), errno);
    }

    ImportedSite read(const std::string& name) const {
        if (fd_.get() < 0 || !isBatchFileName(name))
            return fromIni(IniFile());
        const std::string path = batchPath(dir_, name);
        auto text = readFileIfExistsAt(fd_.get(), name, path, limits::kImportFileBytes);
        return text ? fromText(std::move(*text), path) : fromIni(IniFile());
    }

private:
    const AppDir& dir_;
    UniqueFd fd_;
};

} // namespace

std::vector<ImportedSite> importSelected(const AppDir& dir, const std::vector<std::string>& names,
                                         SiteRecord& current) {
    const BatchFolder folder(dir);
    std::vector<ImportedSite> sites(names.size());
    // Many small files: they are read by a few threads at once, each taking every n-th
    // file; the first failure in list order is the one reported.
    const std::size_t workers = std::min<std::size_t>(names.size() / kFilesPerReader, kMaxReaders);
    std::vector<std::exception_ptr> failures(names.size());
    // Example: 200 names give 200 / 64 = 3 workers. The calling thread reads indexes 0, 3, 6 and
    // so on, and two threads start at 1 and 2. 100 names give 1 worker, and 600 give 9, capped at
    // 4. Each slot of sites and failures is written by one thread only.
    auto readEvery = [&](std::size_t first, std::size_t stride) {
        for (std::size_t i = first; i < names.size(); i += stride) {
            try {
                sites[i] = folder.read(names[i]);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    if (workers <= 1) {
        readEvery(0, 1);
    } else {
        std::vector<std::thread> threads;
        for (std::size_t w = 1; w < workers; ++w)
            threads.emplace_back(readEvery, w, workers);
        readEvery(0, workers);
        for (auto& t : threads)
            t.join();
    }
    // The rethrow comes only after every thread has joined, so a failure in any file stops the
    // import before current or the profile store is touched.
    for (const auto& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    // The sites are saved from where they were read, not copied into a queue first.
    std::vector<ProfileSave> saves;
    // saves points into sites, which is not resized afterwards, so the pointers stay valid through
    // saveProfiles. A file without PROFILE is read but not saved.
    saves.reserve(sites.size());
    for (const auto& imported : sites)
        if (!imported.profile.empty())
            saves.push_back({imported.profile, &imported.site});
    // The current site becomes the last one imported (copied once, not once per file).
    if (!sites.empty())
        current = sites.back().site;
    saveProfiles(dir, saves);
    return sites;
}

std::vector<ImportedSite> saveSelected(const AppDir& dir, const std::vector<std::string>& names,
                                       SiteRecord& current, Platform& platform) {
    auto sites = importSelected(dir, names, current);
    platform.showMessage("Batch Diretcory profiles have been saved as Veltrop Profiles.");
    return sites;
}

// Rejects a name that is empty, is "." or "..", or holds either kind of slash or a NUL byte.
bool isBatchFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Entries whose name begins with a dot are skipped, which drops "." and ".." as well. The rest are
// kept only when fileExists accepts the joined path. A missing folder gives an empty list; any
// other opendir failure throws.
std::vector<std::string> listBatchFiles(const AppDir& dir) {
    std::vector<std::string> names;
    const std::string folder = dir.path(layout::kBatchDir);
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(folder.c_str()), ::closedir);
    if (!d) {
        if (errno == ENOENT || errno == ENOTDIR)
            return names;
        throw IoError(folder, errno);
    }
    while (const dirent* e = ::readdir(d.get())) {
        const std::string_view name = e->d_name;
        if (name.empty() || name.front() == '.')
            continue;
        if (fileExists(folder + "/" + std::string(name)))
            names.emplace_back(name);
    }
    sortCaseInsensitive(names);
    return names;
}

// Names rejected by isBatchFileName are skipped quietly. The message is shown and the fresh
// listing is returned even when nothing was removed.
std::vector<std::string> deleteSelected(const AppDir& dir, const std::vector<std::string>& names,
                                        Platform& platform) {
    for (const auto& name : names) {
        if (!isBatchFileName(name))
            continue;
        const std::string path = batchPath(dir, name);
        if (fileExists(path))
            removeFileIfExists(path);
    }
    auto listing = listBatchFiles(dir);
    platform.showMessage("Files Deleted");
    return listing;
}

// Only files with a PROFILE add their full URL to Sites to Submit. The page is set here as well
// because selectMajorEngines leaves it unchanged, while selectAllEngines sets it.
std::vector<ImportedSite> prepareSubmitSelected(AppState& state,
                                                const std::vector<std::string>& names,
                                                ImportEngines engines) {
    auto sites = importSelected(state.dir, names, state.site);
    for (const auto& imported : sites)
        if (!imported.profile.empty())
            addSiteUnchecked(state.sitesToSubmit, imported.site.fullUrl);
    if (engines == ImportEngines::Major)
        selectMajorEngines(state);
    else
        selectAllEngines(state);
    state.currentPage = Page::Submit;
    return sites;
}

// The run receives copies of the site list, the engine list and the current site. After it
// returns, state.site takes the run's site record.
SubmitSelectedResult submitSelected(AppState& state, const std::vector<std::string>& names,
                                    ImportEngines engines, SubmissionRun& run) {
    auto imported = prepareSubmitSelected(state, names, engines);
    RunInputs inputs;
    inputs.sites = state.sitesToSubmit.entries;
    inputs.engines = state.engines.toSubmit;
    inputs.autorun = true;
    inputs.site = state.site;
    const RunEnd end = run.start(std::move(inputs));
    state.site = run.site();
    return {std::move(imported), end};
}

} // namespace veltrop

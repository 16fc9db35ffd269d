/*
 * Checks list names and turns them into file paths under the sites folder. SavedLists keeps one
 * kind's names file in step with its list files, changing both under a StoreLock. save writes the
 * list file before its name, and remove deletes the file before dropping its name. A break between
 * the two steps therefore leaves at worst a listed name without a file, which dropNamesWithoutFile
 * later clears.
 */
#include "core/site/saved_lists.h"

#include "core/base/app_dir.h"
#include "core/base/file_limits.h"
#include "core/base/files.h"
#include "core/base/text.h"

#include <algorithm>
#include <array>
#include <exception>

namespace veltrop {

namespace {

// The program's own files in the sites folder.
constexpr std::array<std::string_view, 8> kOwnFiles = {
    layout::kLastSite, layout::kCustomMessage, layout::kProfiles,   layout::kProfileNames,
    layout::kUrlList,  layout::kUrlMap,        layout::kBatchNames, layout::kEngineListNames};

// Takes whatever follows the last slash or backslash: "a/b\c.x" gives "c.x", and a path with
// neither is returned whole.
std::string_view fileNameOf(std::string_view path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The start of a refusal, naming the name with its control bytes shown as "?".
std::string quoted(std::string_view name) {
    // Only bytes below 0x20 are replaced; "a\tb" is shown as "a?b", while bytes of 0x80 and above
    // stay as they are.
    std::string shown(name);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    return "The name \"" + shown + "\" cannot be used: ";
}

} // namespace

std::optional<std::string> listNameProblem(std::string_view name, std::string_view extension) {
    if (name.empty())
        return std::string("Please enter a name.");
    // The explicit length of 6 keeps the NUL byte in the set; the literal alone would end at it.
    if (name.find_first_of(std::string_view("/\\:\r\n\0", 6)) != std::string_view::npos)
        return quoted(name) + "a name may not hold \"/\", \"\\\", \":\" or a line break.";
    if (name == "." || name == "..")
        return quoted(name) + "\".\" and \"..\" name folders, not lists.";
    const std::string file = std::string(name) + std::string(extension);
    // The comparison ignores letter case, so a name matching one of the program's files in any
    // case is refused too.
    for (const auto own : kOwnFiles)
        if (iequals(fileNameOf(own), file))
            return quoted(name) + "it would replace the program's own file sites/" +
                   std::string(fileNameOf(own)) + ".";
    return std::nullopt;
}

void checkListName(std::string_view name, std::string_view extension) {
    if (auto problem = listNameProblem(name, extension))
        throw NameRefused(*problem);
}

std::string listFilePath(const AppDir& dir, std::string_view name, std::string_view extension) {
    // The name is checked first, so a refused name throws NameRefused and never becomes a path.
    checkListName(name, extension);
    std::string relative = "sites\\";
    relative += name;
    relative += extension;
    return dir.path(relative);
}

void writeListFileIfChanged(const std::string& path, const std::vector<std::string>& items,
                            bool changed) {
    // An unchanged list is still written when its file is missing, so the first save always
    // creates the file.
    if (changed || !fileExists(path))
        writeListFile(path, items);
}

std::vector<std::string> readCustomMessage(const AppDir& dir) {
    return readListFile(dir.path(layout::kCustomMessage), limits::kCustomMessageBytes);
}

std::vector<std::string> SavedLists::names(const AppDir& dir) const {
    return readListFile(dir.path(namesFile_), limits::kStoreListBytes);
}

bool SavedLists::anySaved(const AppDir& dir) const {
    // This tests only that the names file exists; a names file listing nothing still counts.
    return fileExists(dir.path(namesFile_));
}

void SavedLists::save(const AppDir& dir, std::string_view name,
                      const std::vector<std::string>& items) const {
    const std::string path = listFilePath(dir, name, extension_);
    ensureDir(dir.path(layout::kSitesDir));
    // The names list is read and written under the folder's lock: a name another program
    // added or removed meanwhile stays as that program left it.
    const StoreLock lock(path);
    // The list file is written before its name is added, so a failure in between leaves no listed
    // name without a file.
    writeListFile(path, items);
    auto all = names(dir);
    // The match is exact, so a name differing from a listed one only in letter case is added as a
    // new entry.
    const bool added = std::find(all.begin(), all.end(), name) == all.end();
    if (added)
        all.emplace_back(name);
    writeListFileIfChanged(dir.path(namesFile_), all, added);
}

bool SavedLists::exists(const AppDir& dir, std::string_view name) const {
    // A refused name answers false here, where listFilePath would throw.
    return !listNameProblem(name, extension_) && fileExists(listFilePath(dir, name, extension_));
}

std::vector<std::string> SavedLists::load(const AppDir& dir, std::string_view name) const {
    return splitLines(readFile(listFilePath(dir, name, extension_), limits::kStoreListBytes));
}

std::vector<std::string> SavedLists::remove(const AppDir& dir, std::string_view name) const {
    const StoreLock lock(dir.path(namesFile_));
    // For a refused name no file is deleted, but the name is still taken out of the names list.
    if (!listNameProblem(name, extension_))
        removeFileIfExists(listFilePath(dir, name, extension_));
    auto all = names(dir);
    // Every exact copy of the name is dropped; the file is rewritten only when one was found.
    const auto kept = std::remove(all.begin(), all.end(), name);
    if (kept != all.end()) {
        all.erase(kept, all.end());
        writeListFile(dir.path(namesFile_), all);
    }
    return all;
}

std::size_t SavedLists::dropNamesWithoutFile(const AppDir& dir) const {
    const std::string path = dir.path(namesFile_);
    // With no names file there is nothing to check, and no lock is taken.
    if (!fileExists(path))
        return 0;
    const StoreLock lock(path);
    auto all = names(dir);
    const auto kept = std::remove_if(all.begin(), all.end(), [&](const std::string& name) {
        // Names that would be refused are kept. For example, of five names whose files are missing
        // for two, two are dropped, three are written back, and 2 is returned.
        return !listNameProblem(name, extension_) && !exists(dir, name);
    });
    const auto dropped = static_cast<std::size_t>(all.end() - kept);
    if (dropped > 0) {
        all.erase(kept, all.end());
        writeListFile(path, all);
    }
    return dropped;
}

} // namespace veltrop

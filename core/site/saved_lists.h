// Named lists kept as files in the sites folder (batch lists as sites/<name>.vlb, engine
// lists as sites/<name>.vlx, each kind with a list file of its names), and the refusal of
// names that would reach outside that folder or replace one of the program's own files.
// The dialogs that save, load and delete them are in list_dialogs.h.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class AppDir;

// A name that cannot be used; what() is the message shown to the user. Nothing has been
// written when it is thrown.
class NameRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why name cannot name the file sites/<name><extension>, or nothing when it can. Refused:
// the empty name; "." and ".."; a name holding "/", "\", ":" (a drive or stream on other
// systems), a line break or a NUL byte; and a name whose file would be one of the
// program's own files in the sites folder, compared without regard to letter case.
std::optional<std::string> listNameProblem(std::string_view name, std::string_view extension);
// Throws NameRefused with listNameProblem's message.
void checkListName(std::string_view name, std::string_view extension);
// The file of a list: the application directory + "sites\" + name + extension, after
// checkListName.
std::string listFilePath(const AppDir& dir, std::string_view name, std::string_view extension);

// Writes a list file of the sites folder when its items changed or the file does not
// exist yet (a store's first save creates it); an unchanged file is left as it is.
void writeListFileIfChanged(const std::string& path, const std::vector<std::string>& items,
                            bool changed);

// The custom message of sites/custmsg.vlx, line by line (none when the file is missing).
// Throws IoError; FileTooLarge beyond limits::kCustomMessageBytes.
std::vector<std::string> readCustomMessage(const AppDir& dir);

// One kind of saved list: its names file and the extension of its list files.
class SavedLists {
public:
    SavedLists(std::string_view namesFile, std::string_view extension)
        : namesFile_(namesFile), extension_(extension) {}

    std::string_view extension() const { return extension_; }
    // The names list; empty when the file is missing.
    std::vector<std::string> names(const AppDir& dir) const;
    // Whether the names file exists (a list was saved once).
    bool anySaved(const AppDir& dir) const;
    // Checks the name, writes its list file (replacing an earlier one), then adds the name
    // at the end of the names list unless it is there (exact text). Throws NameRefused
    // before anything is written, IoError when a write fails.
    void save(const AppDir& dir, std::string_view name,
              const std::vector<std::string>& items) const;
    // Whether the list file of a usable name exists.
    bool exists(const AppDir& dir, std::string_view name) const;
    // The lines of the list file. Throws NameRefused, or IoError when it cannot be read.
    std::vector<std::string> load(const AppDir& dir, std::string_view name) const;
    // Removes every entry of the name from the names list and deletes its file if it
    // exists; the file of an unusable name is never touched. Returns the names list.
    std::vector<std::string> remove(const AppDir& dir, std::string_view name) const;
    // Start-up: names whose list file is gone (a delete that was killed between its two
    // writes) leave the names list. Returns how many went.
    std::size_t dropNamesWithoutFile(const AppDir& dir) const;

private:
    std::string_view namesFile_;
    std::string_view extension_;
};

} // namespace veltrop

// The dialogs of the saved lists, above their stores (saved_lists.h, batch_lists.h): they
// show their messages through the platform and return what happened, so a caller without
// a window (the command line) takes its outcome from the result.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class AppDir;
class Platform;
class SavedLists;
struct SitesToSubmit;

// Runs step; a failure (a refused name, an input/output error) is shown as a message.
// True when step finished.
bool reportFailure(Platform& platform, const std::function<void()>& step);

// What a load dialog's "Delete" leaves: the dialog's new list, and whether a failure was
// shown on the way.
struct ListDeletion {
    std::vector<std::string> names;
    bool failed = false;
};

// A load dialog's "Delete" for its selected entry of one kind of saved list (none: nothing
// happens); a failure is shown as a message.
ListDeletion deleteSavedList(const SavedLists& lists, const AppDir& dir,
                             const std::optional<std::string>& selected, Platform& platform);

// "Save List": false after the message when the list is empty; true: the save dialog opens.
bool prepareBatchListSave(const SitesToSubmit& sites, Platform& platform);
// The save dialog's "OK": saves the list under name. True when saved (the dialog closes);
// false after a message (refused name, write failure), the dialog staying open.
bool saveBatchListNamed(const AppDir& dir, std::string_view name, const SitesToSubmit& sites,
                        Platform& platform);
// "Load List": false after the message when no batch list was ever saved; true: the load
// dialog opens.
bool prepareBatchListLoad(const AppDir& dir, Platform& platform);
// The load dialog's "OK" (the dialog closes whatever happens): the list becomes the saved
// list's entries, sorted. A missing file, or an empty name, leaves the list empty and
// reports that the file cannot be opened; a refused name is reported and changes nothing.
// False after a message, true otherwise.
bool loadBatchListNamed(const AppDir& dir, std::string_view name, SitesToSubmit& sites,
                        Platform& platform);
// The load dialog's "Delete" for its selected entry (none: nothing happens).
ListDeletion deleteBatchListNamed(const AppDir& dir, const std::optional<std::string>& selected,
                                  Platform& platform);

} // namespace veltrop

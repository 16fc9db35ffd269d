// What the core asks of the front end (desktop window, command line, tests): modal
// messages, the save-file choice, sound, the web browser and the clock.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace veltrop {

// A save-file dialog: filter as "Description|*.EXT;*.EXT2", the default extension, the
// title and the proposed file name. The dialog asks before an existing file is replaced.
struct SaveFileChoice {
    std::string filter;
    std::string defaultExtension;
    std::string title;
    std::string proposedName;
};

// A file-open dialog: filter and default extension as for SaveFileChoice, and the title.
struct OpenFileChoice {
    std::string filter;
    std::string defaultExtension;
    std::string title;
};

class Platform {
public:
    virtual ~Platform() = default;
    // A modal message box with one OK button; returns when the user has closed it.
    virtual void showMessage(const std::string& text, const std::string& title = {}) = 0;
    // The chosen full file name, or nothing when the user cancelled.
    virtual std::optional<std::string> chooseSaveFile(const SaveFileChoice& choice) = 0;
    // The chosen existing file's full name, or nothing when the user cancelled. A front end
    // without a file chooser (the command line) chooses nothing.
    virtual std::optional<std::string> chooseOpenFile(const OpenFileChoice& choice) {
        (void)choice;
        return std::nullopt;
    }
    // Plays a WAV file to its end.
    virtual void playSound(const std::string& path) = 0;
    // Plays the system's information sound (a mail has gone out); silent by default.
    virtual void playInformationSound() {}
    // Opens a URL (or a file) in the user's default browser; false when that failed.
    virtual bool openUrl(const std::string& url) = 0;
};

// The save-through-a-file-choice flow: asks for a file with choice, then calls write with
// the chosen path. A cancelled choice writes and shows nothing; a failure of write is
// shown as a message. Returns the path when the file was written; the caller then shows
// its confirmation.
std::optional<std::string> saveToChosenFile(Platform& platform, const SaveFileChoice& choice,
                                            const std::function<void(const std::string&)>& write);

// Dates and times as the user's locale writes them.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::string shortDate() const = 0; // the locale's short date, "%x"
    virtual std::string longTime() const = 0;  // the locale's long time, "%X"
};

class SystemClock : public Clock {
public:
    std::string shortDate() const override;
    std::string longTime() const override;
};

} // namespace veltrop

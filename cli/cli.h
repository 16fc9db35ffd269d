// The command table of veltrop-cli. Each cmd_*.cpp file adds its subcommands with
// VELTROP_CLI_COMMANDS; main() parses the options and runs the chosen command.
#pragma once

#include "core/base/app_dir.h"
#include "core/base/platform.h"
#include "core/base/settings.h"
#include "core/site/site_record.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veltrop::cli {

// A failure the command reports: message to standard error, then exit with code.
struct CommandFailed {
    std::string message;
    int code = 1;
};

// The platform seen from the command line: messages go to standard error, a save-file
// choice takes the file named on the command line, sounds are not played, and URLs are
// opened with xdg-open.
class CliPlatform : public Platform {
public:
    void showMessage(const std::string& text, const std::string& title = {}) override;
    std::optional<std::string> chooseSaveFile(const SaveFileChoice& choice) override;
    void playSound(const std::string& path) override;
    bool openUrl(const std::string& url) override;

    // The answer to the next save-file choice.
    std::optional<std::string> nextSaveFile;
    // Every message shown, in order.
    std::vector<std::string> messages;
};

struct Context {
    std::string appDir;       // --appdir; empty: the current directory
    std::string settingsPath; // --settings; empty: the per-user settings file

    AppDir dir() const;
    SettingsStore store() const;
    // The settings; a settings file set aside as unreadable is told on standard error.
    Settings settings() const;
    // The current site record: the last-site file as start-up restores it.
    SiteRecord site() const;
    void saveSite(const SiteRecord& site) const;

    CliPlatform platform;
    SystemClock clock;
};

// A value as it goes into a line of the command's output: a backslash and every control
// character (the tab and line breaks included) are written as escapes ("\\", "\t",
// "\n", "\r", "\x1b", ...), so that no value can end a field or a line early, nor
// forge one.
std::string escaped(std::string_view text);

using Registrar = std::function<void(CLI::App& app, Context& context)>;
bool addCommands(Registrar registrar);

} // namespace veltrop::cli

#define VELTROP_CLI_CONCAT2(a, b) a##b
#define VELTROP_CLI_CONCAT(a, b) VELTROP_CLI_CONCAT2(a, b)
#define VELTROP_CLI_COMMANDS(fn)                                                                   \
    static const bool VELTROP_CLI_CONCAT(veltrop_cli_registered_, __LINE__) =                      \
        ::veltrop::cli::addCommands(fn)

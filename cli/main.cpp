/*
 * Runs the veltrop-cli command line. Each command adds itself through addCommands to a shared
 * registrar list, and runCommandLine builds the CLI11 app with the global options and every
 * registered command, then parses, which runs the chosen command's callback. Context rebuilds the
 * application directory, settings store and last-site record from the global options on every
 * call. CliPlatform answers the program's platform calls on a terminal: messages go to standard
 * error, a save-file choice comes from nextSaveFile, and URLs open through xdg-open. Failures
 * become exit codes. With --job, start and end lines go to the job log.
 */
#include "cli/cli.h"

#include "core/app/app_state.h"
#include "core/base/files.h"
#include "core/reports/mail_password.h"
#include "core/schedule/job.h"
#include "core/submit/error_log.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

namespace veltrop::cli {

namespace {
// A function-local static is built on first use, so calls to addCommands made before main still
// find the list ready.
std::vector<Registrar>& registrars() {
    static std::vector<Registrar> all;
    return all;
}
} // namespace

bool addCommands(Registrar registrar) {
    registrars().push_back(std::move(registrar));
    return true;
}

void CliPlatform::showMessage(const std::string& text, const std::string& title) {
    // Every message is also kept in messages, in order, as well as being printed.
    messages.push_back(text);
    if (!title.empty())
        std::cerr << title << ": ";
    std::cerr << text << '\n';
}

std::optional<std::string> CliPlatform::chooseSaveFile(const SaveFileChoice&) {
    // Moving out of the optional leaves it engaged, so the reset is needed. It makes a queued file
    // answer one request only.
    auto chosen = std::move(nextSaveFile);
    nextSaveFile.reset();
    return chosen;
}

void CliPlatform::playSound(const std::string&) {}

bool CliPlatform::openUrl(const std::string& url) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    // If execlp returns, xdg-open could not be started. _exit(127) then ends the child without
    // flushing the parent's copied stream buffers.
    if (pid == 0) {
        ::execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0)
        return false;
    // Waits for xdg-open to finish. The result is true only when it exited normally with status 0;
    // a fork or wait failure, a signal or a nonzero status gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Backslash is doubled so that an escape stays unambiguous. Other control bytes and DEL become \x
// plus two lowercase hex digits, e.g. byte 0x1B gives "\x1b". Bytes from 0x80 up pass unchanged,
// so UTF-8 text is kept.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // The unsigned copy keeps bytes above 0x7F from reading as negative, which would wrongly
        // send them into the hex branch.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (u < 0x20 || u == 0x7F) {
                static constexpr char kHex[] = "0123456789abcdef";
                out += "\\x";
                out += kHex[u >> 4];
                out += kHex[u & 15];
            } else {
                out += c;
            }
        }
    }
    return out;
}

AppDir Context::dir() const {
    return appDir.empty() ? AppDir::current() : AppDir(appDir);
}

SettingsStore Context::store() const {
    return SettingsStore(settingsPath.empty() ? SettingsStore::defaultPath() : settingsPath);
}

Settings Context::settings() const {
    std::string notice;
    // A notice from loading is printed but does not stop the command.
    Settings settings = store().load(&notice);
    if (!notice.empty())
        std::cerr << notice << '\n';
    return settings;
}

SiteRecord Context::site() const {
    return readLastSite(dir());
}

void Context::saveSite(const SiteRecord& site) const {
    const AppDir d = dir();
    ensureDir(d.path(layout::kSitesDir));
    writeLastSite(d, site);
}

namespace {

// The end of a scheduled job's run: its end line, and a failure in the error log.
void endJob(const std::string& folder, const std::string& name, int code) {
    // Flushed first so that everything the command printed is out before the end line is appended.
    std::cout.flush();
    std::cerr.flush();
    const std::time_t now = std::time(nullptr);
    // A failure to write the job log or the error log is printed and swallowed, so the exit code
    // stays the command's.
    try {
        appendJobLogLine(folder, name, jobEndLine(name, now, code));
        if (code != 0)
            ErrorLog(folder + "/" + std::string(kErrorLogName))
                .appendEntry({"Scheduled job " + name + " failed with exit code " +
                                  std::to_string(code) + " (" + jobEndLine(name, now, code) + ").",
                              "Its output is in " + jobLogPath(folder, name)});
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
    }
}

int runCommandLine(int argc, char** argv) {
    CLI::App app{"veltrop-cli: submit web sites to search engines and directories from scripts"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "veltrop-cli " + std::string(veltrop::kProgramVersion),
                         "Print the program's version and exit");
    Context context;
    // With no person at the input (a scheduled run, a pipe), nothing may wait for an answer:
    // not even the desktop's prompt to unlock the keyring.
    veltrop::allowKeyringUnlockPrompt(::isatty(STDIN_FILENO) == 1);
    app.add_option("--appdir", context.appDir,
                   "Application directory holding data/ and sites/ (default: the current "
                   "directory)");
    app.add_option("--settings", context.settingsPath,
                   "Settings file (default: $XDG_CONFIG_HOME/Norvane/Veltrop.ini)");
    std::string jobName;
    app.add_option("--job", jobName,
                   "Run as the scheduled job NAME: its start and end lines go to "
                   "jobs/NAME.log in the application directory, and a failure also to the error "
                   "log");
    // Each registrar adds its subcommand and options here, before parsing.
    for (auto& registrar : registrars())
        registrar(app, context);
    bool jobStarted = false;
    // After the options are read and before the command runs.
    app.parse_complete_callback([&] {
        // This runs after the options are read and before any command callback. An invalid job
        // name throws CommandFailed, which is caught below, and no start line is written.
        if (jobName.empty())
            return;
        if (const auto problem = veltrop::jobNameProblem(jobName))
            throw CommandFailed{*problem};
        veltrop::appendJobLogLine(context.dir().root(), jobName,
                                  veltrop::jobStartLine(jobName, std::time(nullptr)));
        // Set only after the start line is written, so an end line is written only for a job whose
        // start was logged.
        jobStarted = true;
    });
    const int code = [&] {
        try {
            app.parse(argc, argv);
        } catch (const CLI::ParseError& e) {
            // app.exit prints CLI11's help, version or error text and returns its exit code.
            return app.exit(e);
        } catch (const CommandFailed& failed) {
            if (!failed.message.empty())
                std::cerr << failed.message << '\n';
            // An empty message prints nothing, for a command that has already shown its own. The
            // code given becomes the exit code.
            return failed.code;
        } catch (const std::exception& e) {
            std::cerr << e.what() << '\n';
            return 1;
        }
        return 0;
    }();
    // Once started, a job gets its end line whatever the outcome, failures included.
    if (jobStarted)
        endJob(context.dir().root(), jobName, code);
    return code;
}

} // namespace
} // namespace veltrop::cli

// A failure that escapes the commands (also one while they are registered) is told and
// ends the program with 1, never with an abort.
int main(int argc, char** argv) {
    // Takes the locale from the environment instead of the default "C" locale.
    std::setlocale(LC_ALL, "");
    try {
        return veltrop::cli::runCommandLine(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
    } catch (...) {
        std::cerr << "veltrop-cli: the command failed with an unknown error\n";
    }
    return 1;
}

// Putting a job into the user's scheduler and taking it out: systemd user units in the
// user's unit folder, enabled with systemctl, or a line of the user's crontab (edited with
// crontab -l and crontab -). The commands are found on PATH. Every job is also recorded in
// its application folder, so the folder's jobs can be listed without asking the scheduler.
#pragma once

#include "core/schedule/job.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

// What a program printed and how it ended: its exit code, or 128 + the signal that ended
// it, or 127 when it could not be started.
struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
// Runs argv (argv[0] looked up on PATH) and waits for it; input, when given, is its
// standard input, /dev/null otherwise.
ProgramResult runProgram(const std::vector<std::string>& argv,
                         const std::optional<std::string>& input = std::nullopt);

// The user's systemd unit folder: $XDG_CONFIG_HOME/systemd/user, or
// $HOME/.config/systemd/user.
std::string userUnitDir();
// systemd when the user's service manager runs ($XDG_RUNTIME_DIR/systemd is a folder),
// cron otherwise.
JobBackend detectBackend();

// Schedules the job and records it in its folder: writes the two units and enables the
// timer (systemd), or adds the crontab line (cron). Refuses (ScheduleError) a job checkJob
// refuses, a name the folder already has, and a name the scheduler already holds (a job of
// another folder); on a failure nothing of the job stays behind.
void addJob(const ScheduledJob& job);
// Takes the folder's job out of its scheduler (disables the timer and deletes both units, or
// removes the crontab line) and deletes its record; the log stays. Returns what could not be
// done on the way (a scheduler that did not answer, units or a line already gone); throws
// ScheduleError when the folder has no such job.
std::vector<std::string> removeJob(const std::string& folder, std::string_view name);
// When the scheduler runs the job next, as it tells it ("cron decides" for a crontab line).
std::string nextRun(const ScheduledJob& job);

// Runs the job now as its scheduler would: without a terminal, with no input, in its folder,
// its output appended to its log. Returns its exit code.
int runJobNow(const ScheduledJob& job);

} // namespace veltrop

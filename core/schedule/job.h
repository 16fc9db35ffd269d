// A scheduled job: a veltrop-cli command line run on an application folder at set times by
// the user's own scheduler (a systemd user timer, or a crontab line where no user systemd
// runs). The program never runs a scheduler of its own. This header holds the job itself,
// how it is written into a unit file, a crontab line and the folder's record, and the
// start and end lines each run writes to the job's log.
#pragma once

#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

// A job that cannot be made, written or found: the message says why and what to do.
class ScheduleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class JobBackend { Systemd, Cron };

std::string_view backendName(JobBackend backend); // "systemd", "cron"
std::optional<JobBackend> parseBackend(std::string_view name);

struct ScheduledJob {
    std::string name; // letters, digits, '-' and '_'
    JobBackend backend = JobBackend::Systemd;
    std::string time;              // a systemd calendar expression ("daily", "Mon 07:00")
    std::string program;           // the veltrop-cli binary, an absolute path
    std::string folder;            // the application folder, an absolute path
    std::vector<std::string> args; // the command and its options, after the folder option

    bool operator==(const ScheduledJob&) const = default;
};

// Why name cannot name a job (empty, too long, or a character other than A-Z, a-z, 0-9,
// '-' and '_'), or nothing.
std::optional<std::string> jobNameProblem(std::string_view name);
// Throws ScheduleError when the job cannot be scheduled as it stands: its name, an empty
// or multi-line time, a program or folder that is not an absolute path or holds a control
// character, no command, or (for cron) a line break in an argument or a time cron cannot
// express.
void checkJob(const ScheduledJob& job);

// The crontab's five time fields for a calendar expression: daily, weekly, monthly,
// hourly, "HH:MM", "*-*-* HH:MM" and weekdays ("Mon", "Mon..Fri", "Sat,Sun") before
// "[*-*-* ]HH:MM" (seconds, when given, 00). Throws ScheduleError, saying what cron can
// express, for any other form.
std::string cronTimeFields(std::string_view time);

// The whole command a run executes: program --appdir FOLDER --job NAME ARGS...
std::vector<std::string> jobCommand(const ScheduledJob& job);

// Words for a systemd ExecStart= line: each in double quotes with C escapes, '%' as "%%"
// and '$' as "$$", so systemd hands the program exactly these arguments.
std::string execStartWords(const std::vector<std::string>& words);
// A word for a unit setting that takes a path as it stands: '%' as "%%".
std::string unitPathValue(std::string_view path);
// Words for a POSIX shell: each in single quotes.
std::string shellWords(const std::vector<std::string>& words);

// The unit names and files.
std::string serviceUnitName(std::string_view jobName); // veltrop-NAME.service
std::string timerUnitName(std::string_view jobName);   // veltrop-NAME.timer
std::string serviceUnitText(const ScheduledJob& job);
std::string timerUnitText(const ScheduledJob& job);

// The comment that ends the job's crontab line, and the whole line (without its line end):
// the time fields, then a shell command that enters the folder and runs the job with no
// input, its output appended to the job's log.
std::string cronMarker(std::string_view jobName); // "# veltrop job NAME"
std::string cronLine(const ScheduledJob& job);
// A crontab with the job's line added at the end, every other line kept byte for byte
// (a last line without a line end gets one).
std::string crontabWithJob(const std::string& crontab, const ScheduledJob& job);
// A crontab without the lines that end with the job's marker; whether any did.
std::string crontabWithoutJob(const std::string& crontab, std::string_view jobName,
                              bool* removed = nullptr);
bool crontabHasJob(const std::string& crontab, std::string_view jobName);

// The job's files in the application folder: FOLDER/jobs/NAME.job (the record that
// `schedule list` reads) and FOLDER/jobs/NAME.log (what each run printed, between its start
// and end lines).
std::string jobsDir(const std::string& folder);
std::string jobFilePath(const std::string& folder, std::string_view name);
std::string jobLogPath(const std::string& folder, std::string_view name);

std::string jobFileText(const ScheduledJob& job);
// Throws ScheduleError naming path when the text is not a job record.
ScheduledJob parseJobFile(const std::string& text, const std::string& path);
// Writes the record (atomically), creating the jobs folder. Throws IoError.
void saveJobRecord(const ScheduledJob& job);
// The folder's jobs by name; a record that cannot be read throws ScheduleError.
std::vector<ScheduledJob> loadJobRecords(const std::string& folder);
// The named job of the folder; ScheduleError when the folder has none by that name.
ScheduledJob loadJobRecord(const std::string& folder, std::string_view name);

// The lines a run writes to the job's log before and after the command.
std::string jobStartLine(std::string_view name, std::time_t when);
std::string jobEndLine(std::string_view name, std::time_t when, int exitCode);
// Appends line and a line end to the job's log in one write, creating the log and the jobs
// folder. Throws IoError.
void appendJobLogLine(const std::string& folder, std::string_view name, std::string_view line);

// The last run the log tells of.
struct JobOutcome {
    enum class State { NeverRun, Unfinished, Ended } state = State::NeverRun;
    std::string started; // "2026-12-17 18:00:00 UTC"
    std::string ended;   // when it ended
    int exitCode = 0;    // what it ended with
};
JobOutcome lastJobOutcome(const std::string& logText, std::string_view name);
// "never", "started ..., not ended (still running, or stopped)", or
// "2026-12-17 18:00:00 UTC, exit code 0 (worked)".
std::string describeOutcome(const JobOutcome& outcome);

} // namespace veltrop

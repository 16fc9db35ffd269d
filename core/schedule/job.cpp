/*
 * Turns a ScheduledJob into what the user's scheduler runs and into the folder's own record. It
 * validates jobs, translates calendar expressions into cron time fields, and quotes words for
 * systemd ExecStart, a POSIX shell and a crontab. It also writes unit file text, adds and removes
 * crontab lines, and handles the key=value record and the log under FOLDER/jobs. The cron path
 * goes checkJob, cronLine, crontabWithJob, and crontabWithoutJob finds a job's lines again by the
 * marker that cronLine appends. The record round-trips through jobFileText and parseJobFile, and
 * lastJobOutcome reads back the lines that jobStartLine and jobEndLine write.
 */
#include "core/schedule/job.h"

#include "core/base/files.h"
#include "core/base/text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace veltrop {

namespace {

// Matches the 64 in jobNameProblem's message; the name also becomes part of file names, unit names
// and the crontab marker.
constexpr std::size_t kMaxJobNameLength = 64;
// Prefix of both unit names, so a job named daily gives veltrop-daily.service and
// veltrop-daily.timer.
constexpr std::string_view kUnitPrefix = "veltrop-";

// ASCII C0 controls and DEL only; bytes from 0x80 up are not counted, so UTF-8 text passes.
bool isControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

bool hasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), isControl);
}

// Only CR and LF, the two characters that would split a crontab line.
bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Only the space separates words; runs of spaces and leading or trailing spaces give no empty
// words, so "  Mon  07:00 " gives two words.
std::vector<std::string> splitBlanks(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        if (i > start)
            words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

// A number of one or two digits no larger than max.
std::optional<int> smallNumber(std::string_view text, int max) {
    // Refuses a sign, blanks and three or more digits, so the value cannot overflow; "07" and "7"
    // both give 7.
    if (text.empty() || text.size() > 2 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int value = 0;
    for (const char c : text)
        value = value * 10 + (c - '0');
    if (value > max)
        return std::nullopt;
    return value;
}

// Monday 1 ... Sunday 7, as cron counts them (cron also takes 0 for Sunday).
std::optional<int> weekdayNumber(std::string_view name) {
    static constexpr std::array<std::string_view, 7> kNames = {
        "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    // Compared after asciiLower with the full name or its first three letters, so "mon" and
    // "monday" give 1, while "mo" gives nothing.
    const std::string n = asciiLower(name);
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (n == kNames[i] || n == kNames[i].substr(0, 3))
            return static_cast<int>(i) + 1;
    return std::nullopt;
}

// "Mon", "Mon..Fri", "Sat,Sun" as cron's weekday field ("1", "1-5", "6,7").
std::optional<std::string> cronWeekdays(std::string_view text) {
    std::string field;
    std::size_t start = 0;
    // Using <= means a trailing comma yields one more, empty item, which weekdayNumber refuses.
    // After the last item, start moves past the end and the loop stops.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos)
            comma = text.size();
        const std::string_view item = text.substr(start, comma - start);
        const std::size_t dots = item.find("..");
        if (!field.empty())
            field += ',';
        if (dots == std::string_view::npos) {
            const auto day = weekdayNumber(item);
            if (!day)
                return std::nullopt;
            // A single Sunday is written 0, but in a range it stays 7, so "Sun" gives "0" and
            // "Sat..Sun" gives "6-7".
            field += std::to_string(*day == 7 ? 0 : *day);
        } else {
            const auto from = weekdayNumber(item.substr(0, dots));
            const auto to = weekdayNumber(item.substr(dots + 2));
            // A range must run forward within the week: "Fri..Mon" is refused rather than wrapping
            // round.
            if (!from || !to || *from > *to)
                return std::nullopt;
            field += std::to_string(*from) + '-' + std::to_string(*to);
        }
        start = comma + 1;
    }
    return field;
}

// "HH:MM" or "HH:MM:00" as cron's minute and hour fields.
std::optional<std::string> cronClock(std::string_view text) {
    const std::size_t first = text.find(':');
    if (first == std::string_view::npos)
        return std::nullopt;
    // Seconds are optional: "07:30" has no second colon, while "07:30:00" has one.
    const std::size_t second = text.find(':', first + 1);
    const auto hour = smallNumber(text.substr(0, first), 23);
    // Without a second colon the minute runs to the end of the text; with one, it stops just
    // before it.
    const auto minute =
        smallNumber(text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                            : second - first - 1),
                    59);
    if (!hour || !minute)
        return std::nullopt;
    if (second != std::string_view::npos) {
        const auto seconds = smallNumber(text.substr(second + 1), 59);
        // cron's smallest unit is the minute, so only a zero second can be kept.
        if (!seconds || *seconds != 0)
            return std::nullopt;
    }
    // Minute comes before hour, in cron's field order, and leading zeros are dropped: "07:05"
    // gives "5 7".
    return std::to_string(*minute) + ' ' + std::to_string(*hour);
}

std::optional<std::string> translateForCron(std::string_view time) {
    const std::vector<std::string> words = splitBlanks(time);
    // Keywords are tried first, compared after asciiLower; each runs at the start of its period,
    // with weekly on Monday (1) and monthly on the 1st.
    if (words.size() == 1) {
        const std::string w = asciiLower(words[0]);
        if (w == "minutely")
            return "* * * * *";
        if (w == "hourly")
            return "0 * * * *";
        if (w == "daily")
            return "0 0 * * *";
        if (w == "weekly")
            return "0 0 * * 1";
        if (w == "monthly")
            return "0 0 1 * *";
    }
    // At most three words: weekdays, the "*-*-*" date and a clock.
    if (words.empty() || words.size() > 3)
        return std::nullopt;
    std::size_t at = 0;
    std::string days = "*";
    // A leading letter marks the weekday word; "07:00" starts with a digit and leaves days as *.
    if (std::isalpha(static_cast<unsigned char>(words[0][0]))) {
        const auto field = cronWeekdays(words[0]);
        if (!field)
            return std::nullopt;
        days = *field;
        ++at;
    }
    // The every-day date is the only date accepted here; any other date leaves one word too many
    // and is refused below.
    if (at < words.size() && words[at] == "*-*-*")
        ++at;
    // Exactly one word must remain, the clock. Trace "Mon..Fri *-*-* 07:00": days "1-5", the date
    // skipped, clock "0 7", result "0 7 * * 1-5".
    if (at + 1 != words.size())
        return std::nullopt;
    const auto clock = cronClock(words[at]);
    if (!clock)
        return std::nullopt;
    return *clock + " * * " + days;
}

// The words, each quoted by quote, separated by blanks.
template <typename Quote>
std::string joinedWords(const std::vector<std::string>& words, Quote quote) {
    std::string out;
    for (const auto& word : words) {
        if (!out.empty())
            out += ' ';
        quote(out, word);
    }
    return out;
}

// High nibble first: 0x09 gives "09" and 0x1b gives "1b".
std::string twoHex(unsigned char u) {
    static constexpr char kHex[] = "0123456789abcdef";
    return {kHex[u >> 4], kHex[u & 15]};
}

// A record value on one line: backslash, CR and LF as escapes.
std::string recordValue(std::string_view value) {
    // A real line break becomes backslash n, while a backslash already in the value becomes two
    // backslashes, so recordValueRead can tell the two apart and every value fits on one record
    // line.
    std::string out;
    for (const char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// The inverse of recordValue: only the escapes for backslash, n and r are known. A lone trailing
// backslash, or any other escape, makes the whole value unreadable.
std::optional<std::string> recordValueRead(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

std::string utcText(std::time_t when) {
    // Zero-initialised before gmtime_r fills it; gmtime_r gives UTC, so the text does not depend
    // on the local time zone.
    std::tm parts{};
    ::gmtime_r(&when, &parts);
    // The fixed format yields 23 characters for a four-digit year, well within the buffer.
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return buffer;
}

// Each start and end line begins with this prefix, so lastJobOutcome can pick the job's own lines
// out of whatever the command printed in between.
std::string logPrefix(std::string_view name) {
    return "[veltrop job " + std::string(name) + "] ";
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace

// Any value other than Cron maps to "systemd".
std::string_view backendName(JobBackend backend) {
    return backend == JobBackend::Cron ? "cron" : "systemd";
}

// An exact, case-sensitive match; the inverse of backendName, used when a record is read back.
std::optional<JobBackend> parseBackend(std::string_view name) {
    if (name == "systemd")
        return JobBackend::Systemd;
    if (name == "cron")
        return JobBackend::Cron;
    return std::nullopt;
}

std::optional<std::string> jobNameProblem(std::string_view name) {
    // ASCII letters, digits, '-' and '_' only, so the name can stand unquoted in file names, unit
    // names and the crontab marker.
    const bool allowed = !name.empty() && name.size() <= kMaxJobNameLength &&
                         std::all_of(name.begin(), name.end(), [](char c) {
                             return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                    (c >= '0' && c <= '9') || c == '-' || c == '_';
                         });
    if (allowed)
        return std::nullopt;
    return "The job name '" + std::string(name) +
           "' cannot be used: a job's name is 1 to 64 letters (A-Z, a-z), digits, '-' and '_' "
           "(it names the job's files).";
}

void checkJob(const ScheduledJob& job) {
    if (const auto problem = jobNameProblem(job.name))
        throw ScheduleError(*problem);
    // A time made only of spaces counts as empty.
    if (splitBlanks(job.time).empty())
        throw ScheduleError("Give the job's time, for example daily or \"Mon *-*-* 07:00\".");
    if (hasControl(job.time))
        throw ScheduleError("The job's time must be one line without control characters.");
    // Absolute here means starting with '/'. Control characters include tabs and line breaks,
    // which would break the unit and crontab lines.
    for (const auto* path : {&job.program, &job.folder}) {
        if (path->empty() || path->front() != '/' || hasControl(*path))
            throw ScheduleError("'" + *path +
                                "' cannot be used in a job: it must be an absolute path without "
                                "control characters (line breaks, tabs).");
    }
    if (job.args.empty())
        throw ScheduleError("Give the veltrop-cli command the job runs.");
    // Only cron has these limits: ExecStart quoting can carry a line break as an escape, but a
    // crontab line cannot.
    if (job.backend == JobBackend::Cron) {
        for (const auto& arg : job.args)
            if (hasLineBreak(arg))
                throw ScheduleError("A crontab line cannot hold an argument with a line break; "
                                    "schedule the job with systemd (--backend systemd).");
        // Called only for its exception; cronLine builds the fields again.
        cronTimeFields(job.time);
    }
}

std::string cronTimeFields(std::string_view time) {
    if (auto fields = translateForCron(time))
        return *fields;
    throw ScheduleError(
        "cron cannot express the time '" + std::string(time) +
        "': a crontab line names minutes, hours, days of the month, months and weekdays, "
        "not seconds, years, steps or a missed run. Give daily, weekly, monthly, hourly, "
        "\"HH:MM\" or \"*-*-* HH:MM\", or weekdays before the time (\"Mon 07:00\", "
        "\"Mon..Fri *-*-* 07:00\", \"Sat,Sun 09:30\"), or schedule the job with systemd "
        "(--backend systemd).");
}

std::vector<std::string> jobCommand(const ScheduledJob& job) {
    std::vector<std::string> words = {job.program, "--appdir", job.folder, "--job", job.name};
    words.insert(words.end(), job.args.begin(), job.args.end());
    return words;
}

std::string execStartWords(const std::vector<std::string>& words) {
    return joinedWords(words, [](std::string& out, std::string_view word) {
        out += '"';
        for (const char c : word) {
            // Example: the word 50% is written as "50%%", a"b as "a\"b", and a tab as "\x09".
            if (c == '\\' || c == '"') {
                out += '\\';
                out += c;
            } else if (c == '%' || c == '$') {
                out += c;
                out += c;
            } else if (isControl(c)) {
                out += "\\x" + twoHex(static_cast<unsigned char>(c));
            } else {
                out += c;
            }
        }
        out += '"';
    });
}

// Unlike execStartWords, this adds no quotes and no other escapes: /srv/50% becomes /srv/50%%.
std::string unitPathValue(std::string_view path) {
    std::string out;
    for (const char c : path) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

std::string shellWords(const std::vector<std::string>& words) {
    return joinedWords(words, [](std::string& out, std::string_view word) {
        out += '\'';
        for (const char c : word) {
            // A single quote cannot stand inside single quotes, so it closes the quote, adds an
            // escaped quote and reopens it: it's becomes 'it'\''s'.
            if (c == '\'')
                out += "'\\''";
            else
                out += c;
        }
        out += '\'';
    });
}

std::string serviceUnitName(std::string_view jobName) {
    return std::string(kUnitPrefix) + std::string(jobName) + ".service";
}

std::string timerUnitName(std::string_view jobName) {
    return std::string(kUnitPrefix) + std::string(jobName) + ".timer";
}

std::string serviceUnitText(const ScheduledJob& job) {
    // The log path is escaped once and used for both output streams, which append, so every run
    // adds to the one log.
    const std::string log = unitPathValue(jobLogPath(job.folder, job.name));
    return "# The scheduled job " + job.name +
           " of veltrop-cli (veltrop-cli schedule list, schedule remove " + job.name +
           ").\n"
           "[Unit]\n"
           "Description=Veltrop job " +
           job.name + " on " + unitPathValue(job.folder) +
           "\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "WorkingDirectory=" +
           unitPathValue(job.folder) + "\nExecStart=" + execStartWords(jobCommand(job)) +
           "\n"
           "StandardInput=null\n"
           "StandardOutput=append:" +
           log + "\nStandardError=append:" + log + "\n";
}

// job.time goes in as given, so systemd itself judges the calendar expression; checkJob only keeps
// it to one line. Persistent=true makes the timer catch up a run missed while the machine was off.
std::string timerUnitText(const ScheduledJob& job) {
    return "# The times of the scheduled job " + job.name +
           " of veltrop-cli; a run missed while the computer was off happens at the next "
           "start.\n"
           "[Unit]\n"
           "Description=Veltrop job " +
           job.name +
           "\n"
           "\n"
           "[Timer]\n"
           "OnCalendar=" +
           job.time +
           "\n"
           "Persistent=true\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

// crontabWithoutJob looks for this text at the very end of a line, after a space.
std::string cronMarker(std::string_view jobName) {
    return "# veltrop job " + std::string(jobName);
}

std::string cronLine(const ScheduledJob& job) {
    // exec replaces the shell, so cron sees the program's own exit status. Input comes from
    // /dev/null, and both output streams append to the job's log.
    const std::string command = "cd " + shellWords({job.folder}) + " && exec " +
                                shellWords(jobCommand(job)) + " </dev/null >>" +
                                shellWords({jobLogPath(job.folder, job.name)}) + " 2>&1";
    // cron ends the command at a '%' and makes the rest its input, unless the '%' follows a
    // backslash (which cron then drops). A backslash of the command itself before a '%'
    // stands inside single quotes: an empty pair of quotes keeps it from escaping the '%'.
    std::string escapedCommand;
    // Example: '50%' becomes '50\%'. A quoted a\% becomes 'a\''\%', which cron turns into 'a\''%'
    // and the shell reads as a\%.
    for (const char c : command) {
        if (c == '%') {
            if (!escapedCommand.empty() && escapedCommand.back() == '\\')
                escapedCommand += "''";
            escapedCommand += '\\';
        }
        escapedCommand += c;
    }
    // cronTimeFields throws for a time cron cannot express, so no line is built for it. The marker
    // goes last, where crontabWithoutJob looks for it.
    return cronTimeFields(job.time) + ' ' + escapedCommand + ' ' + cronMarker(job.name);
}

std::string crontabWithJob(const std::string& crontab, const ScheduledJob& job) {
    std::string out = crontab;
    // Without this, an unterminated last line would run into the new one.
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    return out + cronLine(job) + '\n';
}

std::string crontabWithoutJob(const std::string& crontab, std::string_view jobName, bool* removed) {
    // The leading space matches the blank that cronLine puts before the marker.
    const std::string marker = " " + cronMarker(jobName);
    std::string out;
    bool any = false;
    std::size_t start = 0;
    while (start < crontab.size()) {
        std::size_t end = crontab.find('\n', start);
        // end points just past the line's '\n', or at the text's end, so kept lines are copied
        // with their own line end.
        end = end == std::string::npos ? crontab.size() : end + 1;
        const std::string_view line(crontab.data() + start, end - start);
        std::string_view content = line;
        // CR and LF are stripped only for the comparison, so a CRLF line still matches.
        while (!content.empty() && (content.back() == '\n' || content.back() == '\r'))
            content.remove_suffix(1);
        // A matching line is dropped whole, line end included, and several matching lines are all
        // dropped; every other line is kept byte for byte.
        if (endsWith(content, marker))
            any = true;
        else
            out += line;
        start = end;
    }
    // removed is optional; when given, it reports whether any line matched.
    if (removed != nullptr)
        *removed = any;
    return out;
}

bool crontabHasJob(const std::string& crontab, std::string_view jobName) {
    // Runs the full removal and keeps only the flag.
    bool removed = false;
    crontabWithoutJob(crontab, jobName, &removed);
    return removed;
}

std::string jobsDir(const std::string& folder) {
    return folder + "/jobs";
}

std::string jobFilePath(const std::string& folder, std::string_view name) {
    return jobsDir(folder) + "/" + std::string(name) + ".job";
}

std::string jobLogPath(const std::string& folder, std::string_view name) {
    return jobsDir(folder) + "/" + std::string(name) + ".log";
}

std::string jobFileText(const ScheduledJob& job) {
    std::string text = "# A scheduled job of veltrop-cli (veltrop-cli schedule list).\n";
    // One key=value line per field, each value escaped by recordValue so that line breaks in
    // arguments cannot split the record.
    const auto line = [&text](std::string_view key, std::string_view value) {
        text += std::string(key) + '=' + recordValue(value) + '\n';
    };
    line("name", job.name);
    line("backend", backendName(job.backend));
    line("time", job.time);
    line("program", job.program);
    line("folder", job.folder);
    // Arguments repeat the arg key, one line each, in order; parseJobFile reads them back into
    // args in the same order.
    for (const auto& arg : job.args)
        line("arg", arg);
    return text;
}

ScheduledJob parseJobFile(const std::string& text, const std::string& path) {
    ScheduledJob job;
    bool haveBackend = false;
    const auto bad = [&path](const std::string& why) {
        return ScheduleError(path + " is not a job record: " + why);
    };
    // Blank lines and lines starting with '#' are skipped. The value is everything after the first
    // '=', so a value may itself hold '='.
    forEachLine(text, [&](std::string_view line) {
        if (line.empty() || line.front() == '#')
            return;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            throw bad("a line without '='");
        const std::string_view key = line.substr(0, eq);
        const auto value = recordValueRead(line.substr(eq + 1));
        if (!value)
            throw bad("a value with an unknown escape");
        // Unknown keys are ignored. A key given twice keeps its last value, except arg, whose
        // lines add up.
        if (key == "name") {
            job.name = *value;
        } else if (key == "backend") {
            const auto backend = parseBackend(*value);
            if (!backend)
                throw bad("the backend '" + *value + "'");
            job.backend = *backend;
            haveBackend = true;
        } else if (key == "time") {
            job.time = *value;
        } else if (key == "program") {
            job.program = *value;
        } else if (key == "folder") {
            job.folder = *value;
        } else if (key == "arg") {
            job.args.push_back(*value);
        }
    });
    // Each field must have appeared with a non-empty value. backend is tracked apart, since its
    // default would otherwise hide a missing line.
    if (job.name.empty() || !haveBackend || job.time.empty() || job.program.empty() ||
        job.folder.empty() || job.args.empty())
        throw bad("the name, backend, time, program, folder or command is missing");
    return job;
}

void saveJobRecord(const ScheduledJob& job) {
    ensureDir(jobsDir(job.folder));
    writeFileAtomic(jobFilePath(job.folder, job.name), jobFileText(job));
}

std::vector<ScheduledJob> loadJobRecords(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A missing or unreadable jobs folder gives an empty list rather than an error, because the
    // error code ends the loop.
    for (std::filesystem::directory_iterator it(jobsDir(folder), error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& p = it->path();
        // Only .job files whose stem is an allowed job name are taken; the logs and any other
        // files are skipped.
        if (p.extension() == ".job" && !jobNameProblem(p.stem().string()))
            names.push_back(p.stem().string());
    }
    // Sorted by name so listings come in a fixed order. Each record is then loaded by name, and an
    // unreadable one throws.
    std::sort(names.begin(), names.end());
    std::vector<ScheduledJob> jobs;
    jobs.reserve(names.size());
    for (const auto& name : names)
        jobs.push_back(loadJobRecord(folder, name));
    return jobs;
}

ScheduledJob loadJobRecord(const std::string& folder, std::string_view name) {
    // Checked before the path is built, so the name cannot reach outside the jobs folder.
    if (const auto problem = jobNameProblem(name))
        throw ScheduleError(*problem);
    const std::string path = jobFilePath(folder, name);
    const auto text = readFileIfExists(path);
    if (!text)
        throw ScheduleError("There is no job named " + std::string(name) + " in " + folder +
                            " (veltrop-cli schedule list shows its jobs).");
    ScheduledJob job = parseJobFile(*text, path);
    // A record stored under another file name than its own job name is refused.
    if (job.name != name)
        throw ScheduleError(path + " holds the job " + job.name + ", not " + std::string(name));
    return job;
}

std::string jobStartLine(std::string_view name, std::time_t when) {
    return logPrefix(name) + "started " + utcText(when);
}

std::string jobEndLine(std::string_view name, std::time_t when, int exitCode) {
    return logPrefix(name) + "ended " + utcText(when) + ", exit code " + std::to_string(exitCode);
}

void appendJobLogLine(const std::string& folder, std::string_view name, std::string_view line) {
    ensureDir(jobsDir(folder));
    const std::string path = jobLogPath(folder, name);
    // O_APPEND puts each write at the end even while the command's output also appends to the log;
    // O_CLOEXEC keeps the descriptor from passing to child processes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw IoError(path, errno);
    // The line and its line end go in one buffer, so they are written together.
    const bool written = writeAll(fd, std::string(line) + '\n');
    // errno is saved before close, which could change it.
    const int error = errno;
    ::close(fd);
    if (!written)
        throw IoError(path, error);
}

JobOutcome lastJobOutcome(const std::string& logText, std::string_view name) {
    const std::string prefix = logPrefix(name);
    const std::string_view started = "started ";
    const std::string_view ended = "ended ";
    const std::string_view code = ", exit code ";
    JobOutcome outcome;
    // Each matching line replaces what came before, so the result is that of the last start or end
    // line. Lines of other jobs, and the command's own output, are skipped.
    forEachLine(logText, [&](std::string_view line) {
        if (line.substr(0, prefix.size()) != prefix)
            return;
        line.remove_prefix(prefix.size());
        if (line.substr(0, started.size()) == started) {
            // A start line resets the outcome, clearing any earlier end time and exit code.
            outcome = {
                JobOutcome::State::Unfinished, std::string(line.substr(started.size())), {}, 0};
        } else if (line.substr(0, ended.size()) == ended) {
            // rfind takes the last ", exit code ", so the time text in between is kept whole.
            const std::size_t at = line.rfind(code);
            if (at == std::string_view::npos)
                return;
            int value = 0;
            bool negative = false;
            bool digits = false;
            // One leading '-' is allowed. The digits must run to the line's end, and a seventh
            // digit ends the scan like a bad character, which keeps value within int.
            for (std::size_t i = at + code.size(); i < line.size(); ++i) {
                if (line[i] == '-' && i == at + code.size()) {
                    negative = true;
                } else if (line[i] >= '0' && line[i] <= '9' && value < 100000) {
                    value = value * 10 + (line[i] - '0');
                    digits = true;
                } else {
                    digits = false;
                    break;
                }
            }
            // No digits, or anything after them, leaves the outcome as it was: "exit code -" and
            // "exit code 3x" are both ignored.
            if (!digits)
                return;
            // started keeps the time of the last start line, if there was one.
            outcome.state = JobOutcome::State::Ended;
            outcome.ended = std::string(line.substr(ended.size(), at - ended.size()));
            outcome.exitCode = negative ? -value : value;
        }
    });
    return outcome;
}

std::string describeOutcome(const JobOutcome& outcome) {
    switch (outcome.state) {
    case JobOutcome::State::NeverRun:
        return "never";
    case JobOutcome::State::Unfinished:
        return "started " + outcome.started + ", not ended (still running, or stopped)";
    case JobOutcome::State::Ended:
        break;
    }
    // Only a zero exit code counts as worked: exit code 2 gives "..., exit code 2 (failed)".
    return outcome.ended + ", exit code " + std::to_string(outcome.exitCode) +
           (outcome.exitCode == 0 ? " (worked)" : " (failed)");
}

} // namespace veltrop

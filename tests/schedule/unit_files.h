// Reading back what the scheduler reads: a unit file's settings, its ExecStart= line split
// as systemd splits it, and a crontab line's command as cron hands it to the shell. Written
// here from the schedulers' own rules, apart from the program's quoting, so each checks the
// other.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace veltrop::test {

// The value of the first "key=" line of a unit file, or nothing.
std::optional<std::string> unitValue(const std::string& unitText, const std::string& key);
// A value with systemd's specifiers resolved: "%%" is '%'; any other specifier fails.
std::optional<std::string> withoutSpecifiers(const std::string& value);
// An ExecStart= value as the argument vector systemd runs: words split on blanks, double
// or single quotes around a whole word, C escapes, then "%%" as '%' and "$$" as '$'.
// Nothing where systemd would substitute a variable or a specifier, or the quotes do not
// close.
std::optional<std::vector<std::string>> execStartArgv(const std::string& value);
// The command of a crontab line as cron gives it to /bin/sh: the five time fields dropped,
// "\%" made '%'; nothing when an unescaped '%' would cut it short.
std::optional<std::string> cronCommand(const std::string& line);

// Runs argv in folder with standard input from /dev/null and both outputs appended to log,
// as a oneshot service with the unit's settings does; returns the exit code.
int runAsService(const std::vector<std::string>& argv, const std::string& folder,
                 const std::string& log);
// Runs command with /bin/sh -c, as cron does; returns the exit code.
int runAsCron(const std::string& command);

// Writes an executable shell script.
void writeScript(const std::string& path, const std::string& body);

} // namespace veltrop::test

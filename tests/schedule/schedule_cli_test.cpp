// veltrop-cli schedule with fake systemctl and crontab commands on PATH, which record their
// calls; the units go to a temporary XDG_CONFIG_HOME and nothing reaches the user's own
// scheduler.
#include "core/base/text.h"
#include "core/schedule/job.h"

#include "tests/schedule/unit_files.h"
#include "tests/support/private_keyring.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <unistd.h>

namespace veltrop {
namespace {

using test::CliResult;
using test::TempDir;

// Resolves symlinks and relative parts so two spellings of one file compare equal. If realpath
// fails, the path comes back as given.
std::string realPath(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? buffer : path;
}

// The last line of a text, without its line end.
std::string lastLine(const std::string& text) {
    // Drops one trailing newline first, so a text ending in '\n' gives its last real line, not an
    // empty string.
    const std::string body = text.substr(0, text.size() - (text.ends_with('\n') ? 1 : 0));
    const auto end = body.rfind('\n');
    return end == std::string::npos ? body : body.substr(end + 1);
}

// Each test gets fake systemctl and crontab scripts in state_/bin, which cliIn puts ahead of the
// real PATH. Both scripts append their arguments, one call per line, to a .calls file that the
// tests compare with the calls they expect.
class ScheduleCli : public ::testing::Test {
protected:
    void SetUp() override {
        test::makeDirs(state_.file("bin"));
        test::makeDirs(config_.path());
        test::makeDirs(runtime_.path());
        // The fake systemctl answers a NextElapseUSecRealtime query with a fixed time, which list
        // shows as the next run. It fails 'enable' while the refuse-enable file exists, printing
        // the message the CLI must pass on.
        test::writeScript(state_.file("bin/systemctl"),
                          "printf '%s\\n' \"$*\" >> '" + state_.file("systemctl.calls") +
                              "'\n"
                              "case \"$*\" in\n"
                              "*NextElapseUSecRealtime*) echo 'Mon 2026-12-21 07:00:00 UTC' ;;\n"
                              "*'enable '*) if [ -e '" +
                              state_.file("refuse-enable") +
                              "' ]; then echo 'Failed to enable unit: no such unit' >&2; exit 1; "
                              "fi ;;\n"
                              "esac\n");
        // The fake crontab keeps the table in one file. '-l' prints it, or fails as for a user
        // with no crontab; '-' replaces it from standard input; any other use exits 2.
        test::writeScript(state_.file("bin/crontab"),
                          "printf '%s\\n' \"$*\" >> '" + state_.file("crontab.calls") +
                              "'\n"
                              "case \"$1\" in\n"
                              "-l) if [ -f '" +
                              crontabFile() + "' ]; then cat '" + crontabFile() +
                              "'; else echo 'no crontab for tester' >&2; exit 1; fi ;;\n"
                              "-) cat > '" +
                              crontabFile() +
                              "' ;;\n"
                              "*) exit 2 ;;\n"
                              "esac\n");
    }

    // The user's service manager runs: $XDG_RUNTIME_DIR/systemd is there.
    void userSystemdRuns() { test::makeDirs(runtime_.file("systemd")); }

    CliResult cli(const std::vector<std::string>& args, int stdinFd = -1) {
        return cliIn(app_.path(), args, stdinFd);
    }
    // Runs the real CLI with '--appdir folder' put in front, config_ as the config home, and PATH,
    // XDG_RUNTIME_DIR and HOME redirected to the temporary folders. If PATH is unset,
    // /usr/bin:/bin follows the fake folder so sh and the usual tools are still found.
    CliResult cliIn(const std::string& folder, std::vector<std::string> args, int stdinFd = -1) {
        args.insert(args.begin(), {"--appdir", folder});
        const char* path = std::getenv("PATH");
        return test::runCli(args, config_.path(), {}, stdinFd,
                            {{"PATH", state_.file("bin") + ":" + (path ? path : "/usr/bin:/bin")},
                             {"XDG_RUNTIME_DIR", runtime_.path()},
                             {"HOME", state_.path()}});
    }

    std::string unitDir() const { return config_.path() + "/systemd/user"; }
    std::string unitFile(const std::string& unit) const { return unitDir() + "/" + unit; }
    std::string crontabFile() const { return state_.file("crontab"); }
    // Returns an empty string when the program was never called, because only a call creates the
    // calls file.
    std::string calls(const std::string& program) const {
        const std::string file = state_.file(program + ".calls");
        return test::exists(file) ? test::readBytes(file) : std::string();
    }
    std::string log(const std::string& name) const {
        return test::readBytes(jobLogPath(app_.path(), name));
    }

    // state_ holds the fake programs, their call files, the crontab file, and the HOME the CLI
    // sees. config_ and runtime_ act as XDG_CONFIG_HOME and XDG_RUNTIME_DIR.
    TempDir state_;
    TempDir config_;
    TempDir runtime_;
    // A folder whose name a shell, systemd and cron would each take apart unquoted.
    TempDir app_{"veltrop app %h $HOME ;'\" "};
};

// Arguments of `settings show`, which names an unknown one back exactly as it came.
const std::vector<std::string> kAwkwardArgs = {"two words",    "it's \"quoted\"",
                                               "50%n %%",      "$HOME ${USER} $$",
                                               "a;b && c | d", "back\\slash \\% \\"};

// With user systemd running, add chooses systemd, writes both units, reloads, enables the timer
// with --now, and never calls crontab. ExecStart names the CLI binary itself, compared after
// realPath, followed by --appdir and the folder. The command is then run as systemd would run it:
// in WorkingDirectory, with output appended to the path after the seven-character 'append:'
// prefix. The log must show the site URL and an Ended outcome with exit code 0.
TEST_F(ScheduleCli, SystemdJobRunsFromItsExecStartLineInTheFolder) {
    userSystemdRuns();
    ASSERT_EQ(cli({"site", "set", "url=www.scheduled.test"}).exitCode, 0);
    const auto added =
        cli({"schedule", "add", "nightly", "--time", "Mon *-*-* 07:00", "--", "site", "show"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(calls("systemctl"),
              "--user daemon-reload\n--user enable --now veltrop-nightly.timer\n");
    EXPECT_EQ(calls("crontab"), "");

    const std::string service = test::readBytes(unitFile("veltrop-nightly.service"));
    const std::string timer = test::readBytes(unitFile("veltrop-nightly.timer"));
    EXPECT_EQ(test::unitValue(timer, "OnCalendar"), "Mon *-*-* 07:00");
    EXPECT_EQ(test::unitValue(timer, "Persistent"), "true");
    const auto argv = test::execStartArgv(*test::unitValue(service, "ExecStart"));
    ASSERT_TRUE(argv);
    ASSERT_GE(argv->size(), 5u);
    EXPECT_EQ(realPath((*argv)[0]), realPath(VELTROP_CLI_PATH));
    EXPECT_EQ((*argv)[1], "--appdir");
    EXPECT_EQ((*argv)[2], app_.path());

    const auto folder = test::withoutSpecifiers(*test::unitValue(service, "WorkingDirectory"));
    const auto output = test::withoutSpecifiers(*test::unitValue(service, "StandardOutput"));
    ASSERT_TRUE(folder && output);
    ASSERT_EQ(output->rfind("append:", 0), 0u);
    EXPECT_EQ(test::runAsService(*argv, *folder, output->substr(7)), 0);
    const std::string text = log("nightly");
    EXPECT_NE(text.find("URL=www.scheduled.test"), std::string::npos) << text;
    const JobOutcome outcome = lastJobOutcome(text, "nightly");
    EXPECT_EQ(outcome.state, JobOutcome::State::Ended) << text;
    EXPECT_EQ(outcome.exitCode, 0);
}

// For each awkward argument, one systemd job and one cron job are added, named by backend and
// index (systemd0, cron0 and so on), and each is run as its scheduler would run it. 'settings
// show' with an unknown name exits 1 and quotes the name back, so finding it unchanged in the log
// proves the word came through the unit or crontab quoting.
TEST_F(ScheduleCli, ArgumentsReachTheProgramUnchangedThroughSystemdAndCron) {
    userSystemdRuns();
    int n = 0;
    for (const auto& arg : kAwkwardArgs) {
        for (const char* backend : {"systemd", "cron"}) {
            const std::string name = std::string(backend) + std::to_string(n);
            const auto added = cli({"schedule", "add", name, "--backend", backend, "--time",
                                    "*-*-* 07:00", "--", "settings", "show", arg});
            ASSERT_EQ(added.exitCode, 0) << added.err;
            int code = -1;
            if (std::string(backend) == "systemd") {
                const std::string service =
                    test::readBytes(unitFile("veltrop-" + name + ".service"));
                const auto argv = test::execStartArgv(*test::unitValue(service, "ExecStart"));
                ASSERT_TRUE(argv) << service;
                code = test::runAsService(*argv, app_.path(), jobLogPath(app_.path(), name));
            } else {
                const std::string crontab = test::readBytes(crontabFile());
                // The job just added is the crontab's last line, because adding appends.
                const auto command = test::cronCommand(lastLine(crontab));
                ASSERT_TRUE(command) << crontab;
                code = test::runAsCron(*command);
            }
            EXPECT_EQ(code, 1) << arg;
            const std::string text = log(name);
            EXPECT_NE(text.find("Unknown setting '" + arg + "'\n"), std::string::npos)
                << backend << ": " << text;
            EXPECT_EQ(lastJobOutcome(text, name).exitCode, 1) << text;
        }
        ++n;
    }
}

// Without $XDG_RUNTIME_DIR/systemd, cron is the default. The CLI lists the table once and writes
// it once, keeps the other lines byte for byte, and appends one line. 'Mon..Fri 06:15' becomes '15
// 6 * * 1-5', and the line ends with the job's marker.
TEST_F(ScheduleCli, CrontabLineIsAddedAndRemovedLeavingTheRestAlone) {
    const std::string others = "MAILTO=ann@site.test\n"
                               "# keep this   \n"
                               "5 4 * * * /usr/bin/backup 50\\% \r\n"
                               "0 1 * * * /bin/x # veltrop job nightly2\n"
                               "@reboot /bin/y";
    test::writeBytes(crontabFile(), others);
    const auto added =
        cli({"schedule", "add", "nightly", "--time", "Mon..Fri 06:15", "--", "errorlog", "clear"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(calls("systemctl"), "") << "no user systemd runs: cron is the default";
    EXPECT_EQ(calls("crontab"), "-l\n-\n");
    const std::string crontab = test::readBytes(crontabFile());
    ASSERT_EQ(crontab.substr(0, others.size() + 1), others + "\n");
    // others has no final newline, so adding puts one there before the job line.
    const std::string line = crontab.substr(others.size() + 1);
    EXPECT_EQ(line.substr(0, 13), "15 6 * * 1-5 ");
    EXPECT_TRUE(line.ends_with(" # veltrop job nightly\n")) << line;
    // The job adds exactly one line, so nothing follows its newline.
    EXPECT_EQ(line, lastLine(crontab) + "\n") << "one line";

    // Run as cron would: errorlog clear makes the error log in the job's folder.
    const auto command = test::cronCommand(lastLine(crontab));
    ASSERT_TRUE(command);
    EXPECT_EQ(test::runAsCron(*command), 0);
    EXPECT_TRUE(test::exists(app_.file("error.log")));
    EXPECT_EQ(lastJobOutcome(log("nightly"), "nightly").state, JobOutcome::State::Ended);

    // Removing leaves others plus the added newline and deletes the job record, but keeps the log.
    const auto removed = cli({"schedule", "remove", "nightly"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(test::readBytes(crontabFile()), others + "\n");
    EXPECT_FALSE(test::exists(jobFilePath(app_.path(), "nightly")));
    EXPECT_TRUE(test::exists(jobLogPath(app_.path(), "nightly"))) << "the log stays";
}

// Two programs adding cron jobs at the same moment, from two folders: each reads the
// crontab, adds its line and writes it back. The crontab's listing reads the file, then
// waits (up to 2 s) until both programs have asked for it before it answers, so that
// unguarded both read it before either writes; both lines must stay.
TEST_F(ScheduleCli, JobsAddedAtTheSameMomentBothKeepTheirLine) {
    test::writeBytes(crontabFile(), "# mine\n");
    const std::string listed = state_.file("listed");
    test::makeDirs(listed);
    // This crontab's -l reads the file, marks its own call with a file named by its shell's
    // process id, then polls every 0.1 s, at most 20 times, until two marks exist. Only then does
    // it print what it read earlier.
    test::writeScript(state_.file("bin/crontab"),
                      "case \"$1\" in\n"
                      "-l) text=$(cat '" +
                          crontabFile() + "'); touch '" + listed +
                          "/'$$; n=0\n"
                          "    while [ $(ls '" +
                          listed +
                          "' | wc -l) -lt 2 ] && [ $n -lt 20 ]; do sleep 0.1; n=$((n+1)); "
                          "done\n"
                          "    printf '%s\\n' \"$text\" ;;\n"
                          "-) cat > '" +
                          crontabFile() +
                          "' ;;\n"
                          "*) exit 2 ;;\n"
                          "esac\n");
    TempDir second;
    // One add runs on another thread while the other, from a second folder, runs on this one, so
    // their two list calls overlap.
    auto first = std::async(std::launch::async, [&] {
        return cli({"schedule", "add", "one", "--time", "hourly", "--", "errorlog", "show"});
    });
    const auto other = cliIn(
        second.path(), {"schedule", "add", "two", "--time", "hourly", "--", "errorlog", "show"});
    const auto one = first.get();
    ASSERT_EQ(one.exitCode, 0) << one.err;
    ASSERT_EQ(other.exitCode, 0) << other.err;
    // Whole lines: two writes over each other could leave both names in a torn file.
    const std::vector<std::string> lines = splitLines(test::readBytes(crontabFile()));
    // The comment line plus one hourly line per job makes 3 lines.
    ASSERT_EQ(lines.size(), 3u) << test::readBytes(crontabFile());
    EXPECT_EQ(lines[0], "# mine");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.starts_with("0 * * * * ") &&
                                       (line.ends_with(" # veltrop job one") ||
                                        line.ends_with(" # veltrop job two"));
                            }),
              2)
        << test::readBytes(crontabFile());
    // The two job lines differ, so neither was written twice in place of the other.
    EXPECT_NE(lines[1], lines[2]);
}

// A failing 'crontab -l', as for a user with no crontab, counts as an empty table. The result is
// the single job line with its one newline.
TEST_F(ScheduleCli, NoCrontabYetIsAnEmptyOne) {
    const auto added =
        cli({"schedule", "add", "hourly-check", "--time", "hourly", "--", "errorlog", "show"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    const std::string crontab = test::readBytes(crontabFile());
    EXPECT_EQ(crontab.substr(0, 10), "0 * * * * ");
    EXPECT_EQ(std::count(crontab.begin(), crontab.end(), '\n'), 1);
}

// Two jobs in one folder, one per backend. list shows them by name (bycron before weekly) with
// backend and time. It asks systemctl for a systemd job's next run but says 'cron decides' for
// cron, and shows 'never' before any run.
TEST_F(ScheduleCli, ListRunAndRemoveRoundTrip) {
    userSystemdRuns();
    test::writeBytes(crontabFile(), "# mine\n");
    ASSERT_EQ(cli({"schedule", "add", "weekly", "--time", "Mon *-*-* 07:00", "--", "settings",
                   "show", "no-such-setting"})
                  .exitCode,
              0);
    ASSERT_EQ(cli({"schedule", "add", "bycron", "--backend", "cron", "--time", "daily", "--",
                   "errorlog", "clear"})
                  .exitCode,
              0);

    auto listed = cli({"schedule", "list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("bycron\n  backend: cron\n  time: daily\n"), std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("  next run: cron decides\n  last run: never\n"), std::string::npos);
    EXPECT_NE(listed.out.find("weekly\n  backend: systemd\n  time: Mon *-*-* 07:00\n"),
              std::string::npos);
    EXPECT_NE(listed.out.find("  next run: Mon 2026-12-21 07:00:00 UTC\n"), std::string::npos);
    EXPECT_LT(listed.out.find("bycron"), listed.out.find("weekly"));

    // Run now: the job's own exit code, and its outcome in the list.
    const auto ran = cli({"schedule", "run", "weekly"});
    EXPECT_EQ(ran.exitCode, 1) << ran.err;
    EXPECT_NE(log("weekly").find("Unknown setting 'no-such-setting'"), std::string::npos);
    EXPECT_EQ(cli({"schedule", "run", "bycron"}).exitCode, 0);
    listed = cli({"schedule", "list"});
    EXPECT_NE(listed.out.find(", exit code 1 (failed)\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(", exit code 0 (worked)\n"), std::string::npos) << listed.out;

    // Removing a systemd job disables and stops its timer, then reloads, and deletes both unit
    // files. The cron job stays listed.
    const auto removed = cli({"schedule", "remove", "weekly"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_NE(calls("systemctl")
                  .find("--user disable --now veltrop-weekly.timer\n--user "
                        "daemon-reload\n"),
              std::string::npos)
        << calls("systemctl");
    EXPECT_FALSE(test::exists(unitFile("veltrop-weekly.service")));
    EXPECT_FALSE(test::exists(unitFile("veltrop-weekly.timer")));
    listed = cli({"schedule", "list"});
    EXPECT_EQ(listed.out.find("weekly"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("bycron"), std::string::npos);

    // The last removal returns the crontab to its original bytes, and list then reports no jobs.
    ASSERT_EQ(cli({"schedule", "remove", "bycron"}).exitCode, 0);
    EXPECT_EQ(test::readBytes(crontabFile()), "# mine\n");
    listed = cli({"schedule", "list"});
    EXPECT_NE(listed.out.find("No jobs in "), std::string::npos) << listed.out;

    // Removing again fails with exit code 1 and names the job.
    const auto again = cli({"schedule", "remove", "bycron"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("There is no job named bycron"), std::string::npos) << again.err;
}

// Each refused add exits 1 with its reason. After all of them, systemctl and crontab were never
// called, no unit folder exists and no record was written, so every check runs before anything is
// changed.
TEST_F(ScheduleCli, RefusedJobsLeaveNothingBehind) {
    userSystemdRuns();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"bad name", "--time", "daily", "--", "start"}, "'bad name' cannot be used"},
        {{"../up", "--time", "daily", "--", "start"}, "'../up' cannot be used"},
        {{"cronjob", "--backend", "cron", "--time", "*-*-01 07:00", "--", "start"},
         "cron cannot express the time '*-*-01 07:00'"},
        {{"cronjob", "--backend", "cron", "--time", "*:0/15", "--", "start"},
         "cron cannot express the time '*:0/15'"},
        {{"twolines", "--time", "daily\n[Service]", "--", "start"}, "one line"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"schedule", "add"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = cli(args);
        EXPECT_EQ(r.exitCode, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(calls("systemctl"), "");
    EXPECT_EQ(calls("crontab"), "");
    EXPECT_FALSE(test::exists(unitDir()));
    EXPECT_TRUE(loadJobRecords(app_.path()).empty());
}

// A second add with the same name in the same folder is refused because the record exists. From
// another folder there is no record, but veltrop-nightly.service already sits in the shared
// per-user unit folder. That add is refused as 'already scheduled', the existing unit stays byte
// for byte, and the other folder gets no record.
TEST_F(ScheduleCli, ANameAlreadyTakenIsRefused) {
    userSystemdRuns();
    ASSERT_EQ(cli({"schedule", "add", "nightly", "--time", "daily", "--", "start"}).exitCode, 0);
    const std::string service = test::readBytes(unitFile("veltrop-nightly.service"));
    auto again = cli({"schedule", "add", "nightly", "--time", "weekly", "--", "start"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("already has a job named nightly"), std::string::npos) << again.err;

    // Another folder's job holds the unit name.
    TempDir otherFolder;
    again = cliIn(otherFolder.path(),
                  {"schedule", "add", "nightly", "--time", "weekly", "--", "start"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("already scheduled"), std::string::npos) << again.err;
    EXPECT_EQ(test::readBytes(unitFile("veltrop-nightly.service")), service);
    EXPECT_TRUE(loadJobRecords(otherFolder.path()).empty());
}

// When enable fails, add passes on systemctl's message with its exit code, deletes both unit files
// and the job record, and calls daemon-reload as its last systemctl call.
TEST_F(ScheduleCli, ATimerSystemctlWillNotEnableIsTakenBackOut) {
    userSystemdRuns();
    test::writeBytes(state_.file("refuse-enable"), "");
    const auto r = cli({"schedule", "add", "nightly", "--time", "daily", "--", "start"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("systemctl --user enable --now veltrop-nightly.timer failed (exit code "
                         "1): Failed to enable unit: no such unit"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(test::exists(unitFile("veltrop-nightly.service")));
    EXPECT_FALSE(test::exists(unitFile("veltrop-nightly.timer")));
    EXPECT_FALSE(test::exists(jobFilePath(app_.path(), "nightly")));
    // The units went away from systemd's view too.
    const std::string made = calls("systemctl");
    EXPECT_TRUE(made.ends_with("\n--user daemon-reload\n")) << made;
}

TEST_F(ScheduleCli, AFailedRunGoesToTheErrorLog) {
    userSystemdRuns();
    // The error log starts with a header ending in CRLF. The failed run must write a line naming
    // the job and its exit code into it.
    test::writeBytes(app_.file("error.log"), "Veltrop Error Log...\r\n");
    ASSERT_EQ(cli({"schedule", "add", "broken", "--time", "daily", "--", "settings", "show",
                   "nothing-like-it"})
                  .exitCode,
              0);
    EXPECT_EQ(cli({"schedule", "run", "broken"}).exitCode, 1);
    const std::string errors = test::readBytes(app_.file("error.log"));
    EXPECT_NE(errors.find("Scheduled job broken failed with exit code 1"), std::string::npos)
        << errors;
}

TEST_F(ScheduleCli, ARunNeverReadsTheInputOfWhoStartedIt) {
    // settings password reads its line from standard input when that is no terminal. A run
    // started by hand gets no input, as under the scheduler: the line waiting on the
    // caller's input is not taken for the password, and the job ends at once saying so.
    test::PrivateKeyring keyring;
    // Skips when the test keyring cannot be set up; missing holds the reason.
    if (!keyring.missing.empty())
        GTEST_SKIP() << keyring.missing;
    userSystemdRuns();
    const std::string settings = app_.file("settings.ini");
    ASSERT_EQ(cli({"--settings", settings, "settings", "set", "SMTPServer=mail.site.test",
                   "SMTPUser=ann"})
                  .exitCode,
              0);
    ASSERT_EQ(cli({"--settings", settings, "schedule", "add", "password", "--time", "daily", "--",
                   "settings", "password"})
                  .exitCode,
              0);
    // A pipe already holding a line becomes the CLI's standard input, which the run must leave
    // unread.
    const int input = test::pipeHolding("Typed-Secret\n");
    const auto r = cli({"schedule", "run", "password"}, input);
    ::close(input);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string text = log("password");
    EXPECT_NE(text.find("No password was given.\n"), std::string::npos) << text;
    EXPECT_EQ(lastJobOutcome(text, "password").exitCode, 1) << text;
    // Nothing was stored for this server and user, so the waiting line never became the password.
    EXPECT_EQ(keyring.password("mail.site.test", "ann"), std::nullopt);
}

} // namespace
} // namespace veltrop

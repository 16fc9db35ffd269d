/*
 * Tests the job library at the unit level: name and job checks, translating systemd calendar times
 * into cron fields, quoting for ExecStart and cron lines, the service and timer unit texts,
 * crontab editing, job record files, and reading a job's last outcome from its log. Most tests
 * start from sampleJob and change or spoil one field, so each failure points at one rule. Quoting
 * is checked by round trips: test helpers that act like systemd, or a real shell, split the
 * generated text again, and the words must match. The SystemdVerify fixture passes generated units
 * to systemd-analyze when it is installed and skips otherwise.
 */
#include "core/schedule/job.h"

#include "tests/schedule/unit_files.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace veltrop {
namespace {

using test::TempDir;

// Builds a job that checkJob accepts for either backend but that still carries awkward text: a
// folder with a space and a '%h' specifier, and a last argument with quotes, a percent sign, a
// dollar variable and a semicolon. Its time 'Mon *-*-* 07:00' is one cron can express, giving '0 7
// * * 1', which the cron tests below depend on.
ScheduledJob sampleJob(JobBackend backend = JobBackend::Systemd) {
    ScheduledJob job;
    job.name = "nightly";
    job.backend = backend;
    job.time = "Mon *-*-* 07:00";
    job.program = "/opt/veltrop/bin/veltrop-cli";
    job.folder = "/home/ann/My Sites %h";
    job.args = {"rank", "--site", "www.site.test", "--phrase", "cheap \"flights\" 50% $HOME;"};
    return job;
}

// Arguments that a shell, systemd or cron would each take apart or rewrite if they were
// written unquoted.
const std::vector<std::string> kAwkwardWords = {
    "two words", "\"double\"", "it's",  "50%",    "%h%n",           "$HOME", "${HOME}",
    "$$",        ";",          "a;b",   "back\\", "back\\slash",    "\\%",   "tab\there",
    "&&",        "`id`",       "$(id)", "*",      "#not a comment", "-x",    "é ü"};

// A name passes only if it is one to 64 ASCII letters, digits, dashes or underscores. An empty
// name, 65 characters, a dot, a slash, a space, a semicolon, a tab, a percent sign or a non-ASCII
// letter are each refused.
TEST(JobName, LettersDigitsDashAndUnderscoreOnly) {
    for (const std::string& name :
         std::vector<std::string>{"nightly", "Rank_report-2", "a", std::string(64, 'x')})
        EXPECT_FALSE(jobNameProblem(name)) << name;
    for (const std::string& name :
         std::vector<std::string>{"", "two words", "../up", "a.b", "a/b", "semi;colon", "tab\t",
                                  "é", "a%b", std::string(65, 'x')}) {
        const auto problem = jobNameProblem(name);
        ASSERT_TRUE(problem) << name;
        // The message quotes the refused name back so the user sees which one failed, and it says
        // that letters are what is allowed.
        EXPECT_NE(problem->find("'" + name + "' cannot be used"), std::string::npos) << *problem;
        EXPECT_NE(problem->find("letters"), std::string::npos);
    }
}

// Each case starts from the valid sample job and spoils one field with a lambda that captures
// nothing, which is why a plain function pointer can hold it. checkJob must then throw a
// ScheduleError whose text contains the given fragment. If checkJob accepts the job, the case is
// recorded as a failure without stopping the loop.
TEST(JobCheck, RefusesWhatCannotBeWrittenIntoAUnitOrALine) {
    struct Case {
        const char* what;
        void (*spoil)(ScheduledJob&);
        JobBackend backend;
        const char* message;
    };
    // A line break in the time could inject a new key such as ExecStart into the timer unit, hence
    // the 'one line' refusal. The last two cases apply to cron only: a cron line cannot hold a
    // break in an argument, and cron has no seconds field.
    const Case cases[] = {
        {"name", [](ScheduledJob& j) { j.name = "no good"; }, JobBackend::Systemd,
         "cannot be used"},
        {"empty time", [](ScheduledJob& j) { j.time = "  "; }, JobBackend::Systemd,
         "Give the job's time"},
        {"time of two lines", [](ScheduledJob& j) { j.time = "daily\nExecStart=/bin/evil"; },
         JobBackend::Systemd, "one line"},
        {"relative program", [](ScheduledJob& j) { j.program = "veltrop-cli"; },
         JobBackend::Systemd, "absolute path"},
        {"relative folder", [](ScheduledJob& j) { j.folder = "sites"; }, JobBackend::Systemd,
         "absolute path"},
        {"folder with a line break", [](ScheduledJob& j) { j.folder = "/a\nb"; },
         JobBackend::Systemd, "control characters"},
        {"no command", [](ScheduledJob& j) { j.args.clear(); }, JobBackend::Systemd,
         "Give the veltrop-cli command"},
        {"cron argument with a line break", [](ScheduledJob& j) { j.args.push_back("a\nb"); },
         JobBackend::Cron, "line break"},
        {"cron time with seconds", [](ScheduledJob& j) { j.time = "*-*-* 07:00:30"; },
         JobBackend::Cron, "cron cannot express"},
    };
    for (const auto& c : cases) {
        ScheduledJob job = sampleJob(c.backend);
        c.spoil(job);
        try {
            checkJob(job);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const ScheduleError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
    // An argument with a line break is fine for systemd, which escapes it.
    ScheduledJob job = sampleJob();
    job.args.push_back("a\nb");
    EXPECT_NO_THROW(checkJob(job));
}

// Each pair maps a systemd calendar time to the five cron fields: minute, hour, day of month,
// month, weekday. For example, 'Mon..Fri 07:30:00' keeps minute 30 and hour 7, drops the zero
// seconds, and turns the weekday range into 1-5. Sunday is 7 when it ends a range ('Fri..Sun'
// gives 5-7) but 0 when alone or in a list ('Sat,Sun' gives 6,0). Extra spaces and one-digit hours
// are accepted, as '*-*-*  2:05:00' shows.
TEST(CronTime, CommonFormsTranslate) {
    const std::pair<const char*, const char*> cases[] = {
        {"daily", "0 0 * * *"},
        {"weekly", "0 0 * * 1"},
        {"monthly", "0 0 1 * *"},
        {"hourly", "0 * * * *"},
        {"07:00", "0 7 * * *"},
        {"*-*-* 02:30", "30 2 * * *"},
        {"*-*-*  2:05:00", "5 2 * * *"},
        {"Mon *-*-* 07:00", "0 7 * * 1"},
        {"Mon 07:00", "0 7 * * 1"},
        {"monday 23:59", "59 23 * * 1"},
        {"Sun 07:00", "0 7 * * 0"},
        {"Mon..Fri 07:30:00", "30 7 * * 1-5"},
        {"Fri..Sun 07:00", "0 7 * * 5-7"},
        {"Sat,Sun 9:05", "5 9 * * 6,0"},
        {"Mon,Wed..Fri *-*-* 18:00", "0 18 * * 1,3-5"},
    };
    for (const auto& [time, fields] : cases)
        EXPECT_EQ(cronTimeFields(time), fields) << time;
}

// Each of these times is refused rather than approximated: a day of month, nonzero seconds,
// repetition, a weekday range that wraps such as Fri..Mon, clock values out of range, a full date,
// trailing words, an unknown day, a day with no time, an empty string, or too many clock parts.
// The message quotes the time exactly and points to the systemd backend.
TEST(CronTime, OtherFormsAreRefusedSayingWhatCronCannotExpress) {
    for (const char* time : {"Mon *-*-01 07:00", "*-*-* 07:00:30", "*:0/15", "*-*-* *:00",
                             "Fri..Mon 07:00", "24:00", "07:60", "quarterly", "2027-01-01 07:00",
                             "Mon 07:00 extra", "Funday 07:00", "Mon", "", "7", "07:00:00:00"}) {
        try {
            cronTimeFields(time);
            ADD_FAILURE() << time << " was translated";
        } catch (const ScheduleError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("cron cannot express the time '" + std::string(time) + "'"),
                      std::string::npos)
                << message;
            EXPECT_NE(message.find("--backend systemd"), std::string::npos);
        }
    }
}

// Round trip through a splitter that reads the line the way systemd does. The program path with a
// space, every awkward word, a line break and a control byte are joined by execStartWords, split
// again by test::execStartArgv, and must come back as the same list. An empty optional from the
// splitter means the text is not valid ExecStart syntax.
TEST(ExecStart, SystemdSplitsItBackIntoTheSameWords) {
    std::vector<std::string> words = {"/opt/my programs/veltrop-cli"};
    words.insert(words.end(), kAwkwardWords.begin(), kAwkwardWords.end());
    words.push_back("line\nbreak");
    words.push_back(std::string("bell\x07"));
    const auto argv = test::execStartArgv(execStartWords(words));
    ASSERT_TRUE(argv) << execStartWords(words);
    EXPECT_EQ(*argv, words);
}

// Checks the service unit key by key: a oneshot run with no input, started in the job's folder,
// with both output streams appended to the job's log. Values first go through
// test::withoutSpecifiers, so the literal '%h' in the sample folder compares equal to job.folder.
TEST(ServiceUnit, RunsTheCommandInTheFolderWithItsOutputInTheLog) {
    const ScheduledJob job = sampleJob();
    const std::string unit = serviceUnitText(job);
    EXPECT_EQ(test::unitValue(unit, "Type"), "oneshot");
    EXPECT_EQ(test::unitValue(unit, "StandardInput"), "null");
    const auto folder = test::withoutSpecifiers(*test::unitValue(unit, "WorkingDirectory"));
    EXPECT_EQ(folder, job.folder);
    for (const char* key : {"StandardOutput", "StandardError"})
        EXPECT_EQ(test::withoutSpecifiers(*test::unitValue(unit, key)),
                  "append:" + jobLogPath(job.folder, job.name))
            << key;
    const auto argv = test::execStartArgv(*test::unitValue(unit, "ExecStart"));
    ASSERT_TRUE(argv);
    EXPECT_EQ(*argv, jobCommand(job));
    // The command begins with the program, then --appdir with the folder, then --job with the
    // name; the user's arguments follow these five words.
    EXPECT_EQ((std::vector<std::string>(argv->begin(), argv->begin() + 5)),
              (std::vector<std::string>{job.program, "--appdir", job.folder, "--job", job.name}));

    // The timer carries the job's time unchanged as OnCalendar. Persistent=true makes systemd
    // catch up a run missed while the machine was off, and WantedBy installs the timer under
    // timers.target.
    const std::string timer = timerUnitText(job);
    EXPECT_EQ(test::unitValue(timer, "OnCalendar"), job.time);
    EXPECT_EQ(test::unitValue(timer, "Persistent"), "true");
    EXPECT_EQ(test::unitValue(timer, "WantedBy"), "timers.target");
}

// systemd itself reads the units. As root (or anywhere) it needs a runtime folder of its
// own, which the test gives it.
class SystemdVerify : public ::testing::Test {
protected:
    // Skips when systemd-analyze is missing. It then proves that verify really rejects something:
    // a unit whose ExecStart holds '50%z' must fail, or a zero status in the later tests would
    // prove nothing.
    void SetUp() override {
        if (::access("/usr/bin/systemd-analyze", X_OK) != 0 &&
            ::access("/bin/systemd-analyze", X_OK) != 0)
            GTEST_SKIP() << "systemd-analyze is not installed";
        // A unit that cannot work must be refused, or the check below says nothing.
        writeUnits("broken", "[Service]\nType=oneshot\nExecStart=/bin/true 50%z\n", "");
        if (verify({"veltrop-broken.service"}) == 0)
            GTEST_SKIP() << "systemd-analyze verify does not check units here";
    }

    // Files go into the per-user unit folder under the fixture's XDG_CONFIG_HOME. An empty timer
    // text means no timer file is written.
    void writeUnits(const std::string& name, const std::string& service, const std::string& timer) {
        test::writeBytes(unitDir() + "/veltrop-" + name + ".service", service);
        if (!timer.empty())
            test::writeBytes(unitDir() + "/veltrop-" + name + ".timer", timer);
    }

    // Runs 'systemd-analyze verify --user' with XDG_CONFIG_HOME and XDG_RUNTIME_DIR pointed at the
    // two temporary folders, so it sees these units and has a runtime folder of its own. Standard
    // output and standard error are captured in one file and kept in output for failure messages.
    // The returned value is the raw std::system status, so only zero versus nonzero matters.
    int verify(const std::vector<std::string>& units) {
        std::string command = "XDG_CONFIG_HOME='" + config_.path() + "' XDG_RUNTIME_DIR='" +
                              runtime_.path() + "' systemd-analyze verify --user";
        for (const auto& unit : units)
            command += " '" + unitDir() + "/" + unit + "'";
        command += " >'" + config_.file("verify.out") + "' 2>&1";
        const int status = std::system(command.c_str());
        output = test::readBytes(config_.file("verify.out"));
        return status;
    }

    std::string unitDir() const { return config_.path() + "/systemd/user"; }

    // config_ acts as XDG_CONFIG_HOME and holds the units and verify's output file. runtime_ acts
    // as XDG_RUNTIME_DIR.
    TempDir config_;
    TempDir runtime_;
    std::string output;
};

// The folder name holds a space, '%h' and '$x', and the job carries every awkward word, so verify
// sees the hardest quoting the generator produces. Three times are checked, from a shorthand to a
// weekday range, and each rewrites the same two unit files.
TEST_F(SystemdVerify, GeneratedUnitsAreClean) {
    TempDir app("veltrop app %h $x ");
    ScheduledJob job = sampleJob();
    job.folder = app.path();
    job.program = "/bin/true"; // verify wants the program to exist
    job.args.insert(job.args.end(), kAwkwardWords.begin(), kAwkwardWords.end());
    for (const char* time : {"daily", "Mon *-*-* 07:00", "Mon..Fri *-*-* 02:30"}) {
        job.time = time;
        writeUnits(job.name, serviceUnitText(job), timerUnitText(job));
        EXPECT_EQ(verify({serviceUnitName(job.name), timerUnitName(job.name)}), 0) << time << "\n"
                                                                                   << output;
    }
}

// serviceUnitText and timerUnitText accept a time systemd cannot parse and write it into
// OnCalendar as it is. Verify on the timer then fails, and its output quotes the bad time.
TEST_F(SystemdVerify, ATimeSystemdCannotReadIsCaught) {
    ScheduledJob job = sampleJob();
    job.program = "/bin/true";
    job.folder = "/tmp";
    job.time = "every other day";
    writeUnits(job.name, serviceUnitText(job), timerUnitText(job));
    EXPECT_NE(verify({timerUnitName(job.name)}), 0);
    EXPECT_NE(output.find("every other day"), std::string::npos) << output;
}

// Runs the generated cron line through a real shell, as cron would. The command is a script that
// prints each argument in brackets. The folder's awkward name and every awkward word must reach
// the script intact, and the output must land in the job's log. The expected text is each word of
// jobCommand except the program itself, because "$@" does not include the script's own name.
TEST(CronLine, TheShellRunsTheJobWithTheSameWords) {
    TempDir app("veltrop app %h $x ");
    const std::string printer = app.file("print-args");
    test::writeScript(printer, "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    ScheduledJob job = sampleJob(JobBackend::Cron);
    job.folder = app.path();
    job.program = printer;
    job.args = kAwkwardWords;
    // Makes the jobs folder so the job's log has a folder to be written into.
    test::makeDirs(jobsDir(job.folder));
    const std::string line = cronLine(job);
    // The sample time gives '0 7 * * 1 '. The line ends with the job's marker comment, which is
    // how later crontab edits find it.
    EXPECT_EQ(line.substr(0, 10), "0 7 * * 1 ");
    EXPECT_EQ(line.substr(line.size() - cronMarker(job.name).size()), cronMarker(job.name));
    const auto command = test::cronCommand(line);
    ASSERT_TRUE(command) << line;
    ASSERT_EQ(test::runAsCron(*command), 0) << *command;
    std::string expected;
    for (const auto& word : jobCommand(job))
        if (word != job.program)
            expected += "[" + word + "]\n";
    EXPECT_EQ(test::readBytes(jobLogPath(job.folder, job.name)), expected);
}

// The other lines cover what a crontab may hold: an environment line, a comment with trailing
// blanks, an empty line, a CRLF line end, the jobs nightly2 and nightly-old whose names start with
// 'nightly', and a last line with no newline. Adding first ends that last line with a newline,
// then appends the job line. Only a marker that names the job exactly counts, so 'night' matches
// nothing.
TEST(Crontab, AddingAndRemovingKeepsEveryOtherLineByteForByte) {
    const std::string others = "MAILTO=ann@site.test\n"
                               "# a comment with trailing blanks   \n"
                               "\n"
                               "5 4 * * * /usr/bin/backup --all 50\\% \r\n"
                               "0 1 * * * /bin/x # veltrop job nightly2\n"
                               "@reboot /bin/y # veltrop job nightly-old\n"
                               "*/5 * * * * /bin/last-line-without-end";
    const ScheduledJob job = sampleJob(JobBackend::Cron);
    const std::string added = crontabWithJob(others, job);
    EXPECT_EQ(added, others + "\n" + cronLine(job) + "\n");
    EXPECT_TRUE(crontabHasJob(added, "nightly"));
    EXPECT_FALSE(crontabHasJob(others, "nightly"));
    EXPECT_FALSE(crontabHasJob(added, "night"));

    bool removed = false;
    // Removing leaves the newline that adding put after the unfinished last line, so the result is
    // others plus one newline.
    EXPECT_EQ(crontabWithoutJob(added, "nightly", &removed), others + "\n");
    EXPECT_TRUE(removed);
    // With no matching line, the text comes back unchanged and removed is set back to false.
    EXPECT_EQ(crontabWithoutJob(others, "nightly", &removed), others);
    EXPECT_FALSE(removed);
    // Another job's line goes only with its own name.
    EXPECT_EQ(crontabWithoutJob(added, "nightly2"),
              "MAILTO=ann@site.test\n# a comment with trailing blanks   \n\n5 4 * * * "
              "/usr/bin/backup --all 50\\% \r\n@reboot /bin/y # veltrop job nightly-old\n*/5 * * "
              "* * /bin/last-line-without-end\n" +
                  cronLine(job) + "\n");
    // An empty crontab gets only the job line, with no newline before it.
    EXPECT_EQ(crontabWithJob("", job), cronLine(job) + "\n");
}

// Saves two records in the folder, one with awkward words, a break with a carriage return and a
// literal backslash-n, and an empty argument, then reads them back equal. loadJobRecords skips
// files that are not records, such as notes.txt, returns 'another' before 'nightly', and returns
// an empty list for a folder that does not exist.
TEST(JobRecord, ReadsBackWhatWasWritten) {
    TempDir app;
    ScheduledJob job = sampleJob(JobBackend::Cron);
    job.folder = app.path();
    job.args = kAwkwardWords;
    job.args.push_back("line\nbreak\r\\n=");
    job.args.push_back("");
    saveJobRecord(job);
    ScheduledJob other = sampleJob();
    other.name = "another";
    other.folder = app.path();
    saveJobRecord(other);
    test::writeBytes(app.file("jobs/notes.txt"), "not a job");

    EXPECT_EQ(loadJobRecord(app.path(), "nightly"), job);
    const auto all = loadJobRecords(app.path());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], other);
    EXPECT_EQ(all[1], job);
    EXPECT_TRUE(loadJobRecords(app.file("no such folder")).empty());
}

// loadJobRecord names the job that is absent. parseJobFile names the file and gives the reason: an
// unknown backend, a record with no arg lines, a line without '=', or an unknown backslash escape.
TEST(JobRecord, MissingOrDamagedRecordsAreNamed) {
    TempDir app;
    try {
        loadJobRecord(app.path(), "absent");
        ADD_FAILURE() << "no error";
    } catch (const ScheduleError& e) {
        EXPECT_NE(std::string(e.what()).find("There is no job named absent"), std::string::npos);
    }
    const std::pair<const char*, const char*> damaged[] = {
        {"name=x\nbackend=at\ntime=daily\nprogram=/p\nfolder=/f\narg=start\n", "backend 'at'"},
        {"name=x\nbackend=cron\ntime=daily\nprogram=/p\nfolder=/f\n", "missing"},
        {"name=x\nno equals sign\n", "without '='"},
        {"name=x\\q\n", "unknown escape"},
    };
    for (const auto& [text, why] : damaged) {
        try {
            parseJobFile(text, "/f/jobs/x.job");
            ADD_FAILURE() << text;
        } catch (const ScheduleError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("/f/jobs/x.job is not a job record"), std::string::npos);
            EXPECT_NE(message.find(why), std::string::npos) << message;
        }
    }
}

TEST(JobLog, TheLastRunIsTheLastStartAndTheEndAfterIt) {
    const std::time_t t1 = 1797498000; // 2026-12-17 09:00:00 UTC
    // Sixty-five seconds after t1, so the end line reads one minute and five seconds after the
    // start.
    const std::time_t t2 = t1 + 65;
    const std::string start1 = jobStartLine("nightly", t1);
    const std::string end1 = jobEndLine("nightly", t2, 0);
    EXPECT_EQ(start1, "[veltrop job nightly] started 2026-12-17 09:00:00 UTC");
    EXPECT_EQ(end1, "[veltrop job nightly] ended 2026-12-17 09:01:05 UTC, exit code 0");
    using State = JobOutcome::State;
    struct Case {
        std::string log;
        State state;
        int exitCode;
        std::string description;
    };
    // Traced: with no start line the state is NeverRun. A start with no end after it is
    // Unfinished, even when an earlier run ended. An end after the last start gives Ended with its
    // exit code; code 0 is described as worked and any other code as failed.
    const Case cases[] = {
        {"", State::NeverRun, 0, "never"},
        {"some output\n", State::NeverRun, 0, "never"},
        {start1 + "\nworking\n", State::Unfinished, 0,
         "started 2026-12-17 09:00:00 UTC, not ended (still running, or stopped)"},
        {start1 + "\nUnknown setting\n" + end1 + "\n", State::Ended, 0,
         "2026-12-17 09:01:05 UTC, exit code 0 (worked)"},
        {start1 + "\n" + jobEndLine("nightly", t2, 3), State::Ended, 3,
         "2026-12-17 09:01:05 UTC, exit code 3 (failed)"},
        {start1 + "\n" + end1 + "\n" + jobStartLine("nightly", t2) + "\n", State::Unfinished, 0,
         "started 2026-12-17 09:01:05 UTC, not ended (still running, or stopped)"},
        // Another job's lines, and output that only looks like an end line, do not count.
        {start1 + "\n" + jobEndLine("nightly2", t2, 0) + "\n", State::Unfinished, 0,
         "started 2026-12-17 09:00:00 UTC, not ended (still running, or stopped)"},
        {start1 + "\n[veltrop job nightly] ended soon, exit code one\n", State::Unfinished, 0,
         "started 2026-12-17 09:00:00 UTC, not ended (still running, or stopped)"},
    };
    for (const auto& c : cases) {
        const JobOutcome outcome = lastJobOutcome(c.log, "nightly");
        EXPECT_EQ(outcome.state, c.state) << c.log;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.log;
        EXPECT_EQ(describeOutcome(outcome), c.description) << c.log;
    }
}

} // namespace
} // namespace veltrop

// veltrop-cli schedule add NAME --time TIME [--backend systemd|cron] -- COMMAND...
//             | schedule list | schedule remove NAME | schedule run NAME
// Jobs of the application folder run by the user's scheduler (systemd user timers, or cron).
#include "cli/cli.h"

#include "core/base/files.h"
#include "core/schedule/scheduler.h"

#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace veltrop::cli {

namespace {

// The application folder as an absolute path, so the job finds it from anywhere.
std::string absoluteFolder(const Context& context) {
    std::error_code error;
    // The root is made absolute and normalised. Trailing slashes are then cut, but never the last
    // character, so "/srv/app/" becomes "/srv/app" while "/" stays "/".
    const std::filesystem::path folder =
        std::filesystem::absolute(context.dir().root(), error).lexically_normal();
    if (error)
        throw CommandFailed{"Cannot tell the application folder's full path: " + error.message()};
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// This program's own binary, which the job runs.
std::string ownProgram() {
    std::error_code error;
    // /proc/self/exe is the Linux link to the running binary. Reading it gives the path the job
    // will run, whatever folder the command was started from.
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        throw CommandFailed{"Cannot tell where veltrop-cli is: " + error.message()};
    return path.string();
}

struct AddOptions {
    std::string name;
    std::string time;
    std::string backend;
    std::vector<std::string> command;
};

void registerSchedule(CLI::App& app, Context& context) {
    auto* schedule = app.add_subcommand(
        "schedule", "Jobs that run a veltrop-cli command on the application folder at set times "
                    "(systemd user timers, or the crontab where no user systemd runs)");
    schedule->require_subcommand(1);

    auto* add = schedule->add_subcommand(
        "add", "Schedule a job: veltrop-cli schedule add NAME --time TIME -- COMMAND...");
    auto options = std::make_shared<AddOptions>();
    add->add_option("name", options->name, "The job's name: letters, digits, '-' and '_'")
        ->required();
    add->add_option("--time", options->time,
                    "When it runs, as systemd writes it: daily, weekly, hourly, "
                    "\"Mon *-*-* 07:00\", \"*-*-* 02:30\" ...")
        ->required();
    add->add_option("--backend", options->backend,
                    "systemd or cron (default: systemd when the user's service manager runs)")
        ->check(CLI::IsMember({"systemd", "cron"}));
    add->add_option("command", options->command,
                    "The veltrop-cli command and its options, after --")
        ->required();
    add->callback([&context, options] {
        ScheduledJob job;
        job.name = options->name;
        // Without --backend, detectBackend chooses; with it, the IsMember check has already
        // limited the text to systemd or cron.
        job.backend = options->backend.empty() ? detectBackend() : *parseBackend(options->backend);
        job.time = options->time;
        job.program = ownProgram();
        job.folder = absoluteFolder(context);
        // The settings file this command was given goes with the job.
        if (!context.settingsPath.empty()) {
            std::error_code error;
            job.args = {"--settings",
                        std::filesystem::absolute(context.settingsPath, error).string()};
        }
        job.args.insert(job.args.end(), options->command.begin(), options->command.end());
        // Once the job has been added, the line below names its backend, its time and the log that
        // its runs write to.
        addJob(job);
        std::cout << "Scheduled " << job.name << " (" << backendName(job.backend) << ", "
                  << escaped(job.time) << "); its runs are written to "
                  << escaped(jobLogPath(job.folder, job.name)) << '\n';
    });

    schedule
        ->add_subcommand("list", "The application folder's jobs: time, command, next and "
                                 "last run")
        ->callback([&context] {
            const std::string folder = absoluteFolder(context);
            const auto jobs = loadJobRecords(folder);
            // With no jobs only this line is printed; the loop below then has nothing to do.
            if (jobs.empty())
                std::cout << "No jobs in " << escaped(folder) << ".\n";
            for (const auto& job : jobs) {
                // A job that has not run yet has no log; its outcome is read from empty text.
                const auto log = readFileIfExists(jobLogPath(folder, job.name));
                const JobOutcome outcome = lastJobOutcome(log.value_or(std::string()), job.name);
                std::cout << escaped(job.name) << '\n'
                          << "  backend: " << backendName(job.backend) << '\n'
                          << "  time: " << escaped(job.time) << '\n'
                          << "  command: " << escaped(shellWords(jobCommand(job))) << '\n'
                          << "  next run: " << escaped(nextRun(job)) << '\n'
                          << "  last run: " << escaped(describeOutcome(outcome)) << '\n'
                          << "  log: " << escaped(jobLogPath(folder, job.name)) << '\n';
            }
        });

    auto* remove = schedule->add_subcommand(
        "remove", "Take the job out of its scheduler and delete its record (its log stays)");
    auto removeName = std::make_shared<std::string>();
    remove->add_option("name", *removeName, "The job's name")->required();
    remove->callback([&context, removeName] {
        // The notes removeJob returns go to standard error, one per line, before the removal is
        // confirmed on standard output.
        for (const auto& note : removeJob(absoluteFolder(context), *removeName))
            std::cerr << note << '\n';
        std::cout << "Removed " << *removeName << ".\n";
    });

    auto* run = schedule->add_subcommand(
        "run", "Run the job now as its scheduler would (no input, output to its log); the exit "
               "code is the job's");
    auto runName = std::make_shared<std::string>();
    run->add_option("name", *runName, "The job's name")->required();
    run->callback([&context, runName] {
        const std::string folder = absoluteFolder(context);
        const ScheduledJob job = loadJobRecord(folder, *runName);
        // The command's exit code is the job's: a non-zero code ends it with that code and no
        // further message.
        const int code = runJobNow(job);
        std::cout << "The job " << job.name << " ended with exit code " << code
                  << "; its output is in " << escaped(jobLogPath(folder, job.name)) << '\n';
        if (code != 0)
            throw CommandFailed{"", code};
    });
}

} // namespace

VELTROP_CLI_COMMANDS(registerSchedule);

} // namespace veltrop::cli

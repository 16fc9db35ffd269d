// veltrop-cli errorlog show | errorlog clear: the error log in the current directory.
#include "cli/cli.h"

#include "core/submit/error_log.h"

#include <iostream>

namespace veltrop::cli {

namespace {

void registerErrorLog(CLI::App& app, Context& context) {
    auto* log =
        app.add_subcommand("errorlog", "The error log (error.log in the current directory)");
    log->require_subcommand(1);

    log->add_subcommand("show", "Print the error log's lines (View Error Log)")
        ->callback([&context] {
            // viewErrorLog gives no lines when it fails, after reporting through the platform; the
            // command then exits with code 1. Each line is escaped so it stays on one output line.
            const auto lines = viewErrorLog(ErrorLog(), context.platform);
            if (!lines)
                throw CommandFailed{"", 1};
            for (const auto& line : *lines)
                std::cout << escaped(line) << '\n';
        });
    log->add_subcommand("clear", "Create or empty the error log (Clear Error Log)")
        ->callback([&context] {
            // The same applies here: a failed clear ends the command with exit code 1.
            if (!clearErrorLog(ErrorLog(), context.platform))
                throw CommandFailed{"", 1};
        });
}

} // namespace

VELTROP_CLI_COMMANDS(registerErrorLog);

} // namespace veltrop::cli

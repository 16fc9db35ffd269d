// veltrop-cli update: downloads and installs the engine data files.
#include "cli/cli.h"

#include "core/app/app_state.h"
#include "core/app/engine_choice.h"
#include "core/engines/catalogue.h"
#include "core/submit/http_client.h"
#include "core/update/data_update.h"

#include <iostream>

namespace veltrop::cli {

namespace {

// Prints the update log as it grows. A line is printed once the next one starts, so the
// transfer reports that replace the last line show only their final count, and the output
// is exactly the log.
class LogPrinter : public UpdateObserver {
public:
    explicit LogPrinter(CliPlatform& platform) : platform_(platform) {}
    // The update's messages: the closing one on standard output, the others as the
    // command's other messages.
    void showMessage(const std::string& text) override {
        flush();
        if (text == "Data File Update Complete")
            std::cout << text << std::endl;
        else
            platform_.showMessage(text);
    }
    void logCleared() override { pending_.reset(); }
    void logLineAdded(const std::string& line) override {
        flush();
        pending_ = line;
    }
    void logLastLineReplaced(const std::string& line) override { pending_ = line; }
    void flush() {
        if (pending_)
            std::cout << *pending_ << std::endl;
        pending_.reset();
    }

private:
    CliPlatform& platform_;
    std::optional<std::string> pending_;
};

void registerUpdate(CLI::App& app, Context& context) {
    auto* update = app.add_subcommand(
        "update", "Download the engine data archive (the UpdateURL setting) and install its "
                  "files into data/; prints the update log");
    auto timeout = std::make_shared<std::optional<long>>();
    update
        ->add_option("--timeout", *timeout,
                     "Seconds the download may go on while the server sends (almost) "
                     "nothing (default: the UpdateTimeOut setting)")
        ->check(CLI::PositiveNumber);
    update->callback([&context, timeout] {
        const Settings settings = context.settings();
        LogPrinter printer(context.platform);
        AppState state;
        state.dir = context.dir();
        DataUpdate run(state.dir, std::make_shared<const Settings>(settings), printer);
        run.idleTimeoutMs =
            timeout->has_value() ? **timeout * 1000 : settings.endpoints.updateTimeoutMs();
        HttpClient client;
        const UpdateResult result = run.start(client);
        printer.flush();
        reloadEnginesAfterUpdate(state);
        switch (result.outcome) {
        case UpdateOutcome::Complete:
            std::cout << state.availableHeading << std::endl;
            return;
        case UpdateOutcome::DownloadFailed: // its message has been shown
            throw CommandFailed{"", 1};
        case UpdateOutcome::NoArchive:
        case UpdateOutcome::ExtractionFailed:
        case UpdateOutcome::Cancelled:
            throw CommandFailed{result.failure, 1};
        }
    });
}

} // namespace

VELTROP_CLI_COMMANDS(registerUpdate);

} // namespace veltrop::cli

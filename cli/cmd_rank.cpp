// veltrop-cli rank --site SITE --phrase PHRASE [--depth D] [--engine KEY]...
//                  [--text FILE] [--html FILE] [--email ADDRESS]
#include "cli/cli.h"

#include "core/base/files.h"
#include "core/rank/http_rank_fetcher.h"
#include "core/rank/rank_email.h"
#include "core/rank/rank_reports.h"
#include "core/rank/rank_run.h"
#include "core/reports/smtp_mail.h"
#include "core/site/saved_lists.h"

#include <iostream>

namespace veltrop::cli {

namespace {

// The run's messages, printed as the command's other messages are; the rest of its
// events are read from the page it hands back.
class MessagesOnly : public RankObserver {
public:
    explicit MessagesOnly(CliPlatform& platform) : platform_(platform) {}
    void showMessage(const std::string& text) override { platform_.showMessage(text); }

private:
    CliPlatform& platform_;
};

struct RankOptions {
    std::string site;
    std::string phrase;
    std::string depth = "50";
    std::vector<std::string> engines;
    std::string textFile;
    std::string htmlFile;
    std::string emailAddress;
};

void registerRank(CLI::App& app, Context& context) {
    auto* rank = app.add_subcommand(
        "rank", "Find the site's position in the result lists of the ranking engines");
    auto options = std::make_shared<RankOptions>();
    rank->add_option("--site", options->site, "The site to look for, as typed (no http://)")
        ->required();
    rank->add_option("--phrase", options->phrase, "The key phrase, as typed into a search engine")
        ->required();
    rank->add_option("--depth", options->depth,
                     "How many results to look through: a whole number, at most 500 "
                     "(not a number: 100)")
        ->capture_default_str();
    std::vector<std::string> keys;
    for (const auto& e : rankEngines())
        keys.emplace_back(e.key);
    rank->add_option("--engine", options->engines,
                     "An engine to check (repeatable; default: all eight)")
        ->check(CLI::IsMember(keys));
    rank->add_option("--text", options->textFile, "Write the text ranking report to FILE");
    rank->add_option("--html", options->htmlFile, "Write the HTML ranking report to FILE");
    rank->add_option("--email", options->emailAddress, "Mail the ranking report to ADDRESS");

    rank->callback([&context, options] {
        const Settings settings = context.settings();
        RankingPageState page;
        page.site = options->site;
        page.phrase = options->phrase;
        page.depth = options->depth;
        for (const auto& info : rankEngines()) {
            bool wanted = options->engines.empty();
            for (const auto& key : options->engines)
                wanted = wanted || key == info.key;
            page.row(info.engine).ticked = wanted;
        }

        // The proxy of the settings as this command started, as start-up gives it.
        RankingClient client(
            std::make_unique<HttpRankFetcher>(settings.proxyServer, settings.proxyPortNumber()));
        MessagesOnly observer(context.platform);
        const RankRunOutcome outcome =
            rankSite(page, client, std::make_shared<const Settings>(settings), observer);
        const RankRunResult result = outcome.result;
        page = outcome.page;
        for (const auto& info : rankEngines()) {
            const RankEngineRow& row = page.row(info.engine);
            if (row.ticked)
                std::cout << info.name << ": " << escaped(row.caption) << ", position "
                          << row.counter << '\n';
        }
        if (result == RankRunResult::EndedEarly)
            throw CommandFailed{"The ranking run ended early.", 1};

        bool failed = false;
        if (!options->textFile.empty()) {
            context.platform.nextSaveFile = options->textFile;
            failed |= !saveRankingTextReport(page, settings, context.clock, context.platform);
        }
        if (!options->htmlFile.empty()) {
            context.platform.nextSaveFile = options->htmlFile;
            failed |= !saveRankingHtmlReport(page, settings, context.clock, context.platform);
        }
        if (!options->emailAddress.empty()) {
            SmtpMailSender sender;
            try {
                failed |= !mailRankingReport(page, settings, readCustomMessage(context.dir()),
                                             context.clock, context.platform, sender,
                                             options->emailAddress);
            } catch (const MailError& e) {
                context.platform.showMessage(e.what());
                failed = true;
            }
        }
        if (failed)
            throw CommandFailed{"", 1};
    });
}

} // namespace

VELTROP_CLI_COMMANDS(registerRank);

} // namespace veltrop::cli

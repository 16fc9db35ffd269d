// veltrop-cli rank --site SITE --phrase PHRASE [--depth D] [--engine KEY]... [--source NAME]...
//                  [--match host|prefix] [--text FILE] [--html FILE] [--email ADDRESS]
//                  [--changes]
// veltrop-cli rank history [--site URL] [--phrase P] [--source S] [--since DATE] [--csv FILE]
// veltrop-cli rank key --source NAME
#include "cli/cli.h"

#include "cli/secret_input.h"
#include "core/base/app_database.h"
#include "core/base/files.h"
#include "core/rank/http_rank_fetcher.h"
#include "core/rank/rank_changes.h"
#include "core/rank/rank_email.h"
#include "core/rank/rank_history.h"
#include "core/rank/rank_reports.h"
#include "core/rank/rank_run.h"
#include "core/rank/rank_tracker.h"
#include "core/rank/ranking_source.h"
#include "core/reports/smtp_mail.h"
#include "core/site/saved_lists.h"

#include <ctime>
#include <iostream>

namespace veltrop::cli {

namespace {

// The run's messages, printed as the command's other messages are; the rest of its
// events are read from the page it hands back.
class MessagesOnly : public RankObserver {
public:
    // Only showMessage is overridden, and it passes the text on to the platform. The observer
    // keeps a reference, so the platform must outlive it; in the rank callback it is a local and
    // context.platform is not.
    explicit MessagesOnly(CliPlatform& platform) : platform_(platform) {}
    void showMessage(const std::string& text) override { platform_.showMessage(text); }

private:
    CliPlatform& platform_;
};

// The parsed values of the rank command's options. They are held through a shared_ptr, so the
// callback still reaches them after registerRank has returned.
struct RankOptions {
    std::string site;
    std::string phrase;
    // The depth is kept as typed, and rankDepth turns it into a number where it is used.
    // capture_default_str shows this "50" in the help.
    std::string depth = "50";
    std::vector<std::string> engines;
    std::string textFile;
    std::string htmlFile;
    std::string emailAddress;
    std::vector<std::string> sources;
    std::string match = "host";
    bool changes = false;
};

// The live sources named, checked one after another; their checks in that order.
std::vector<RankCheck> checkLiveSources(const RankOptions& options, const Settings& settings,
                                        const AppDir& dir, std::int64_t now) {
    std::vector<std::string> problems;
    // The sources are loaded, and their problems gathered, before the empty check. With no
    // --source, nothing is checked and those problems are never printed.
    const auto sources = loadRankingSources(dir, &problems);
    std::vector<RankCheck> checks;
    if (options.sources.empty())
        return checks;
    for (const auto& problem : problems)
        std::cerr << problem << '\n';
    // One fetcher and one cancel signal serve every named source, checked one at a time in the
    // order given.
    HttpSourceFetcher fetcher(settings);
    CancelSignal cancel;
    for (const std::string& name : options.sources) {
        const RankingSource* source = findRankingSource(sources, name);
        if (source == nullptr) {
            // The error lists every loaded source's name, separated by commas; for sources a and b
            // the text reads "(there are: a, b)". One unknown name ends the command, and the
            // checks already made for earlier names are not returned.
            std::string known;
            for (const auto& s : sources)
                known += (known.empty() ? "" : ", ") + s.name;
            throw CommandFailed{"There is no ranking source '" + name + "' (there are: " + known +
                                ")."};
        }
        const LiveRankQuery query =
            liveRankQuery(*source, settings, options.site, options.phrase, rankDepth(options.depth),
                          options.match == "prefix" ? SiteMatch::Prefix : SiteMatch::Host);
        LiveRank rank;
        // The check is kept whatever the outcome, so a failed or fruitless lookup is recorded too.
        // rank only decides which of the three lines is printed.
        RankCheck check = liveRankCheck(*source, query, fetcher, cancel, now, &rank);
        if (rank.outcome == LiveRank::Outcome::Found)
            std::cout << source->name << ": position " << rank.position << ", " << escaped(rank.url)
                      << '\n';
        else if (rank.outcome == LiveRank::Outcome::NotFound)
            std::cout << source->name << ": not found within " << rank.results << " results\n";
        else
            std::cout << source->name << ": failed: " << escaped(rank.failure) << '\n';
        checks.push_back(std::move(check));
    }
    return checks;
}

void registerHistory(CLI::App& rank, Context& context) {
    auto* history = rank.add_subcommand("history", "Print the ranking history: every check "
                                                   "of every source, oldest first");
    // The option targets live in shared_ptrs so that they outlive registerHistory and are still
    // filled when the callback runs.
    auto filter = std::make_shared<RankHistoryFilter>();
    auto since = std::make_shared<std::string>();
    auto csv = std::make_shared<std::string>();
    history->add_option("--site", filter->site, "Only this site, as it was typed");
    history->add_option("--phrase", filter->phrase, "Only this key phrase, as it was typed");
    history->add_option("--source", filter->source, "Only this engine or live source");
    history->add_option("--since", *since,
                        "Only checks from this time on: YYYY-MM-DD [HH:MM[:SS]], UTC");
    history->add_option("--csv", *csv,
                        "Write the rows to FILE as a CSV file (RFC 4180) instead; - for "
                        "standard output");
    history->callback([&context, filter, since, csv] {
        // A copy is made so that setting since does not change the shared filter that the parser
        // filled.
        RankHistoryFilter f = *filter;
        if (!since->empty()) {
            // parseHistoryTime gives an empty value for text it cannot read, and that ends the
            // command with the accepted forms. An absent --since leaves f.since unset.
            f.since = parseHistoryTime(*since);
            if (!f.since)
                throw CommandFailed{"'" + *since +
                                    "' is not a time: give YYYY-MM-DD, YYYY-MM-DD HH:MM or "
                                    "YYYY-MM-DD HH:MM:SS (UTC)."};
        }
        const Database db = openAppDatabase(context.dir());
        if (csv->empty()) {
            // Each row is printed as one tab-separated line: time, site, phrase, source, depth,
            // result. The text fields are escaped.
            forEachRankCheck(db, f, [](const RankCheck& row) {
                std::cout << historyTime(row.checked) << '\t' << escaped(row.site) << '\t'
                          << escaped(row.phrase) << '\t' << escaped(row.source) << '\t' << row.depth
                          << '\t' << escaped(checkResult(row)) << '\n';
            });
            return;
        }
        // The CSV is built whole in memory, heading first and then one row per check. It is
        // written in a single writeFileAtomic call, or printed when the file name is "-".
        std::string text(kRankHistoryCsvHeading);
        forEachRankCheck(db, f,
                         [&text](const RankCheck& row) { appendRankHistoryCsvRow(text, row); });
        if (*csv == "-")
            std::cout << text;
        else
            writeFileAtomic(*csv, text);
    });
}

void registerKey(CLI::App& rank, Context& context) {
    auto* key = rank.add_subcommand(
        "key", "Store a ranking source's API key in the desktop keyring (typed at the terminal "
               "without echo, or one line from standard input; never written to a file)");
    auto name = std::make_shared<std::string>();
    key->add_option("--source", *name, "The source, as its definition names it")->required();
    key->callback([&context, name] {
        // The checks run in order: the source exists, it takes a key (non-empty keyHeader), the
        // keyring is reachable. Each one fails before the user is asked to type anything, so no
        // key is typed that could not be kept.
        const auto sources = loadRankingSources(context.dir());
        const RankingSource* source = findRankingSource(sources, *name);
        if (source == nullptr)
            throw CommandFailed{"There is no ranking source '" + *name + "'."};
        if (source->keyHeader.empty())
            throw CommandFailed{source->name + " takes no key."};
        if (const auto problem = keyringProblem())
            throw CommandFailed{"No desktop keyring can be reached (" + *problem +
                                "). Set RankSource." + source->name +
                                ".Key instead (veltrop-cli settings set)."};
        const auto secret = readSecretLine("API key for " + source->name + ": ");
        // An absent line and an empty one are both refused; nothing is stored.
        if (!secret || secret->empty())
            throw CommandFailed{"No key was given."};
        // The key is stored under rankingKeyItem of the source's name, so a later lookup for the
        // same source name finds it. A returned problem text becomes the command's failure.
        if (const auto problem =
                storeKeyringSecret(rankingKeyItem(source->name),
                                   "Veltrop ranking key for " + source->name, *secret, "the key"))
            throw CommandFailed{*problem};
        std::cerr << "Key stored in the keyring for " << source->name << ".\n";
    });
}

void registerRank(CLI::App& app, Context& context) {
    auto* rank = app.add_subcommand(
        "rank", "Find the site's position in the result lists of the ranking engines");
    auto options = std::make_shared<RankOptions>();
    rank->add_option("--site", options->site, "The site to look for, as typed (no http://)");
    rank->add_option("--phrase", options->phrase, "The key phrase, as typed into a search engine");
    rank->add_option("--depth", options->depth,
                     "How many results to look through: a whole number, at most 500 "
                     "(not a number: 100)")
        ->capture_default_str();
    // The --engine values are limited to the keys rankEngines lists.
    std::vector<std::string> keys;
    for (const auto& e : rankEngines())
        keys.emplace_back(e.key);
    rank->add_option("--engine", options->engines,
                     "An engine to check (repeatable; default: all eight)")
        ->check(CLI::IsMember(keys));
    rank->add_option("--text", options->textFile, "Write the text ranking report to FILE");
    rank->add_option("--html", options->htmlFile, "Write the HTML ranking report to FILE");
    rank->add_option("--email", options->emailAddress, "Mail the ranking report to ADDRESS");
    rank->add_option("--source", options->sources,
                     "A live ranking source to check (repeatable; see data/*.vrs). With "
                     "--source and no --engine, only the live sources are checked");
    rank->add_option("--match", options->match,
                     "How a live source's result counts as the site: host (its host, with or "
                     "without www.) or prefix (its URL starts with the site's)")
        ->check(CLI::IsMember({"host", "prefix"}))
        ->capture_default_str();
    rank->add_flag("--changes", options->changes,
                   "Add to the e-mail report each source's change since its previous check");
    registerHistory(*rank, context);
    registerKey(*rank, context);

    // The rank pointer lets the callback see whether history or key was given. In that case it
    // returns at once, and those subcommands' callbacks do the work.
    rank->callback([&context, options, rank] {
        if (!rank->get_subcommands().empty())
            return;
        // --site and --phrase are not marked required, because history and key run without them.
        // Bare rank checks them here instead.
        if (options->site.empty() || options->phrase.empty())
            throw CommandFailed{"rank needs --site and --phrase (or one of its commands: "
                                "history, key)."};
        const Settings settings = context.settings();
        // One timestamp taken here is given to every engine check and every live check of the run.
        const auto now = static_cast<std::int64_t>(std::time(nullptr));
        RankingPageState page;
        page.site = options->site;
        page.phrase = options->phrase;
        page.depth = options->depth;
        for (const auto& info : rankEngines()) {
            // With neither --engine nor --source, every engine is ticked. With --source alone,
            // none are. Otherwise only the listed ones are; for example --engine a --source s
            // ticks only a.
            bool wanted = options->engines.empty() && options->sources.empty();
            for (const auto& key : options->engines)
                wanted = wanted || key == info.key;
            page.row(info.engine).ticked = wanted;
        }

        // The proxy of the settings as this command started, as start-up gives it.
        RankingClient client(
            std::make_unique<HttpRankFetcher>(settings.proxyServer, settings.proxyPortNumber()));
        MessagesOnly observer(context.platform);
        // rankSite hands back the result and the page it updated; only its messages reach the
        // observer.
        const RankRunOutcome outcome =
            rankSite(page, client, std::make_shared<const Settings>(settings), observer);
        const RankRunResult result = outcome.result;
        // The returned page replaces the local one, so the captions and counters printed and
        // reported below are those of the run.
        page = outcome.page;
        for (const auto& info : rankEngines()) {
            const RankEngineRow& row = page.row(info.engine);
            if (row.ticked)
                std::cout << info.name << ": " << escaped(row.caption) << ", position "
                          << row.counter << '\n';
        }
        // Every check is remembered (those of a run that ended early too); the previous
        // check of each is read first, for the change the e-mail report may show.
        std::vector<RankCheck> checks = rankPageChecks(page, options->phrase, now);
        // When the run ended early no live source is checked, but the engine checks gathered so
        // far are still recorded below.
        if (result != RankRunResult::EndedEarly)
            for (RankCheck& check : checkLiveSources(*options, settings, context.dir(), now))
                checks.push_back(std::move(check));
        std::vector<CheckAndPrevious> changes;
        bool failed = false;
        try {
            Database db = openAppDatabase(context.dir());
            // Each check's previous record is read before recordRankChecks writes the new ones;
            // read afterwards, the latest record would be the check itself. Checks with the same
            // site, phrase and source in one run all see the same previous record.
            for (const RankCheck& check : checks)
                changes.push_back(
                    {check, latestRankCheck(db, check.site, check.phrase, check.source)});
            recordRankChecks(db, checks);
        } catch (const IoError& e) {
            context.platform.showMessage(std::string("The ranking history was not written: ") +
                                         e.what());
            failed = true;
        }
        // An early end fails the command with code 1 after the history is written but before any
        // report is made.
        if (result == RankRunResult::EndedEarly)
            throw CommandFailed{"The ranking run ended early.", 1};

        if (!options->textFile.empty()) {
            // nextSaveFile is set before each save call, so that call's save step gets this path
            // rather than asking for one.
            context.platform.nextSaveFile = options->textFile;
            // Failures are OR-ed together, so every requested report is still attempted after an
            // earlier one fails.
            failed |= !saveRankingTextReport(page, settings, context.clock, context.platform);
        }
        if (!options->htmlFile.empty()) {
            context.platform.nextSaveFile = options->htmlFile;
            failed |= !saveRankingHtmlReport(page, settings, context.clock, context.platform);
        }
        if (!options->emailAddress.empty()) {
            SmtpMailSender sender;
            try {
                const RankingMailBody body(page, settings, readCustomMessage(context.dir()),
                                           context.clock);
                // The body with changes is always built from body and changes, but it is mailed
                // only with --changes.
                const RankingChangesMailBody withChanges(body, changes);
                failed |= !mailRankingBody(
                    options->changes ? static_cast<const ReportBody&>(withChanges) : body, settings,
                    context.platform, sender, options->emailAddress);
            } catch (const MailError& e) {
                context.platform.showMessage(e.what());
                failed = true;
            }
        }
        // The empty message ends the command with code 1; the reasons were already shown through
        // the platform.
        if (failed)
            throw CommandFailed{"", 1};
    });
}

} // namespace

VELTROP_CLI_COMMANDS(registerRank);

} // namespace veltrop::cli

// veltrop-cli settings show | settings set NAME=VALUE... | settings password
#include "cli/cli.h"
#include "cli/secret_input.h"

#include "core/base/text.h"
#include "core/reports/mail_password.h"

#include <iostream>

namespace veltrop::cli {

namespace {

void registerSettings(CLI::App& app, Context& context) {
    auto* settings = app.add_subcommand("settings", "The per-user settings");
    settings->require_subcommand(1);

    auto* show = settings->add_subcommand(
        "show", "Print one value, or every value (the endpoint addresses last, among them "
                "IndexNow.<engine>, each IndexNow engine's endpoint)");
    // The name is optional; when it is empty, every value is printed.
    auto name = std::make_shared<std::string>();
    show->add_option("name", *name, "Value name (case-insensitive)");
    show->callback([&context, name] {
        const Settings s = context.settings();
        if (!name->empty()) {
            std::string value;
            // get reports false for a name it does not know, and that ends the command.
            if (!s.get(*name, value))
                throw CommandFailed{"Unknown setting '" + *name + "'"};
            std::cout << escaped(value) << '\n';
            return;
        }
        // print does not look at get's result; the names it is given are ones Settings lists or
        // fixed here. Each line is written as NAME=VALUE with the value escaped.
        const auto print = [&s](std::string_view n) {
            std::string value;
            s.get(n, value);
            std::cout << n << '=' << escaped(value) << '\n';
        };
        // The fixed names are printed in this order, and the endpoint names follow them.
        for (std::string_view n : {"OrvikName",
                                   "OrvikURL",
                                   "Proxy",
                                   "ProxyServer",
                                   "ProxyPort",
                                   "HTTPTimeOut",
                                   "AutoMail",
                                   "AutoHTML",
                                   "AutoText",
                                   "PBForward",
                                   "FirstTime",
                                   "SMTPServer",
                                   "EMAILaddr",
                                   "EMAILFrom",
                                   "EMAILSubject",
                                   "WAVSubmission",
                                   "WAVSiteRun",
                                   "WAVComplete",
                                   "WAVFailure",
                                   "SubmissionWAV",
                                   "SiteRunWAV",
                                   "CompleteWAV",
                                   "FailureWAV",
                                   "SMTPPort",
                                   "SMTPSecurity",
                                   "SMTPUser",
                                   "SMTPPasswordCommand",
                                   "SMTPCAFile",
                                   "IndexNowResendHours",
                                   "CAFile",
                                   "RankSourcePauseMs"})
            print(n);
        // After the endpoints, each rank source value is printed with kRankSourcePrefix. A name
        // ending in ".Key", in any case, shows "(set)" instead of its value.
        for (const std::string& n : s.endpointNames())
            print(n);
        // The live ranking sources' values; a key kept here rather than in the keyring is
        // not printed.
        for (const auto& [n, value] : s.rankSources)
            std::cout << kRankSourcePrefix << n << '='
                      << (n.size() >= 4 && iequals(std::string_view(n).substr(n.size() - 4), ".Key")
                              ? std::string("(set)")
                              : escaped(value))
                      << '\n';
    });

    auto* set = settings->add_subcommand("set", "Set values and store them");
    auto assignments = std::make_shared<std::vector<std::string>>();
    set->add_option("assignments", *assignments, "NAME=VALUE")->required();
    set->callback([&context, assignments] {
        const Settings loaded = context.settings();
        // s takes the assignments, while loaded stays as read, so write can tell which values this
        // command changed.
        Settings s = loaded;
        for (const auto& a : *assignments) {
            const auto eq = a.find('=');
            // The text is split at the first '=', so "A=b=c" sets A to "b=c". A missing '=' or a
            // name that set rejects fails the whole command before anything is written.
            if (eq == std::string::npos || !s.set(a.substr(0, eq), a.substr(eq + 1)))
                throw CommandFailed{"Unknown setting in '" + a + "'"};
            // refusal is asked after set has taken the value; a refusal ends the command, and so
            // none of the assignments are stored.
            if (auto refusal = Settings::refusal(a.substr(0, eq), a.substr(eq + 1)))
                throw CommandFailed{*refusal};
        }
        // Only the values set here are written; the rest keep what the file holds then.
        context.store().write(s, loaded);
    });

    auto* password = settings->add_subcommand(
        "password", "Store the mail server's password in the desktop keyring (typed at the "
                    "terminal without echo, or one line from standard input; never written to "
                    "a file)");
    password->callback([&context] {
        const Settings s = context.settings();
        // The server and the user name the keyring entry and appear in the prompt, so both must be
        // set first.
        if (s.smtpServer.empty() || s.smtpUser.empty())
            throw CommandFailed{"Set SMTPServer and SMTPUser first (veltrop-cli settings set)."};
        // Nobody types a password that cannot be kept.
        if (const auto problem = keyringUnreachable())
            throw CommandFailed{*problem};
        const auto secret =
            readSecretLine("Password for " + s.smtpUser + " at " + s.smtpServer + ": ");
        // An absent or empty line is refused and nothing is stored.
        if (!secret || secret->empty())
            throw CommandFailed{"No password was given."};
        // The password is stored for this server and user; a returned problem text becomes the
        // command's failure.
        if (const auto problem = storeMailPassword(s.smtpServer, s.smtpUser, *secret))
            throw CommandFailed{*problem};
        std::cerr << "Password stored in the keyring for " << s.smtpUser << " at " << s.smtpServer
                  << ".\n";
    });
}

} // namespace

VELTROP_CLI_COMMANDS(registerSettings);

} // namespace veltrop::cli

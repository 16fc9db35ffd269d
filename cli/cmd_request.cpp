// veltrop-cli request ENGINE: the submission request that a run would send to ENGINE for
// the current site, without sending it.
#include "cli/cli.h"

#include "core/submit/request.h"

#include <iostream>

namespace veltrop::cli {

namespace {

void registerRequest(CLI::App& app, Context& context) {
    auto* request = app.add_subcommand(
        "request", "Print the request a submission would send to ENGINE for the current site "
                   "(nothing is sent, and the site record is not saved)");
    auto engine = std::make_shared<std::string>();
    request->add_option("engine", *engine, "Engine name, as in the engine index")->required();
    request->callback([&context, engine] {
        const AppDir dir = context.dir();
        // Exactly as a run meets the engine: one reading of its definition file.
        const std::optional<IniFile> definition = readDefinition(dir, *engine);
        if (!definition)
            throw CommandFailed{missingDefinitionMessage(*engine)};
        const Settings settings = context.settings();
        SiteRecord site = context.site();
        const auto built = buildrequest(*engine, site, settings.endpoints, *definition);
        if (!built)
            throw CommandFailed{"The current site has no web page address (its full URL is "
                                "empty): set one with 'site set FORWARD=http:// URL=...'."};
        std::cout << "action: " << escaped(built->actionUrl) << '\n'
                  << "method: " << escaped(built->method) << '\n'
                  << "content-type: " << escaped(built->contentType) << '\n'
                  << "home: " << escaped(built->homeUrl) << '\n'
                  << "category: " << escaped(built->categoryValue) << '\n'
                  << "body: " << escaped(built->body) << '\n';
        if (!isSendableMethod(built->method))
            throw CommandFailed{methodFailureText(*engine, built->method)};
    });
}

} // namespace

VELTROP_CLI_COMMANDS(registerRequest);

} // namespace veltrop::cli

// veltrop-cli import --save|--submit [--all-engines] (FILE...|--all)
#include "cli/cli.h"
#include "cli/cli_submission.h"

#include "core/app/app_state.h"
#include "core/app/import.h"
#include "core/engines/catalogue.h"

#include <algorithm>
#include <iostream>

namespace veltrop::cli {

namespace {

struct ImportOptions {
    bool save = false;
    bool submit = false;
    bool allEngines = false;
    bool all = false;
    std::vector<std::string> files;
};

// The chosen files in the order the batch directory lists them; a name that is not an
// ordinary file of the batch directory is refused.
std::vector<std::string> selection(const AppDir& dir, const ImportOptions& o) {
    auto listing = listBatchFiles(dir);
    // --all takes the whole listing and ignores any named files.
    if (o.all)
        return listing;
    if (o.files.empty())
        throw CommandFailed{"Name the files of the batch directory to import, or give --all"};
    // Every named file is checked before anything is chosen, so a single unknown name fails the
    // whole command.
    for (const auto& name : o.files)
        if (std::find(listing.begin(), listing.end(), name) == listing.end())
            throw CommandFailed{"No file '" + name + "' in " + dir.path(layout::kBatchDir)};
    std::vector<std::string> chosen;
    // Walking the listing keeps its order and drops repeated names. Example: listing [a, b, c]
    // with files [c, a, c] gives [a, c].
    for (const auto& name : listing)
        if (std::find(o.files.begin(), o.files.end(), name) != o.files.end())
            chosen.push_back(name);
    return chosen;
}

void printImported(const std::vector<std::string>& names, const std::vector<ImportedSite>& sites) {
    // Names and sites are paired by index; the loop stops at the shorter list.
    for (std::size_t i = 0; i < names.size() && i < sites.size(); ++i)
        std::cout << escaped(names[i]) << ": "
                  << (sites[i].profile.empty() ? "no PROFILE, not saved"
                                               : "saved as " + escaped(sites[i].profile))
                  << '\n';
}

// "Submit Selected": the import, then the run on the imported sites.
void submitImported(Context& context, const ImportOptions& o,
                    const std::vector<std::string>& chosen) {
    AppState state;
    state.dir = context.dir();
    state.site = context.site();
    // With --all-engines, the available engines are the index plus the custom engines. Otherwise
    // they stay empty and the import asks for the major engines.
    if (o.allEngines) {
        state.availableEngines = loadEngineIndex(state.dir);
        addCustomEngines(state.dir, state.availableEngines);
    }
    // state.site is the record the run works on, so run() overwrites it with the run's final site
    // and saves it. Debug mode is off.
    CliSubmission submission(context, context.settings(), state.site, false);
    std::vector<ImportedSite> imported;
    const RunEnd end = submission.run([&](SubmissionRun& run) {
        auto result = submitSelected(state, chosen,
                                     o.allEngines ? ImportEngines::All : ImportEngines::Major, run);
        imported = std::move(result.imported);
        return result.end;
    });
    // Printed before requireCompleted, so the imported files are listed even when the run did not
    // complete.
    printImported(chosen, imported);
    submission.requireCompleted(end);
}

void registerImport(CLI::App& app, Context& context) {
    auto o = std::make_shared<ImportOptions>();
    auto* import = app.add_subcommand(
        "import", "Import site files from the batch directory as saved profiles, and submit "
                  "them (see docs/import-files.md)");
    auto* save = import->add_flag("--save", o->save, "Save the files as profiles");
    auto* submit = import->add_flag(
        "--submit", o->submit,
        "Save the files as profiles and submit those with a PROFILE at once (to the major "
        "engines unless --all-engines)");
    // --save and --submit exclude each other; the callback also requires one of them.
    save->excludes(submit);
    import->add_flag("--all-engines", o->allEngines,
                     "With --submit: every available engine instead of the major engines");
    import->add_flag("--all", o->all, "Every file of the batch directory");
    import->add_option("files", o->files, "File names in the batch directory");
    import->callback([&context, o] {
        if (!o->save && !o->submit)
            throw CommandFailed{"Give --save or --submit"};
    if (o->allEngines && !o->submit)
        throw CommandFailed{"--all-engines goes with --submit"};
    const AppDir dir = context.dir();
    const auto chosen = selection(dir, *o);
    if (o->submit) {
        submitImported(context, *o, chosen);
        return;
    }
    SiteRecord current = context.site();
    // saveSelected gets the current site record, and that record is written back to the last-site
    // file afterwards.
    const auto sites = saveSelected(dir, chosen, current, context.platform);
    context.saveSite(current);
    printImported(chosen, sites);
});
} // namespace

} // namespace veltrop::cli

VELTROP_CLI_COMMANDS(registerImport);

} // namespace veltrop::cli

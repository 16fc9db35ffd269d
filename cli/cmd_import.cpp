// veltrop-cli import --save|--submit [--all-engines] (FILE...|--all)
#include "cli/cli.h"

#include "core/ini/text.h"
#include "core/site/import.h"

#include <algorithm>
#include <iostream>

namespace veltrop::cli {

namespace {

struct ImportOptions {
    bool save = false;
    bool all = false;
    std::vector<std::string> files;
};

// The chosen files in the order the batch directory lists them; a name that is not an
// ordinary file of the batch directory is refused.
std::vector<std::string> selection(const AppDir& dir, const ImportOptions& o) {
    const auto listing = listBatchFiles(dir);
    if (o.all)
        return listing;
    if (o.files.empty())
        throw CommandFailed{"Name the files of the batch directory to import, or give --all"};
    for (const auto& name : o.files)
        if (std::find(listing.begin(), listing.end(), name) == listing.end())
            throw CommandFailed{"No file '" + name + "' in " + dir.path(layout::kBatchDir)};
    std::vector<std::string> chosen;
    for (const auto& name : listing)
        if (std::find(o.files.begin(), o.files.end(), name) != o.files.end())
            chosen.push_back(name);
    return chosen;
}

void registerImport(CLI::App& app, Context& context) {
    auto o = std::make_shared<ImportOptions>();
    auto* import = app.add_subcommand(
        "import", "Import site files from the batch directory as saved profiles (see "
                  "docs/import-files.md)");
    auto* save = import->add_flag("--save", o->save, "Save the files as profiles");
    save->required();
    import->add_flag("--all", o->all, "Every file of the batch directory");
    import->add_option("files", o->files, "File names in the batch directory");
    import->callback([&context, o] {
        const AppDir dir = context.dir();
    const auto chosen = selection(dir, *o);
    SiteRecord current = context.site();
    const auto sites = saveSelected(dir, chosen, current, context.platform);
    context.saveSite(current);
    for (std::size_t i = 0; i < chosen.size(); ++i)
        std::cout << chosen[i] << ": "
                  << (sites[i].profile.empty() ? "no PROFILE, not saved"
                                               : "saved as " + sites[i].profile)
                  << '\n';
});
} // namespace

} // namespace veltrop::cli

VELTROP_CLI_COMMANDS(registerImport);

} // namespace veltrop::cli

// The manual reports of the last site, as options of `veltrop-cli submit`:
// --text FILE, --html FILE and --email ADDRESS, written after the run in that order.
#pragma once

#include "cli/cli.h"
#include "core/submit/auto_reports.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace veltrop::cli {

struct ManualReportOptions {
    std::optional<std::string> textFile;
    std::optional<std::string> htmlFile;
    std::optional<std::string> emailAddress;

    bool any() const { return textFile || htmlFile || emailAddress; }
};

// Adds the three options to a command.
void addManualReportOptions(CLI::App& command, ManualReportOptions& options);

// Writes the requested reports of the site the run handled last: the "Text" and "HTML"
// buttons with the file as the save-file choice, then the "E-Mail" button with the address
// as "To:". Messages go to standard error; a report that could not be written or sent
// throws CommandFailed after the others have been tried.
void writeManualReports(const ManualReportOptions& options, Context& context,
                        const SiteRunResults& results, const SiteRecord& site,
                        std::size_t sitesToSubmit);

} // namespace veltrop::cli

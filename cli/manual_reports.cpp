/*
 * Carries out the report options of submit through the same routines the report buttons use: text
 * first, then HTML, then e-mail. Each failure is recorded and the remaining reports are still
 * tried. Afterwards a single CommandFailed names every report that failed.
 */
#include "cli/manual_reports.h"

#include "core/base/files.h"
#include "core/reports/email_report.h"
#include "core/reports/smtp_mail.h"
#include "core/reports/submission_report.h"
#include "core/site/saved_lists.h"

#include <memory>

namespace veltrop::cli {

void addManualReportOptions(CLI::App& command, ManualReportOptions& options) {
    command.add_option("--text", options.textFile,
                       "After the run, write the text report of the last site to FILE");
    command.add_option("--html", options.htmlFile,
                       "After the run, write the HTML report of the last site to FILE");
    command.add_option("--email", options.emailAddress,
                       "After the run, mail the report of the last site to ADDRESS");
}

void writeManualReports(const ManualReportOptions& options, Context& context,
                        const SiteRunResults& results, const SiteRecord& site,
                        std::size_t sitesToSubmit) {
    const Settings settings = context.settings();
    // One date is taken from the clock and shared by all the reports.
    const std::string date = context.clock.shortDate();
    const SubmissionReport report{results, site, settings.orvikName, settings.orvikUrl, date};
    bool autoReportFlag = false;
    std::vector<std::string> failed;
    if (options.textFile) {
        // This is queued as the answer to the next save-file request, and chooseSaveFile hands it
        // out only once. Setting it again before the HTML save keeps that save from getting no
        // file.
        context.platform.nextSaveFile = *options.textFile;
        if (!saveTextReport(report, context.platform, sitesToSubmit, autoReportFlag))
            failed.push_back("text");
    }
    if (options.htmlFile) {
        context.platform.nextSaveFile = *options.htmlFile;
        if (!saveHtmlReport(report, context.platform, sitesToSubmit, autoReportFlag))
            failed.push_back("HTML");
    }
    if (options.emailAddress) {
        SmtpMailSender sender;
        // A MailError is shown and counted like a false return. Any other exception escapes and
        // skips the summary below.
        try {
            if (!mailSubmissionReport(report, std::make_shared<const Settings>(settings),
                                      readCustomMessage(context.dir()), context.platform, sender,
                                      sitesToSubmit, *options.emailAddress))
                failed.push_back("e-mail");
        } catch (const MailError& e) {
            context.platform.showMessage(e.what());
            failed.push_back("e-mail");
        }
    }
    if (!failed.empty()) {
        std::string which;
        for (const auto& f : failed)
            which += (which.empty() ? "" : ", ") + f;
        throw CommandFailed{"Not every report was written (" + which + ").", 1};
    }
}

} // namespace veltrop::cli

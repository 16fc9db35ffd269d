// A submission run on the command line, shared by `submit` and `import --submit`: progress
// and messages go to standard error, one line per engine outcome and a closing summary to
// standard output; Ctrl-C presses Cancel; the automatic reports follow the settings.
#pragma once

#include "cli/cli.h"
#include "core/reports/smtp_mail.h"
#include "core/reports/submission_reports.h"
#include "core/submit/submission_run.h"

#include <functional>
#include <memory>

namespace veltrop::cli {

class CliRunObserver;

class CliSubmission {
public:
    // The run works on site, the current site record.
    CliSubmission(Context& context, Settings settings, SiteRecord& site, bool debug);
    ~CliSubmission();

    // Calls start, which presses "Submit!" on the run, with Ctrl-C as Cancel; then saves the
    // current site and prints the summary line. Returns how the run ended.
    RunEnd run(const std::function<RunEnd(SubmissionRun&)>& start);
    const SubmissionRun& submission() const { return *run_; }
    SubmissionRun& submission() { return *run_; }

    // Throws CommandFailed unless the run completed; an early end says why.
    void requireCompleted(RunEnd end) const;

private:
    Context& context_;
    SiteRecord& site_;
    RunControl control_;
    std::unique_ptr<CliRunObserver> observer_;
    std::shared_ptr<const Settings> settings_;
    SmtpMailSender mailSender_;
    std::unique_ptr<SubmissionReports> reports_;
    std::unique_ptr<SubmissionRun> run_;
};

} // namespace veltrop::cli

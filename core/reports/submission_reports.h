// The automatic reports a submission run writes after each site: HTML and text files
// under "reports/", and the e-mail report to the site's own address.
#pragma once

#include "core/base/app_dir.h"
#include "core/base/long_operation.h"
#include "core/submit/auto_reports.h"

#include <functional>
#include <string>
#include <vector>

namespace veltrop {

class Clock;
class MailSender;
class Platform;

class SubmissionReports : public AutoReports {
public:
    // The settings snapshot and the custom message are asked for when a report is
    // written, so every change made meanwhile counts. clock and sender must outlive this.
    SubmissionReports(AppDir dir, SettingsSource settings,
                      std::function<std::vector<std::string>()> customMessage, const Clock& clock,
                      MailSender& sender);

    // reports/<title>.htm and reports/<title>.txt. Throw IoError (a refused title, a
    // missing "reports" folder, a file that cannot be written).
    void saveHtml(const SiteRunResults& results, const SiteRecord& site) override;
    void saveText(const SiteRunResults& results, const SiteRecord& site) override;
    // sendAutoMailReport (email_report.h) with the current settings and custom message.
    bool sendMail(const SiteRunResults& results, const SiteRecord& site, Platform& user) override;

private:
    AppDir dir_;
    SettingsSource settings_;
    std::function<std::vector<std::string>()> customMessage_;
    const Clock& clock_;
    MailSender& sender_;
};

} // namespace veltrop

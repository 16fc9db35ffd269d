/*
 * Builds a SubmissionReport from a site's run results, the site record, the settings' orvikName
 * and orvikUrl and the clock's short date, then passes it to an HTML file writer, a text file
 * writer or the automatic mail sender. Each of the three methods reads a fresh settings snapshot
 * and date on every call, so nothing is kept between sites. File paths come from
 * automaticReportPath in the application folder, built from the site title and an extension.
 */
#include "core/reports/submission_reports.h"

#include "core/base/platform.h"
#include "core/base/settings.h"
#include "core/reports/email_report.h"
#include "core/reports/submission_report.h"

namespace veltrop {

SubmissionReports::SubmissionReports(AppDir dir, SettingsSource settings,
                                     std::function<std::vector<std::string>()> customMessage,
                                     const Clock& clock, MailSender& sender)
    : dir_(std::move(dir)), settings_(std::move(settings)),
      customMessage_(std::move(customMessage)), clock_(clock), sender_(sender) {}

void SubmissionReports::saveHtml(const SiteRunResults& results, const SiteRecord& site) {
    // settings is a reference read through the snapshot, so the snapshot is held in a local for as
    // long as that reference is used.
    const SettingsSnapshot snapshot = settings_();
    const Settings& settings = *snapshot;
    const std::string date = clock_.shortDate();
    const SubmissionReport report{results, site, settings.orvikName, settings.orvikUrl, date};
    writeHtmlReportFile(automaticReportPath(dir_, site.title, ".htm"), report);
}

void SubmissionReports::saveText(const SiteRunResults& results, const SiteRecord& site) {
    const SettingsSnapshot snapshot = settings_();
    const Settings& settings = *snapshot;
    const std::string date = clock_.shortDate();
    const SubmissionReport report{results, site, settings.orvikName, settings.orvikUrl, date};
    writeTextReportFile(automaticReportPath(dir_, site.title, ".txt"), report);
}

bool SubmissionReports::sendMail(const SiteRunResults& results, const SiteRecord& site,
                                 Platform& user) {
    const SettingsSnapshot snapshot = settings_();
    const Settings& settings = *snapshot;
    const std::string date = clock_.shortDate();
    const SubmissionReport report{results, site, settings.orvikName, settings.orvikUrl, date};
    // The platform is wrapped as the mail observer, and the snapshot itself is passed along with
    // the report, so the sender sees the same settings the report was built from.
    PlatformMailObserver mailUser(user);
    return sendAutoMailReport(report, snapshot, customMessage_(), mailUser, sender_);
}

} // namespace veltrop

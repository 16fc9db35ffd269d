#include "core/reports/email_report.h"

#include "core/base/platform.h"
#include "core/base/settings.h"
#include "core/base/text.h"
#include "core/reports/mail_password.h"
#include "core/reports/report_lines.h"
#include "core/reports/submission_report.h"

#include <iterator>

namespace veltrop {

namespace {

constexpr std::size_t kFieldLimit = 255;

// The messages for a line break in a field of the mail, by the field's name.
std::string lineBreakMessage(std::string_view field) {
    if (field == "recipient")
        return "The E-Mail Address to mail this report to cannot hold a line break.";
    if (field == "subject")
        return "The Subject of this report cannot hold a line break.";
    if (field == "sender name")
        return "The FROM NAME on the options tab cannot hold a line break.";
    return "The return address on the options tab cannot hold a line break.";
}

} // namespace

void appendMailOpening(std::vector<std::string>& lines,
                       const std::vector<std::string>& customMessage) {
    lines.insert(lines.end(), customMessage.begin(), customMessage.end());
    lines.emplace_back();
    lines.emplace_back();
}

void appendMailClosing(std::vector<std::string>& lines, std::string_view reportName,
                       std::string_view reportUrl) {
    lines.emplace_back();
    lines.emplace_back();
    lines.emplace_back();
    lines.push_back("Site Submissions by " + std::string(reportName));
    lines.emplace_back(reportUrl);
}

SubmissionMailBody::SubmissionMailBody(const SubmissionReport& report,
                                       std::vector<std::string> customMessage)
    : results_(report.results), site_(report.site), reportName_(report.reportName),
      reportUrl_(report.reportUrl), date_(report.date), customMessage_(std::move(customMessage)) {}

void SubmissionMailBody::compose(std::vector<std::string>& lines) const {
    const SubmissionReport report{results_, site_, reportName_, reportUrl_, date_};
    appendMailOpening(lines, customMessage_);
    lines.push_back(reportName_ + " Site Submission Report");
    lines.emplace_back(kEqualsLine);
    LinesSink summary;
    writeSummaryBlock(report, summary);
    lines.insert(lines.end(), std::make_move_iterator(summary.lines.begin()),
                 std::make_move_iterator(summary.lines.end()));
    appendMailClosing(lines, reportName_, reportUrl_);
}

std::optional<std::string_view> missingMailSetting(const Settings& settings) {
    if (settings.smtpServer.empty())
        return kNoSmtpServerToOpen;
    if (settings.emailFrom.empty())
        return kNoFromNameToOpen;
    if (settings.emailAddr.empty())
        return kNoReturnAddressToOpen;
    return std::nullopt;
}

bool autoMailSettingsComplete(const Settings& settings) {
    return !settings.smtpServer.empty() && !settings.emailAddr.empty() &&
           !settings.emailFrom.empty() && !settings.emailSubject.empty();
}

bool openEmailReport(ReportKind kind, const Settings& settings, Platform& platform,
                     std::size_t sitesToSubmit) {
    if (const auto missing = missingMailSetting(settings)) {
        platform.showMessage(std::string(*missing));
        return false;
    }
    if (kind == ReportKind::Submission && sitesToSubmit > 1)
        platform.showMessage(std::string(kMultipleSitesNote));
    return true;
}

bool sendmail(const SubmissionReport& report, const Settings& settings,
              std::vector<std::string> customMessage, Platform& platform, MailSender& sender) {
    if (!autoMailSettingsComplete(settings))
        return false;
    const SubmissionMailBody body(report, std::move(customMessage));
    EmailReportDialog dialog(settings, body, platform, sender);
    dialog.loadData();
    dialog.to = report.site.email;
    dialog.send();
    return true;
}

bool mailSubmissionReport(const SubmissionReport& report, const Settings& settings,
                          std::vector<std::string> customMessage, Platform& platform,
                          MailSender& sender, std::size_t sitesToSubmit, const std::string& to) {
    if (!openEmailReport(ReportKind::Submission, settings, platform, sitesToSubmit))
        return false;
    const SubmissionMailBody body(report, std::move(customMessage));
    EmailReportDialog dialog(settings, body, platform, sender);
    dialog.loadData();
    dialog.to = to;
    return dialog.send();
}

EmailReportDialog::EmailReportDialog(const Settings& settings, const ReportBody& body,
                                     Platform& platform, MailSender& sender)
    : settings_(settings), body_(body), platform_(platform), sender_(sender) {}

void EmailReportDialog::loadData() {
    body.clear();
    update(nullptr, 0);
    subject = settings_.emailSubject;
    body_.compose(body);
}

bool EmailReportDialog::send() {
    if (settings_.smtpServer.empty()) {
        platform_.showMessage(std::string(kNoSmtpServerToSend));
        return false;
    }
    if (to.empty()) {
        platform_.showMessage(std::string(kNoRecipient));
        return false;
    }
    MailMessage message;
    message.server = settings_.smtpServer;
    message.recipient = to;
    message.subject = std::string(cutUtf8(subject, kFieldLimit));
    message.fromAddress = std::string(cutUtf8(settings_.emailAddr, kFieldLimit));
    message.fromName = std::string(cutUtf8(settings_.emailFrom, kFieldLimit));
    if (const auto field = fieldWithLineBreak(message)) {
        platform_.showMessage(lineBreakMessage(*field));
        return false;
    }
    const auto security = parseMailSecurity(settings_.smtpSecurity);
    const auto port = parseInt32(settings_.smtpPort.empty() ? "25" : settings_.smtpPort);
    if (!security || !port || *port < 1 || *port > 65535) {
        platform_.showMessage(!security ? std::string(kBadMailSecurity)
                                        : std::string(kBadMailPort));
        return false;
    }
    message.security = *security;
    message.port = *port;
    message.extraCaFile = settings_.smtpCaFile;
    message.user = settings_.smtpUser;
    if (!message.user.empty())
        message.password = mailPassword(settings_, message.server);
    message.body = body;
    update(nullptr, 10);
    sender_.send(message, *this);
    return true;
}

void EmailReportDialog::sendShowingFailure() {
    try {
        send();
    } catch (const MailError& e) {
        platform_.showMessage(e.what());
    }
}

void EmailReportDialog::close() {
    body.clear();
    update(nullptr, 0);
}

void EmailReportDialog::mailEvent(MailEvent event, int percent) {
    switch (event) {
    case MailEvent::ConnectionOpened:
        update("Opening Connection", 20);
        break;
    case MailEvent::PreparingMessage:
        update("Preparing Message", -1);
        break;
    case MailEvent::SendingBegins:
        update("Sending Mail", 30);
        break;
    case MailEvent::Progress:
        update(nullptr, percent);
        break;
    case MailEvent::MailSent:
        update("Mail Sent", -1);
        break;
    case MailEvent::ConnectionClosing:
        update("Closing Connection", 40);
        break;
    case MailEvent::ConnectionClosed:
        update("Connection Closed", 100);
        platform_.playInformationSound();
        break;
    case MailEvent::Error:
        update("Error Sending Mail", -1);
        break;
    case MailEvent::AddressRejected:
        update("Address Rejected", -1);
        break;
    }
}

void EmailReportDialog::update(const char* status, int progress) {
    if (status != nullptr)
        status_ = status;
    if (progress >= 0)
        progress_ = progress;
    if (onChange)
        onChange();
}

} // namespace veltrop

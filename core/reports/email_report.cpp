/*
 * Builds and sends the e-mail reports: it composes a submission report's body as lines, checks the
 * mail settings before the dialog opens and before a send, and turns the dialog's fields into a
 * MailMessage for a MailSender. Control runs from openEmailReport or autoMailSettingsComplete,
 * through EmailReportDialog::loadData, which fills the body through its ReportBody, to send, which
 * copies the fields into a MailReportDraft and calls sendMailReport. During the send,
 * StatusTracker passes each mail event through applyMailEvent into the dialog's MailReportStatus
 * and on to the observer. loadData must run before send, or the subject and body keep whatever
 * they held.
 */
#include "core/reports/email_report.h"

#include "core/base/crlf_lines.h"
#include "core/base/platform.h"
#include "core/base/settings.h"
#include "core/base/text.h"
#include "core/reports/mail_password.h"
#include "core/reports/submission_report.h"

#include <iterator>

namespace veltrop {

namespace {

// Byte limit for the subject, sender address and sender name; the recipient and the body are never
// cut.
constexpr std::size_t kFieldLimit = 255;

// The messages for a line break in a field of the mail, by the field's name.
std::string lineBreakMessage(std::string_view field) {
    if (field == "recipient")
        return "The E-Mail Address to mail this report to cannot hold a line break.";
    if (field == "subject")
        return "The Subject of this report cannot hold a line break.";
    if (field == "sender name")
        return "The FROM NAME on the options tab cannot hold a line break.";
    // Any field name other than the three above, the sender address among them, gets the
    // return-address message.
    return "The return address on the options tab cannot hold a line break.";
}

} // namespace

// With an empty custom message the body starts with the two empty lines.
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
    // writeSummaryBlock takes a whole report, so one is rebuilt from the held parts; the braces
    // follow SubmissionReport's member order: results, site, name, URL, date.
    const SubmissionReport report{results_, site_, reportName_, reportUrl_, date_};
    appendMailOpening(lines, customMessage_);
    lines.push_back(reportName_ + " Site Submission Report");
    lines.emplace_back(kEqualsLine);
    // The summary is written to a separate sink and then moved in, so it lands after the title and
    // the equals line.
    LinesSink summary;
    writeSummaryBlock(report, summary);
    lines.insert(lines.end(), std::make_move_iterator(summary.lines.begin()),
                 std::make_move_iterator(summary.lines.end()));
    appendMailClosing(lines, reportName_, reportUrl_);
}

// The first empty setting wins: with both the server and the address empty, only the server
// message is returned.
std::optional<std::string_view> missingMailSetting(const Settings& settings) {
    if (settings.smtpServer.empty())
        return kNoSmtpServerToOpen;
    if (settings.emailFrom.empty())
        return kNoFromNameToOpen;
    if (settings.emailAddr.empty())
        return kNoReturnAddressToOpen;
    return std::nullopt;
}

// Stricter than missingMailSetting, because the subject is required here too.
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
    // The note only informs: the dialog still opens, and a Ranking report or a list of 0 or 1
    // sites never shows it.
    if (kind == ReportKind::Submission && sitesToSubmit > 1)
        platform.showMessage(std::string(kMultipleSitesNote));
    return true;
}

void PlatformMailObserver::showMessage(const std::string& text) {
    platform_.showMessage(text);
}

void PlatformMailObserver::mailSentSound() {
    platform_.playInformationSound();
}

bool applyMailEvent(MailReportStatus& status, MailEvent event, int percent) {
    // A null text keeps the current status text and a negative progress keeps the progress, so a
    // Progress event with percent 65 leaves "Sending Mail" and sets 65, and MailSent keeps the
    // previous progress value.
    const auto set = [&status](const char* text, int progress) {
        if (text != nullptr)
            status.status = text;
        if (progress >= 0)
            status.progress = progress;
    };
    switch (event) {
    case MailEvent::ConnectionOpened:
        set("Opening Connection", 20);
        break;
    case MailEvent::PreparingMessage:
        set("Preparing Message", -1);
        break;
    case MailEvent::SendingBegins:
        set("Sending Mail", 30);
        break;
    case MailEvent::Progress:
        set(nullptr, percent);
        break;
    case MailEvent::MailSent:
        set("Mail Sent", -1);
        break;
    case MailEvent::ConnectionClosing:
        set("Closing Connection", 40);
        break;
    case MailEvent::ConnectionClosed:
        set("Connection Closed", 100);
        // Only ConnectionClosed returns true, which is what triggers the information sound.
        return true;
    case MailEvent::Error:
        set("Error Sending Mail", -1);
        break;
    case MailEvent::AddressRejected:
        set("Address Rejected", -1);
        break;
    }
    return false;
}

namespace {

// The mail component's events as the dialog's status text and progress value.
class StatusTracker : public MailObserver {
public:
    StatusTracker(MailReportObserver& user, MailReportStatus& status)
        : user_(user), status_(status) {}
    void mailEvent(MailEvent event, int percent) override {
        const bool sound = applyMailEvent(status_, event, percent);
        // The progress is reported before the sound, so the user sees "Connection Closed" at 100
        // before it plays.
        user_.mailProgress(status_.status, status_.progress);
        if (sound)
            user_.mailSentSound();
    }

private:
    MailReportObserver& user_;
    MailReportStatus& status_;
};

} // namespace

bool sendMailReport(const MailReportDraft& draft, const Settings& settings,
                    MailReportObserver& user, MailSender& sender, MailReportStatus& status) {
    if (settings.smtpServer.empty()) {
        user.showMessage(std::string(kNoSmtpServerToSend));
        return false;
    }
    if (draft.to.empty()) {
        user.showMessage(std::string(kNoRecipient));
        return false;
    }
    MailMessage message;
    message.server = settings.smtpServer;
    message.recipient = draft.to;
    // The cut comes before the line-break check, so only the part that is kept gets checked.
    message.subject = std::string(cutUtf8(draft.subject, kFieldLimit));
    message.fromAddress = std::string(cutUtf8(settings.emailAddr, kFieldLimit));
    message.fromName = std::string(cutUtf8(settings.emailFrom, kFieldLimit));
    if (const auto field = fieldWithLineBreak(message)) {
        user.showMessage(lineBreakMessage(*field));
        return false;
    }
    const auto security = parseMailSecurity(settings.smtpSecurity);
    // An empty port means 25; text that is not a number, or a value such as 0 or 70000, is
    // refused, and a bad security setting takes precedence over a bad port in the message.
    const auto port = parseInt32(settings.smtpPort.empty() ? "25" : settings.smtpPort);
    if (!security || !port || *port < 1 || *port > 65535) {
        user.showMessage(!security ? std::string(kBadMailSecurity) : std::string(kBadMailPort));
        return false;
    }
    message.security = *security;
    message.port = *port;
    message.extraCertificates = settings.mailCertificateFiles();
    message.user = settings.smtpUser;
    // The password is looked up per server, and only when a user name is set.
    if (!message.user.empty())
        message.password = mailPassword(settings, message.server);
    message.body = draft.body;
    // Progress 10 is shown before the connection starts, with the status text left as it was.
    status.progress = 10;
    user.mailProgress(status.status, status.progress);
    StatusTracker tracker(user, status);
    // A MailError thrown here leaves this function, with status holding whatever the last event
    // set.
    sender.send(message, tracker);
    return true;
}

bool sendAutoMailReport(const SubmissionReport& report, SettingsSnapshot settings,
                        std::vector<std::string> customMessage, MailReportObserver& user,
                        MailSender& sender) {
    if (!autoMailSettingsComplete(*settings))
        return false;
    const SubmissionMailBody body(report, std::move(customMessage));
    // The snapshot is moved into the dialog after it has been checked; settings must not be used
    // past this line.
    EmailReportDialog dialog(std::move(settings), body, user, sender);
    dialog.loadData();
    // loadData leaves "To:" untouched, so it is set afterwards; the outcome of send is ignored.
    dialog.to = report.site.email;
    dialog.send();
    return true;
}

bool mailSubmissionReport(const SubmissionReport& report, SettingsSnapshot settings,
                          std::vector<std::string> customMessage, Platform& platform,
                          MailSender& sender, std::size_t sitesToSubmit, const std::string& to) {
    if (!openEmailReport(ReportKind::Submission, *settings, platform, sitesToSubmit))
        return false;
    const SubmissionMailBody body(report, std::move(customMessage));
    // PlatformMailObserver keeps the base's empty mailProgress, so status and progress changes are
    // not shown here.
    PlatformMailObserver user(platform);
    EmailReportDialog dialog(std::move(settings), body, user, sender);
    dialog.loadData();
    dialog.to = to;
    return dialog.send();
}

// body_ is a reference: the ReportBody must outlive the dialog, as the stack-local bodies of both
// callers do.
EmailReportDialog::EmailReportDialog(SettingsSnapshot settings, const ReportBody& reportBody,
                                     MailReportObserver& user, MailSender& sender)
    : settings_(std::move(settings)), body_(reportBody), user_(user), sender_(sender) {}

void EmailReportDialog::loadData() {
    // compose appends, so without this clear a second load would double the body.
    body.clear();
    status_.progress = 0;
    user_.mailProgress(status_.status, status_.progress);
    subject = settings_->emailSubject;
    body_.compose(body);
}

bool EmailReportDialog::send() {
    const MailReportDraft draft{to, subject, body};
    return sendMailReport(draft, *settings_, user_, sender_, status_);
}

// send's return value is dropped, and only MailError is caught; any other exception propagates.
void EmailReportDialog::sendShowingFailure() {
    try {
        send();
    } catch (const MailError& e) {
        user_.showMessage(e.what());
    }
}

// The recipient, the subject and the status text stay as they are.
void EmailReportDialog::close() {
    body.clear();
    status_.progress = 0;
    user_.mailProgress(status_.status, status_.progress);
}

void EmailReportDialog::mailEvent(MailEvent event, int percent) {
    // A temporary tracker per event is enough, because the state lives in status_.
    StatusTracker(user_, status_).mailEvent(event, percent);
}

} // namespace veltrop

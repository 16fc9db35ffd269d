// The e-mail report dialog as a model: the report kind, the recipient, the subject,
// the body, the status text and the progress value, with Send and Close. The automatic
// e-mail report of a run and the command line use it without a window. The desktop's mail
// window keeps the same fields in its own widgets (the user edits them there) and sends
// them through sendMailReport, as this model's Send does.
#pragma once

#include "core/base/long_operation.h"
#include "core/reports/smtp_mail.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

class Platform;
struct Settings;
struct SiteRecord;
struct SiteRunResults;
struct SubmissionReport;

enum class ReportKind { Submission, Ranking };

inline constexpr std::string_view kNoSmtpServerToOpen =
    "You must specify an SMTP server on the options tab before you can use EMAIL reports";
inline constexpr std::string_view kNoFromNameToOpen =
    "You must specify a FROM NAME on the options tab before you can use EMAIL reports";
inline constexpr std::string_view kNoReturnAddressToOpen =
    "You must specify a return address on the options tab before you can use EMAIL reports";
inline constexpr std::string_view kNoSmtpServerToSend =
    "You have not defined an SMTP Server on the Options tab of the main form.";
inline constexpr std::string_view kBadMailSecurity =
    "The mail security on the options tab must be none, starttls or tls.";
inline constexpr std::string_view kBadMailPort =
    "The mail server port on the options tab must be a number from 1 to 65535.";
inline constexpr std::string_view kNoRecipient =
    "You must specify an E-Mail Address to mail this report to.";
// The body of one report kind, composed each time the dialog loads its data.
class ReportBody {
public:
    virtual ~ReportBody() = default;
    virtual ReportKind kind() const = 0;
    // Appends the lines of the body.
    virtual void compose(std::vector<std::string>& lines) const = 0;
};

// Every e-mail report opens with the custom message and two empty lines, and closes with
// three empty lines, "Site Submissions by " + report name, and the report URL.
void appendMailOpening(std::vector<std::string>& lines,
                       const std::vector<std::string>& customMessage);
void appendMailClosing(std::vector<std::string>& lines, std::string_view reportName,
                       std::string_view reportUrl);

// The submission report: opening, report name + " Site Submission Report", a line of
// equals signs, the summary block of the text report, closing.
class SubmissionMailBody : public ReportBody {
public:
    // The results and the site the report refers to must outlive the body.
    SubmissionMailBody(const SubmissionReport& report, std::vector<std::string> customMessage);
    ReportKind kind() const override { return ReportKind::Submission; }
    void compose(std::vector<std::string>& lines) const override;

private:
    const SiteRunResults& results_;
    const SiteRecord& site_;
    std::string reportName_;
    std::string reportUrl_;
    std::string date_;
    std::vector<std::string> customMessage_;
};

// The message of the first empty one of SMTP server, mail-from name and mail-from
// address (the subject is not required), or nothing when all are filled in.
std::optional<std::string_view> missingMailSetting(const Settings& settings);
// Whether the automatic path may mail: SMTP server, mail-from address, mail-from name
// and subject all filled in.
bool autoMailSettingsComplete(const Settings& settings);

// Opening the dialog ("E-Mail" on the Submit page, "EMAIL Report" on the Ranking page):
// the settings checks with their messages and, for a submission report, the
// multiple-sites note when the Sites to Submit list holds more than one entry. Returns
// whether the dialog may be shown.
bool openEmailReport(ReportKind kind, const Settings& settings, Platform& platform,
                     std::size_t sitesToSubmit);

// What an e-mail send shows the user. A send runs on its caller's thread and speaks only
// through this: its messages (each call returns once the user has answered it), the
// dialog's status text and progress value, and the information sound when the connection
// has closed.
class MailReportObserver {
public:
    virtual ~MailReportObserver() = default;
    virtual void showMessage(const std::string& text) = 0;
    virtual void mailProgress(const std::string& /*status*/, int /*progress*/) {}
    virtual void mailSentSound() {}
};

// A MailReportObserver that shows the messages and plays the sound through a Platform (the
// command line, and the automatic e-mail of a run, whose Platform speaks through the run's
// own observer).
class PlatformMailObserver : public MailReportObserver {
public:
    explicit PlatformMailObserver(Platform& platform) : platform_(platform) {}
    void showMessage(const std::string& text) override;
    void mailSentSound() override;

private:
    Platform& platform_;
};

// The dialog's fields as they stand when "Send" is pressed: the send works on this copy.
struct MailReportDraft {
    std::string to;                // "To:"
    std::string subject;           // "Subject:"
    std::vector<std::string> body; // the body, line by line
};

// How a send left the dialog's status text and progress value.
struct MailReportStatus {
    std::string status;
    int progress = 0;
};

// The status text and progress value that a mail component event leaves, starting from
// status; the information sound is due when it returns true (the connection closed).
bool applyMailEvent(MailReportStatus& status, MailEvent event, int percent);

// Send: refuses with a message (and returns false) when no SMTP server is set, when "To:"
// is empty, or when the recipient, the subject, the sender name or the sender address
// holds a line break; otherwise mails the draft (subject and sender cut to 255 bytes) and
// returns true. The status text and progress go to user as they change, starting from
// status, which holds the last of them when it returns. A failure of the mail component
// throws MailError, its text for the user.
bool sendMailReport(const MailReportDraft& draft, const Settings& settings,
                    MailReportObserver& user, MailSender& sender, MailReportStatus& status);

// The automatic e-mail report of one site: false, sending nothing and showing nothing,
// when the SMTP server, the mail-from address, the mail-from name or the subject is
// empty (the run then shows kCannotAutoMail, core/submit/run_observer.h). Otherwise a dialog
// that is never shown composes the submission report (loadData), takes the site's e-mail
// address as "To:" and performs Send: an empty address shows its message, a failure of the
// mail component throws MailError. Returns true in both cases.
bool sendAutoMailReport(const SubmissionReport& report, SettingsSnapshot settings,
                        std::vector<std::string> customMessage, MailReportObserver& user,
                        MailSender& sender);

// The "E-Mail" button without a window, for the command line: the opening checks (and
// the multiple-sites note), then a dialog composed by loadData, "To:" set to the address
// and Send. Returns whether the mail went out; a failure of the mail component throws
// MailError.
bool mailSubmissionReport(const SubmissionReport& report, SettingsSnapshot settings,
                          std::vector<std::string> customMessage, Platform& platform,
                          MailSender& sender, std::size_t sitesToSubmit, const std::string& to);

// The e-mail report dialog without its window: the fields, "Send" and "Close". It reads
// the settings from the snapshot it was given (a copy, never the Options page's own), and
// speaks to the user only through its observer.
class EmailReportDialog : public MailObserver {
public:
    EmailReportDialog(SettingsSnapshot settings, const ReportBody& reportBody,
                      MailReportObserver& user, MailSender& sender);

    ReportKind kind() const { return body_.kind(); }

    std::string to;                // "To:", empty when the dialog opens
    std::string subject;           // "Subject:"
    std::vector<std::string> body; // the editable body, line by line
    const std::string& status() const { return status_.status; }
    int progress() const { return status_.progress; }

    // Empties the body, sets the progress to 0 and the subject from the settings, then
    // composes the body of the report kind. Runs each time the dialog is shown.
    void loadData();

    // Send (sendMailReport) with the dialog's fields. The dialog closes afterwards
    // whatever the outcome.
    bool send();
    // The "Send" button: send(), and a mail component failure shown as a message.
    void sendShowingFailure();
    // "Close": empties the body and sets the progress to 0; nothing is sent.
    void close();

    // A mail component event: the status text and progress it leaves go to the observer.
    void mailEvent(MailEvent event, int percent) override;

private:
    SettingsSnapshot settings_;
    const ReportBody& body_;
    MailReportObserver& user_;
    MailSender& sender_;
    MailReportStatus status_;
};

} // namespace veltrop

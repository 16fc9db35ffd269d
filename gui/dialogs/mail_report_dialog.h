// The e-mail report dialog "Veltrop E-Mail Report", for both report kinds: "To:" and
// "Subject:" side by side, the report body in a fixed-pitch editable text, the status text
// and progress bar of a send, and "Close" and "Send".
//
// Whoever opens it composes the body first (the submission report, the ranking report)
// and has checked the mail settings (openEmailReport). Send mails on a worker thread while
// the dialog keeps painting its status and progress; the dialog closes once Send has run,
// whatever the outcome.
#pragma once

#include "core/base/long_operation.h"
#include "core/reports/email_report.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;

namespace veltrop {
class MailSender;
class Platform;
} // namespace veltrop

namespace veltrop::gui {

class MailBridge;

class MailReportDialog : public QDialog {
    Q_OBJECT
public:
    // body: the report's lines; settings: the snapshot the dialog reads (the subject when it
    // opens, the server and the sender when it sends); platform shows the messages.
    MailReportDialog(ReportKind kind, std::vector<std::string> body, SettingsSnapshot settings,
                     Platform& platform, std::shared_ptr<MailSender> sender,
                     QWidget* parent = nullptr);

    ReportKind kind() const { return kind_; }
    QLineEdit* toField() const { return to_; }
    QLineEdit* subjectField() const { return subject_; }
    QPlainTextEdit* bodyText() const { return body_; }
    QLabel* statusText() const { return status_; }
    QProgressBar* progressBar() const { return progress_; }
    // Whether the last Send handed the mail to the server.
    bool sent() const { return sent_; }

signals:
    // The status text or the progress value changed during a send.
    void progressShown(const QString& status, int progress);

private slots:
    void send();
    void closeWithoutSending();

private:
    // The body afresh, progress 0, the subject from the settings: done as the dialog is made,
    // for it is made each time it opens.
    void loadData();

    ReportKind kind_;
    std::vector<std::string> bodyLines_;
    SettingsSnapshot settings_;
    Platform& platform_;
    MailBridge* bridge_;
    std::shared_ptr<MailSender> sender_;
    bool sent_ = false;
    QLineEdit* to_;
    QLineEdit* subject_;
    QPlainTextEdit* body_;
    QLabel* status_;
    QProgressBar* progress_;
};

} // namespace veltrop::gui

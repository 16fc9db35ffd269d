/*
 * Builds the e-mail report dialog and runs one send from it. The constructor lays out the To and
 * Subject fields, a fixed-pitch body editor, a status label and a 0 to 100 progress bar, wires the
 * buttons, and only then calls loadData to fill the body from the given lines and the subject from
 * the settings snapshot. The bridge's progress reports are passed on as the dialog's own
 * progressShown signal, and one lambda turns that signal into label text and bar value. Send
 * gathers the edited fields into a draft, hands it to sendMailReport through runInBackground, and
 * accepts the dialog whatever the outcome; Close clears the body and rejects.
 */
#include "gui/dialogs/mail_report_dialog.h"

#include "core/base/platform.h"
#include "core/reports/smtp_mail.h"
#include "gui/plumbing/background.h"
#include "gui/plumbing/mail_bridge.h"
#include "gui/widgets/help_context.h"
#include "gui/widgets/window_placement.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrop::gui {

namespace {

// Help contexts given to setHelpContext: the first for the To, Subject and body fields, the second
// for Close and Send.
constexpr int kFieldsHelp = 3012;
constexpr int kButtonsHelp = 1013;

} // namespace

// The bridge is created with the dialog as its Qt parent, so it is deleted with the dialog.
MailReportDialog::MailReportDialog(ReportKind kind, std::vector<std::string> body,
                                   SettingsSnapshot settings, Platform& platform,
                                   std::shared_ptr<MailSender> sender, QWidget* parent)
    : QDialog(parent), kind_(kind), bodyLines_(std::move(body)), settings_(std::move(settings)),
      platform_(platform), bridge_(new MailBridge(platform, this)), sender_(std::move(sender)) {
    setObjectName(QStringLiteral("Temailreport"));
    setWindowTitle(tr("Veltrop E-Mail Report"));

    to_ = new QLineEdit(this);
    to_->setObjectName(QStringLiteral("mailto"));
    subject_ = new QLineEdit(this);
    subject_->setObjectName(QStringLiteral("subject"));
    auto* toLabel = new QLabel(tr("To:"), this);
    toLabel->setBuddy(to_);
    auto* subjectLabel = new QLabel(tr("Subject:"), this);
    subjectLabel->setBuddy(subject_);
    auto* fields = new QGridLayout;
    fields->addWidget(toLabel, 0, 0);
    fields->addWidget(subjectLabel, 0, 1);
    fields->addWidget(to_, 1, 0);
    fields->addWidget(subject_, 1, 1);

    body_ = new QPlainTextEdit(this);
    body_->setObjectName(QStringLiteral("body"));
    // Fixed pitch with no wrapping keeps each report line on one text row; long lines scroll
    // sideways instead, which is why both scroll bars stay on.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setStyleHint(QFont::TypeWriter);
    body_->setFont(fixed);
    QPalette black = body_->palette();
    black.setColor(QPalette::Text, Qt::black);
    body_->setPalette(black);
    body_->setLineWrapMode(QPlainTextEdit::NoWrap);
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    body_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (QWidget* field : {static_cast<QWidget*>(to_), static_cast<QWidget*>(subject_),
                           static_cast<QWidget*>(body_)})
        setHelpContext(field, kFieldsHelp);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("mailprog"));
    status_->setMinimumWidth(140);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progressBar"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    // Close is kept from being an auto-default button and Send is the default, so Enter in a field
    // sends.
    close->setAutoDefault(false);
    auto* sendButton = new QPushButton(tr("Send"), this);
    sendButton->setObjectName(QStringLiteral("sendButton"));
    sendButton->setDefault(true);
    setHelpContext(close, kButtonsHelp);
    setHelpContext(sendButton, kButtonsHelp);
    connect(close, &QPushButton::clicked, this, &MailReportDialog::closeWithoutSending);
    connect(sendButton, &QPushButton::clicked, this, &MailReportDialog::send);
    // Signal-to-signal connection: whatever the bridge reports goes out again as the dialog's own
    // progressShown, so listeners outside see it too.
    connect(bridge_, &MailBridge::progressShown, this, &MailReportDialog::progressShown);
    // With the dialog as context object, Qt queues any emission made from another thread onto the
    // dialog's thread before this lambda touches the widgets.
    connect(this, &MailReportDialog::progressShown, this, [this](const QString& text, int value) {
        status_->setText(text);
        progress_->setValue(value);
    });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_);
    bottom->addWidget(progress_, 1);
    bottom->addWidget(close);
    bottom->addWidget(sendButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(body_, 1);
    layout->addLayout(bottom);
    resize(560, 440);
    centreOnScreen(*this);
    // Must come after every widget exists, since it writes to the body, the bar and the subject.
    loadData();
}

// Joins the lines with single newlines, e.g. {"a", "b"} becomes "a\nb"; an empty vector gives an
// empty body.
void MailReportDialog::loadData() {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(bodyLines_.size()));
    for (const std::string& line : bodyLines_)
        lines << QString::fromStdString(line);
    body_->setPlainText(lines.join(QLatin1Char('\n')));
    progress_->setValue(0);
    subject_->setText(QString::fromStdString(settings_->emailSubject));
}

void MailReportDialog::send() {
    MailReportDraft draft;
    draft.to = to_->text().toStdString();
    draft.subject = subject_->text().toStdString();
    // Splitting keeps empty parts, so a body ending in a newline gives a last empty line; "a\nb\n"
    // becomes "a", "b", "".
    const QStringList lines = body_->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines)
        draft.body.push_back(line.toStdString());
    // The send starts from the status text and progress value currently shown.
    MailReportStatus status{status_->text().toStdString(), progress_->value()};
    // Only MailError is caught and shown; sent_ is assigned only when sendMailReport returns, so
    // after a MailError it keeps its earlier value.
    try {
        sent_ = runInBackground(
            [&] { return sendMailReport(draft, *settings_, *bridge_, *sender_, status); });
    } catch (const MailError& e) {
        platform_.showMessage(e.what());
    }
    // Reached after a send or a shown MailError alike, so the dialog closes either way.
    accept();
}

// Leaves sent_ untouched and rejects, so the caller sees the dialog as cancelled.
void MailReportDialog::closeWithoutSending() {
    body_->clear();
    progress_->setValue(0);
    reject();
}

} // namespace veltrop::gui

/*
 * Builds the Mail Server dialog around its own copy of the settings and writes edited values into
 * that copy only when OK passes the port check. The port, user, password command and certificate
 * file are line edits made by addField. The security box stores the kSmtpSecurity constants as
 * item data, so the saved value is that constant, not the translated label. The password field and
 * Store button are usable only when keyringAvailable reports a keyring. storePassword takes the
 * typed password out of the field, stores it with storeMailPassword in a background run and
 * reports through the platform; the password never goes into settings_.
 */
#include "gui/dialogs/mail_server_dialog.h"

#include "core/base/platform.h"
#include "core/base/text.h"
#include "core/reports/email_report.h"
#include "core/reports/mail_password.h"
#include "core/reports/smtp_mail.h"
#include "gui/plumbing/background.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace veltrop::gui {

namespace {

// Short conversion from std::string to QString, used for every value shown.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Makes a named line edit with the value and a tooltip; the cursor is put at 0 so a long value
// shows its beginning rather than its end.
QLineEdit* addField(QWidget* parent, const char* name, const std::string& value,
                    const QString& hint) {
    auto* field = new QLineEdit(qs(value), parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setToolTip(hint);
    field->setCursorPosition(0);
    return field;
}

} // namespace

MailServerDialog::MailServerDialog(const Settings& settings, Platform& platform, QWidget* parent)
    : QDialog(parent), settings_(settings), platform_(platform) {
    setObjectName(QStringLiteral("TMailServer"));
    setWindowTitle(tr("Mail Server"));

    // The server is only shown here, not edited; the label says so when the settings hold no
    // server.
    auto* server = new QLabel(settings_.smtpServer.empty()
                                  ? tr("No SMTP Server is set on the Options page.")
                                  : tr("SMTP Server: %1").arg(qs(settings_.smtpServer)),
                              this);
    server->setObjectName(QStringLiteral("smtpServerLabel"));

    portField_ = addField(this, "smtpPortField", settings_.smtpPort,
                          tr("The port of the SMTP server when its name gives none (25, 587 "
                             "for STARTTLS, 465 for TLS)."));
    portField_->setMaximumWidth(80);
    securityBox_ = new QComboBox(this);
    securityBox_->setObjectName(QStringLiteral("smtpSecurityBox"));
    securityBox_->setToolTip(tr("How the connection is protected. The server's certificate is "
                                "always verified."));
    securityBox_->addItem(tr("None"), QString::fromLatin1(kSmtpSecurityNone.data()));
    securityBox_->addItem(tr("STARTTLS"), QString::fromLatin1(kSmtpSecurityStartTls.data()));
    securityBox_->addItem(tr("TLS"), QString::fromLatin1(kSmtpSecurityTls.data()));
    const auto security = parseMailSecurity(settings_.smtpSecurity);
    // A security value that parseMailSecurity cannot read, or any value other than StartTls and
    // Tls, selects "None" (index 0); StartTls selects 1 and Tls selects 2, matching the order of
    // the addItem calls.
    securityBox_->setCurrentIndex(!security                             ? 0
                                  : *security == MailSecurity::StartTls ? 1
                                  : *security == MailSecurity::Tls      ? 2
                                                                        : 0);
    userField_ = addField(this, "smtpUserField", settings_.smtpUser,
                          tr("The user name of the server's login; empty: no login."));

    passwordField_ = new QLineEdit(this);
    passwordField_->setObjectName(QStringLiteral("smtpPasswordField"));
    passwordField_->setEchoMode(QLineEdit::Password);
    passwordField_->setToolTip(tr("Typed here, the password goes to the desktop keyring only."));
    storePasswordButton_ = new QPushButton(tr("Store in Keyring"), this);
    storePasswordButton_->setObjectName(QStringLiteral("storePasswordButton"));
    connect(storePasswordButton_, &QPushButton::clicked, this, &MailServerDialog::storePassword);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(passwordField_, 1);
    passwordRow->addWidget(storePasswordButton_);

    keyringLabel_ = new QLabel(this);
    keyringLabel_->setObjectName(QStringLiteral("keyringLabel"));
    keyringLabel_->setWordWrap(true);
    keyringLabel_->setText(
        keyringAvailable()
            ? tr("The password is kept in the desktop keyring, never in a file.")
            : tr("No desktop keyring can be reached: name a command that prints the password, "
                 "or set %1.")
                  .arg(QString::fromLatin1(kMailPasswordVariable)));
    // Without a keyring both the field and the Store button are disabled, so nothing can be typed
    // for storing; the label then points to the command or the environment variable instead.
    storePasswordButton_->setEnabled(keyringAvailable());
    passwordField_->setEnabled(keyringAvailable());

    passwordCommandField_ =
        addField(this, "smtpPasswordCommandField", settings_.smtpPasswordCommand,
                 tr("A command whose first line of output is the password (it is used "
                    "before the keyring)."));
    caFileField_ =
        addField(this, "smtpCaFileField", settings_.smtpCaFile,
                 tr("A PEM file of certificates to trust beyond the system's; empty: none."));
    auto* caBrowse = new QToolButton(this);
    caBrowse->setObjectName(QStringLiteral("smtpCaFileBrowse"));
    caBrowse->setText(QStringLiteral("..."));
    connect(caBrowse, &QToolButton::clicked, this, &MailServerDialog::chooseCaFile);
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(caFileField_, 1);
    caRow->addWidget(caBrowse);

    auto* form = new QFormLayout;
    form->addRow(tr("Port:"), portField_);
    form->addRow(tr("Security:"), securityBox_);
    form->addRow(tr("User Name:"), userField_);
    form->addRow(tr("Password:"), passwordRow);
    form->addRow(QString(), keyringLabel_);
    form->addRow(tr("Password Command:"), passwordCommandField_);
    form->addRow(tr("Extra Certificates:"), caRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &MailServerDialog::acceptIfValid);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(server);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(460);
}

// Stores the typed password for the typed user at the settings' server, then reports the outcome
// in a message.
void MailServerDialog::storePassword() {
    const std::string user = userField_->text().toStdString();
    // The password leaves the field at once, whatever happens to it.
    std::string password = passwordField_->text().toStdString();
    // The field is emptied before any check, so even a refused attempt leaves nothing in it.
    passwordField_->clear();
    // Both the server and the user name are needed to store a password; the empty-password check
    // comes second, so a missing server or user is reported first.
    if (settings_.smtpServer.empty() || user.empty()) {
        platform_.showMessage("Set the SMTP Server on the Options page and the User Name here "
                              "before storing a password.");
        return;
    }
    if (password.empty()) {
        platform_.showMessage("Type the password to store first.");
        return;
    }
    // A local copy of the server, so the background lambda captures only locals of this call.
    const std::string server = settings_.smtpServer;
    std::optional<std::string> problem;
    // A returned text from storeMailPassword is the problem to show; no value means it was stored.
    // Any std::exception thrown is shown the same way as a returned problem.
    try {
        // The keyring is reached over the session bus; that may take a moment.
        problem = runInBackground(
            [&server, &user, &password] { return storeMailPassword(server, user, password); });
    } catch (const std::exception& e) {
        problem = e.what();
    }
    // The local copy is overwritten with zero bytes as soon as it is no longer needed.
    password.assign(password.size(), '\0');
    platform_.showMessage(problem ? *problem
                                  : "The password for " + user + " at " + server +
                                        " is stored in the keyring.");
}

// The chooser offers PEM files and all files; when it returns no file, the field keeps its text.
void MailServerDialog::chooseCaFile() {
    const auto chosen = platform_.chooseOpenFile(
        {"PEM certificates|*.pem;*.crt|All files|*", "pem", "Select Certificates to Trust"});
    if (chosen)
        caFileField_->setText(qs(*chosen));
}

// A blank port counts as 25; otherwise the trimmed text must parse as a whole number from 1 to
// 65535. For example, " 587 " is stored as "587", while "0", "70000" or "abc" show kBadMailPort,
// put the focus back on the port field and leave the dialog open.
void MailServerDialog::acceptIfValid() {
    const std::string port = portField_->text().trimmed().toStdString();
    const auto number = parseInt32(port.empty() ? "25" : port);
    if (!number || *number < 1 || *number > 65535) {
        platform_.showMessage(std::string(kBadMailPort));
        portField_->setFocus();
        return;
    }
    settings_.smtpPort = port.empty() ? "25" : port;
    // The item data is stored, not the shown label; the user, command and certificate file are
    // stored exactly as typed, without trimming.
    settings_.smtpSecurity = securityBox_->currentData().toString().toStdString();
    settings_.smtpUser = userField_->text().toStdString();
    settings_.smtpPasswordCommand = passwordCommandField_->text().toStdString();
    settings_.smtpCaFile = caFileField_->text().toStdString();
    accept();
}

} // namespace veltrop::gui

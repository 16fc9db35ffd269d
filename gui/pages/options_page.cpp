/*
 * Builds the Options page's widgets at fixed positions and ties most of them to a member of the
 * shared settings through a pointer-to-member, so a user edit writes into state().settings at
 * once. Each bound field and check box is recorded with its member in textSettings_ or switches_,
 * and showState walks those lists to push the settings back into the widgets; signal blockers and
 * Qt's textEdited, which fires only on user edits, keep that refresh from writing the settings
 * again. The proxy port goes through the core's proxyPortEdited instead of a direct write. The
 * error log buttons read or clear the log through the platform, and the mail server dialog copies
 * back only the SMTP fields.
 */
#include "gui/pages/options_page.h"

#include "core/base/platform.h"
#include "core/submit/error_log.h"
#include "gui/dialogs/error_log_viewer.h"
#include "gui/dialogs/mail_server_dialog.h"
#include "gui/plumbing/background.h"
#include "gui/plumbing/modal_runner.h"
#include "gui/widgets/help_context.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace veltrop::gui {

namespace {

// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QLabel* addLabel(QWidget* parent, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

// Each group carries its own help context, so help on any control inside it can reach the group's
// topic.
QGroupBox* addGroup(QWidget* parent, const QString& title, const QString& objectName,
                    int helpContext, const QRect& geometry) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(objectName);
    group->setGeometry(geometry);
    setHelpContext(group, helpContext);
    return group;
}

// An empty memo yields no lines, not one empty line, because splitting an empty string gives a
// single empty element; "a\n" still gives {"a", ""}, which joins back to the same text in
// showState.
std::vector<std::string> memoLines(const QPlainTextEdit* memo) {
    std::vector<std::string> lines;
    const QString text = memo->toPlainText();
    if (text.isEmpty())
        return lines;
    for (const QString& line : text.split('\n'))
        lines.push_back(line.toStdString());
    return lines;
}

// The height of one field row, in pixels, shared by every row on the page.
constexpr int kRow = 22;

} // namespace

OptionsPage::OptionsPage(PageContext& context, QWidget* parent) : TabPage(context, parent) {
    setHelpContext(this, helpTopic::kOptionsPage);
    setObjectName(QStringLiteral("optionsPage"));

    // Left column.
    QGroupBox* report =
        addGroup(this, tr("Report Data:"), QStringLiteral("reportGroup"), 7001, {6, 2, 290, 74});
    addLabel(report, tr("Name on Reports:"), {8, 20, 112, kRow});
    addTextSetting(report, QStringLiteral("reportNameField"), {}, &Settings::orvikName,
                   {122, 20, 160, kRow});
    addLabel(report, tr("URL on Reports:"), {8, 46, 112, kRow});
    addTextSetting(report, QStringLiteral("reportUrlField"), {}, &Settings::orvikUrl,
                   {122, 46, 160, kRow});

    QGroupBox* proxy = addGroup(this, tr("Firewall / Proxy:"), QStringLiteral("proxyGroup"), 7002,
                                {6, 78, 290, 74});
    proxyCheck_ = addSwitch(proxy, QStringLiteral("proxyCheck"), tr("Proxy Server"),
                            tr("Click if you are using a proxy server."), &Settings::proxy,
                            {8, 20, 104, kRow});
    proxyServerField_ = addTextSetting(proxy, QStringLiteral("proxyServerField"),
                                       tr("Enter your proxy server if you go through one."),
                                       &Settings::proxyServer, {112, 20, 170, kRow});
    addLabel(proxy, tr("Port"), {112, 46, 40, kRow});
    proxyPortField_ = new QLineEdit(proxy);
    proxyPortField_->setObjectName(QStringLiteral("proxyPortField"));
    proxyPortField_->setToolTip(tr("The port your Proxy Server is on."));
    proxyPortField_->setGeometry(152, 46, 70, kRow);
    // The check box already writes Settings::proxy through addSwitch; this second connection greys
    // out the server and port fields whenever it is cleared.
    connect(proxyCheck_, &QCheckBox::toggled, this, &OptionsPage::enableProxyFields);
    // The port is not bound like the other text settings: each edit is handed with the platform to
    // the core's proxyPortEdited, and showState writes the field back only when it differs.
    connect(proxyPortField_, &QLineEdit::textEdited, this, &OptionsPage::proxyPortEdited);

    QGroupBox* mail = addGroup(this, tr("E-Mail Reports:"), QStringLiteral("mailGroup"), 7003,
                               {6, 154, 290, 124});
    // One row per mail text setting; the loop below lays them out 25 pixels apart, at y = 20, 45,
    // 70 and 95, inside the 124-pixel group.
    const struct {
        const char* name;
        QString caption;
        QString hint;
        std::string Settings::*setting;
    } mailFields[] = {
        {"smtpServerField", tr("SMTP Server:"), tr("The SMTP server you send mail through."),
         &Settings::smtpServer},
        {"mailFromAddressField", tr("Mail From Address:"),
         tr("Your e-mail address.  This is the reply to address for outgoing mail."),
         &Settings::emailAddr},
        {"mailFromNameField", tr("Mail From Name:"),
         tr("Outgoing mail will show as being from this name."), &Settings::emailFrom},
        {"mailSubjectField", tr("Subject:"), tr("Default subject of outgoing e-mail reports."),
         &Settings::emailSubject},
    };
    int y = 20;
    for (const auto& field : mailFields) {
        addLabel(mail, field.caption, {8, y, 114, kRow});
        addTextSetting(mail, QString::fromLatin1(field.name), field.hint, field.setting,
                       {122, y, 160, kRow});
        y += 25;
    }

    auto* customLabel = addLabel(this, tr("Custom Message for E-Mail Reports:"), {8, 280, 288, 18});
    setHelpContext(customLabel, 7006);
    customMessageMemo_ = new QPlainTextEdit(this);
    customMessageMemo_->setObjectName(QStringLiteral("customMessageMemo"));
    customMessageMemo_->setToolTip(tr("Enter a message to include at the top of E-Mail reports"));
    customMessageMemo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    customMessageMemo_->setTabChangesFocus(true);
    customMessageMemo_->setGeometry(6, 298, 290, 80);
    setHelpContext(customMessageMemo_, 7006);
    // Every change, including a paste or a deletion, replaces the whole customMessage with the
    // memo's current lines.
    connect(customMessageMemo_, &QPlainTextEdit::textChanged, this,
            [this] { state().customMessage = memoLines(customMessageMemo_); });

    // Right column.
    QGroupBox* sounds =
        addGroup(this, tr("Wav Sounds:"), QStringLiteral("soundGroup"), 7004, {302, 2, 290, 176});
    // Rows 0 to 3 sit 39 pixels apart in addSoundRow; the last check box is at y = 135 and its
    // file field at 153, inside the 176-pixel group.
    addSoundRow(sounds, 0, QStringLiteral("subwavchk"), tr("After Each Submission"),
                tr("Check to play a WAV sound after each engine submission."),
                &Settings::wavSubmission, QStringLiteral("subwav"), &Settings::submissionWav);
    addSoundRow(sounds, 1, QStringLiteral("sitewavchk"), tr("After Each Site Run"),
                tr("Check to play a WAV sound after each site is completed on batch runs."),
                &Settings::wavSiteRun, QStringLiteral("sitewav"), &Settings::siteRunWav);
    addSoundRow(sounds, 2, QStringLiteral("completewavchk"), tr("After Completion"),
                tr("Check to play a WAV sound after a full run is completed."),
                &Settings::wavComplete, QStringLiteral("completewav"), &Settings::completeWav);
    addSoundRow(sounds, 3, QStringLiteral("failwavchk"), tr("After Each Failure"),
                tr("Check to play a WAV sound when an engine submission fails."),
                &Settings::wavFailure, QStringLiteral("failwav"), &Settings::failureWav);

    QGroupBox* autoReports = addGroup(this, tr("Auto Reports:"), QStringLiteral("autoReportGroup"),
                                      7005, {302, 180, 290, 82});
    auto* autoLabel = addLabel(
        autoReports, tr("Check for each type of report to be auto-generated after each site run:"),
        {8, 18, 274, 34});
    autoLabel->setWordWrap(true);
    addSwitch(autoReports, QStringLiteral("emailcheck"), tr("E-Mail"),
              tr("Click if you would like E-Mail reports auto-generated and sent after each site "
                 "run"),
              &Settings::autoMail, {8, 54, 80, kRow});
    addSwitch(autoReports, QStringLiteral("htmlcheck"), tr("HTML"),
              tr("Click if you would like HTML reports auto-generated after each site run"),
              &Settings::autoHtml, {100, 54, 80, kRow});
    addSwitch(autoReports, QStringLiteral("textcheck"), tr("Text"),
              tr("Click if you would like Text reports auto-generated after each site run"),
              &Settings::autoText, {192, 54, 80, kRow});

    auto* timeOutLabel = addLabel(this, tr("Time Out:"), {308, 268, 64, kRow});
    setHelpContext(timeOutLabel, 7009);
    // Editable so any number of seconds can be typed; NoInsert keeps typed values out of the list
    // of choices.
    timeOutBox_ = new QComboBox(this);
    timeOutBox_->setObjectName(QStringLiteral("timeoutcb"));
    timeOutBox_->setEditable(true);
    timeOutBox_->setInsertPolicy(QComboBox::NoInsert);
    for (int seconds : {5, 10, 15, 20, 25, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120})
        timeOutBox_->addItem(QString::number(seconds));
    timeOutBox_->setGeometry(374, 268, 70, kRow);
    setHelpContext(timeOutBox_, 7009);
    addLabel(this, tr("seconds"), {450, 268, 60, kRow});
    // editTextChanged fires both for typing and for picking a list item; the text is stored as
    // typed, with no check that it is a number.
    connect(timeOutBox_, &QComboBox::editTextChanged, this,
            [this](const QString& text) { state().settings.httpTimeOut = text.toStdString(); });

    updateDataButton_ = new QPushButton(tr("Update Engine Data"), this);
    updateDataButton_->setObjectName(QStringLiteral("updateDataButton"));
    updateDataButton_->setGeometry(302, 298, 142, 26);
    updateDataButton_->setToolTip(tr("Connect to Norvane and retrieve updated engine data files."));
    // The page only re-emits the click; it opens nothing itself.
    connect(updateDataButton_, &QPushButton::clicked, this, &OptionsPage::updateDataRequested);
    clearErrorLogButton_ = new QPushButton(tr("Clear Error Log"), this);
    clearErrorLogButton_->setObjectName(QStringLiteral("BitBtn8"));
    clearErrorLogButton_->setToolTip(tr("Delete Veltrop ErrorLog File."));
    clearErrorLogButton_->setGeometry(302, 330, 142, 26);
    viewErrorLogButton_ = new QPushButton(tr("View Error Log"), this);
    viewErrorLogButton_->setObjectName(QStringLiteral("BitBtn4"));
    viewErrorLogButton_->setToolTip(tr("View Veltrop Error Log"));
    viewErrorLogButton_->setGeometry(450, 330, 142, 26);
    mailServerButton_ = new QPushButton(tr("Mail Server..."), this);
    mailServerButton_->setObjectName(QStringLiteral("mailServerButton"));
    mailServerButton_->setGeometry(450, 298, 142, 26);
    mailServerButton_->setToolTip(
        tr("Port, security and login of the SMTP server that sends E-Mail reports."));
    connect(mailServerButton_, &QPushButton::clicked, this, &OptionsPage::editMailServer);

    // Certificates every secure connection trusts beyond the system's: downloads,
    // submissions and mail alike.
    addLabel(this, tr("Trusted CAs:"), {308, 360, 84, kRow - 2});
    // The certificate file is an ordinary bound text setting, so showState refreshes it with the
    // others.
    QLineEdit* caFileField = addTextSetting(
        this, QStringLiteral("caFileField"),
        tr("A PEM file of certificates (a private certificate authority) that every secure "
           "connection trusts beyond the system's; empty: none."),
        &Settings::caFile, {394, 360, 170, kRow - 2});
    addBrowseButton(
        this, caFileField, &Settings::caFile,
        {"PEM certificates|*.pem;*.crt|All files|*", "pem", "Select Certificates to Trust"},
        {568, 360, 24, kRow - 2});
    connect(clearErrorLogButton_, &QPushButton::clicked, this, &OptionsPage::clearErrorLogFile);
    connect(viewErrorLogButton_, &QPushButton::clicked, this, &OptionsPage::viewErrorLog);
}

// textEdited fires only on user edits, never on setText, so showState can set the field without
// writing the same value back into the settings.
QLineEdit* OptionsPage::addTextSetting(QWidget* parent, const QString& objectName,
                                       const QString& hint, std::string Settings::*setting,
                                       const QRect& geometry) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setToolTip(hint);
    field->setGeometry(geometry);
    connect(field, &QLineEdit::textEdited, this, [this, setting](const QString& text) {
        state().settings.*setting = text.toStdString();
    });
    // Recorded so showState can find each field's setting again.
    textSettings_.emplace_back(field, setting);
    return field;
}

// Unlike textEdited, toggled also fires on setChecked, which is why showState blocks each box's
// signals while it sets it.
QCheckBox* OptionsPage::addSwitch(QWidget* parent, const QString& objectName, const QString& text,
                                  const QString& hint, bool Settings::*setting,
                                  const QRect& geometry) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(objectName);
    box->setToolTip(hint);
    box->setGeometry(geometry);
    connect(box, &QCheckBox::toggled, this,
            [this, setting](bool checked) { state().settings.*setting = checked; });
    switches_.emplace_back(box, setting);
    return box;
}

void OptionsPage::addSoundRow(QGroupBox* group, int row, const QString& checkName,
                              const QString& text, const QString& hint, bool Settings::*enabled,
                              const QString& fileName, std::string Settings::*file) {
    // Each row is 39 pixels tall: an 18-pixel check box and, below it, the file field and its
    // browse button; row 2 puts the box at y = 96 and the field at 114.
    const int y = 18 + row * 39;
    addSwitch(group, checkName, text, hint, enabled, {8, y, 274, 18});
    QLineEdit* field = addTextSetting(group, fileName, tr("Wav Filename and Path"), file,
                                      {26, y + 18, 228, kRow - 2});
    addBrowseButton(group, field, file, {"WAV files|*.WAV", "WAV", "Select a WAV Sound"},
                    {258, y + 18, 24, kRow - 2});
}

// The button's object name is the field's name plus "Browse", for example "subwavBrowse".
void OptionsPage::addBrowseButton(QWidget* parent, QLineEdit* field, std::string Settings::*setting,
                                  const OpenFileChoice& choice, const QRect& geometry) {
    auto* browse = new QToolButton(parent);
    browse->setObjectName(field->objectName() + QStringLiteral("Browse"));
    browse->setText(QStringLiteral("..."));
    browse->setGeometry(geometry);
    // The choice is captured by value, so the lambda does not depend on the caller's object after
    // this returns.
    connect(browse, &QToolButton::clicked, this, [this, field, setting, choice] {
        const auto chosen = platform().chooseOpenFile(choice);
        // A cancelled choice leaves both the field and the setting unchanged.
        if (!chosen)
            return;
        // setText below does not emit textEdited, so the setting has to be written here as well.
        state().settings.*setting = *chosen;
        field->setText(QString::fromStdString(*chosen));
    });
}

// Pushes the settings and the custom message into every widget, without letting that refresh feed
// back into the state.
void OptionsPage::showState() {
    const Settings& settings = state().settings;
    for (const auto& [field, setting] : textSettings_) {
        // Only a field whose text differs is reset, so a field the user is typing in keeps its
        // text and cursor.
        if (field->text() != qs(settings.*setting)) {
            field->setText(qs(settings.*setting));
            // Puts the cursor at the start so a long value shows its beginning.
            field->setCursorPosition(0);
        }
    }
    for (const auto& [box, setting] : switches_) {
        // Without the blocker, setChecked would emit toggled and write the same value back, and
        // would also run enableProxyFields for the proxy box.
        const QSignalBlocker blocker(box);
        box->setChecked(settings.*setting);
    }
    if (proxyPortField_->text() != qs(settings.proxyPort))
        proxyPortField_->setText(qs(settings.proxyPort));
    // Called directly because the blocked proxy check box could not reach enableProxyFields above.
    enableProxyFields(settings.proxy);
    if (timeOutBox_->currentText() != qs(settings.httpTimeOut)) {
        // Blocked so editTextChanged does not write the time-out straight back into the settings.
        const QSignalBlocker blocker(timeOutBox_);
        timeOutBox_->setEditText(qs(settings.httpTimeOut));
    }
    // Compares lines rather than text, so a memo that already matches is left alone and keeps its
    // cursor and scroll position.
    if (memoLines(customMessageMemo_) != state().customMessage) {
        QStringList lines;
        for (const std::string& line : state().customMessage)
            lines << qs(line);
        // Blocked because textChanged would otherwise rebuild customMessage from the memo just
        // set.
        const QSignalBlocker blocker(customMessageMemo_);
        customMessageMemo_->setPlainText(lines.join('\n'));
    }
}

void OptionsPage::enableProxyFields(bool enabled) {
    proxyServerField_->setEnabled(enabled);
    proxyPortField_->setEnabled(enabled);
}

void OptionsPage::proxyPortEdited(const QString& text) {
    veltrop::proxyPortEdited(state(), text.toStdString(), platform());
}

// The open viewer's list is emptied only when clearing succeeded; lastViewer_ is a QPointer, so it
// is null once that viewer has been destroyed.
void OptionsPage::clearErrorLogFile() {
    if (clearErrorLog(ErrorLog(), platform()) && lastViewer_)
        lastViewer_->clearList();
}

void OptionsPage::viewErrorLog() {
    // Stays empty, so no viewer opens, when the read produces no lines.
    std::optional<std::vector<std::string>> lines;
    try {
        // The log grows with every failed submission; it is read off the GUI thread.
        lines = runInBackground([this] { return veltrop::viewErrorLog(ErrorLog(), platform()); });
    } catch (const std::exception& e) {
        // A failed read is reported in a message and opens no viewer.
        platform().showMessage(e.what());
        return;
    }
    if (!lines)
        return;
    // Parented to the window and shown without blocking; a viewer opened earlier stays open, but
    // only this newest one is emptied by Clear Error Log.
    lastViewer_ = new ErrorLogViewer(*lines, ErrorLog(), platform(), window());
    lastViewer_->show();
}

void OptionsPage::editMailServer() {
    // A cancelled dialog changes nothing.
    MailServerDialog dialog(state().settings, platform(), window());
    if (modals().run(dialog) != QDialog::Accepted)
        return;
    Settings& settings = state().settings;
    const Settings& edited = dialog.settings();
    // Only the SMTP port, security, user, password command and CA file are taken from the dialog;
    // any other setting it holds is ignored.
    settings.smtpPort = edited.smtpPort;
    settings.smtpSecurity = edited.smtpSecurity;
    settings.smtpUser = edited.smtpUser;
    settings.smtpPasswordCommand = edited.smtpPasswordCommand;
    settings.smtpCaFile = edited.smtpCaFile;
}

} // namespace veltrop::gui

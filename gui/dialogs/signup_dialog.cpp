/*
 * Builds the "First Time Use" form, reads it back as a SignupForm and posts it through sendSignup
 * on an OperationThread. send copies the form on the GUI thread, disables the continue button and
 * sets the wait cursor. The thread's finished signal then reaches requestEnded, which undoes both
 * and accepts the dialog only when the outcome is Sent. reject and the destructor raise the shared
 * cancel signal and wait for the thread, so the worker's lambda, which writes into this object,
 * has ended before the dialog goes. The proxy fields stay hidden, and out of the form, until the
 * proxy button is pressed.
 */
#include "gui/dialogs/signup_dialog.h"

#include "core/base/platform.h"
#include "gui/plumbing/operation_thread.h"
#include "gui/plumbing/signup_bridge.h"
#include "gui/widgets/window_placement.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace veltrop::gui {

namespace {
// The field is owned by parent through Qt's parent-child ownership, and its object name lets it be
// looked up by name.
QLineEdit* addField(QWidget* parent, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    return field;
}
} // namespace

SignupDialog::SignupDialog(SettingsSnapshot settings, Platform& platform, QWidget* parent)
    : QDialog(parent), settings_(std::move(settings)), bridge_(new SignupBridge(platform, this)),
      thread_(new OperationThread(this)) {
    setObjectName(QStringLiteral("maillistform"));
    setWindowTitle(tr("First Time Use"));

    auto* heading = new QLabel(tr("Thank you for trying Veltrop."), this);
    heading->setObjectName(QStringLiteral("heading"));
    QFont large = heading->font();
    large.setBold(true);
    // The heading's point size is half again the default, e.g. 10 pt becomes 15 pt.
    large.setPointSizeF(large.pointSizeF() * 1.5);
    heading->setFont(large);
    auto* privacy = new QLabel(tr("Please enter your name and e-mail in the spaces provided "
                                  "below.  This information will be kept by Norvane for internal "
                                  "use only, and will not be released."),
                               this);
    privacy->setWordWrap(true);
    auto* noMail = new QLabel(tr("You will not receive any e-mail from us except for a "
                                 "confirmation mail unless you select one of the e-mail "
                                 "notification options below."),
                              this);
    noMail->setWordWrap(true);

    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("signupGroup"));
    firstName_ = addField(group, "firstNameEdit");
    lastName_ = addField(group, "lastNameEdit");
    email_ = addField(group, "emailEdit");
    veltropNews_ =
        new QCheckBox(tr("I would like to receive Veltrop announcements via e-mail."), group);
    veltropNews_->setObjectName(QStringLiteral("veltropNewsBox"));
    // Both announcement boxes start checked, so form() reports true for each unless the user
    // clears it.
    veltropNews_->setChecked(true);
    norvaneNews_ =
        new QCheckBox(tr("I would like to receive other Norvane announcements via E-Mail."), group);
    norvaneNews_->setObjectName(QStringLiteral("norvaneNewsBox"));
    norvaneNews_->setChecked(true);
    auto* fields = new QGridLayout(group);
    fields->addWidget(new QLabel(tr("First Name:"), group), 0, 0);
    fields->addWidget(firstName_, 0, 1);
    fields->addWidget(new QLabel(tr("Last Name:"), group), 0, 2);
    fields->addWidget(lastName_, 0, 3);
    fields->addWidget(new QLabel(tr("E-Mail:"), group), 1, 0);
    // The e-mail field spans columns 1 to 3, the width of both name pairs together.
    fields->addWidget(email_, 1, 1, 1, 3);
    fields->addWidget(veltropNews_, 2, 0, 1, 4);
    fields->addWidget(norvaneNews_, 3, 0, 1, 4);

    proxyButton_ = new QPushButton(
        tr("Click here if you connect to the Internet thorugh a Proxy Server"), this);
    proxyButton_->setObjectName(QStringLiteral("proxyButton"));
    proxyButton_->setAutoDefault(false);
    serverLabel_ = new QLabel(tr("Server:"), this);
    server_ = addField(this, "serverEdit");
    portLabel_ = new QLabel(tr("Port:"), this);
    port_ = addField(this, "portEdit");
    // The port is kept as text and sent unchecked, and only once the proxy fields have been shown.
    port_->setText(QStringLiteral("80"));
    port_->setMaximumWidth(70);
    auto* proxyRow = new QHBoxLayout;
    proxyRow->addWidget(proxyButton_, 1);
    proxyRow->addWidget(serverLabel_);
    proxyRow->addWidget(server_, 1);
    proxyRow->addWidget(portLabel_);
    proxyRow->addWidget(port_);
    // Hidden widgets take no room in the row, so at first the row holds only the proxy button.
    for (QWidget* widget : {static_cast<QWidget*>(serverLabel_), static_cast<QWidget*>(server_),
                            static_cast<QWidget*>(portLabel_), static_cast<QWidget*>(port_)})
        widget->hide();

    continueButton_ = new QPushButton(
        tr("Make sure you are connected to the Internet and click to continue"), this);
    continueButton_->setObjectName(QStringLiteral("continueButton"));
    continueButton_->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    layout->addWidget(privacy);
    layout->addWidget(noMail);
    layout->addWidget(group);
    layout->addLayout(proxyRow);
    layout->addWidget(continueButton_);

    connect(proxyButton_, &QPushButton::clicked, this, &SignupDialog::showProxyFields);
    connect(continueButton_, &QPushButton::clicked, this, &SignupDialog::send);
    connect(thread_, &OperationThread::finished, this, &SignupDialog::requestEnded);

    // The height is fixed from the layout as first built, with the proxy fields still hidden.
    setFixedWidth(470);
    setFixedHeight(sizeHint().height());
    centreOnScreen(*this);
}

// Cancel comes first so a request in progress can stop early; the wait is needed because the
// worker's lambda uses this object's members.
SignupDialog::~SignupDialog() {
    cancel_.cancel();
    thread_->waitForEnd();
}

SignupForm SignupDialog::form() const {
    SignupForm form;
    form.firstName = firstName_->text().toStdString();
    form.lastName = lastName_->text().toStdString();
    form.email = email_->text().toStdString();
    form.veltropAnnouncements = veltropNews_->isChecked();
    form.norvaneAnnouncements = norvaneNews_->isChecked();
    // The proxy server and port enter the form only after showProxyFields; before that, the form
    // keeps SignupForm's own defaults for them.
    if (proxyFieldsShown_) {
        form.showProxyFields();
        form.proxyServer = server_->text().toStdString();
        form.proxyPort = port_->text().toStdString();
    }
    return form;
}

bool SignupDialog::requestInProgress() const {
    return thread_->running();
}

// Nothing hides the fields again, so proxyFieldsShown_ stays true for the dialog's life.
void SignupDialog::showProxyFields() {
    proxyFieldsShown_ = true;
    proxyButton_->hide();
    for (QWidget* widget : {static_cast<QWidget*>(serverLabel_), static_cast<QWidget*>(server_),
                            static_cast<QWidget*>(portLabel_), static_cast<QWidget*>(port_)})
        widget->show();
}

void SignupDialog::send() {
    // A second click while a request runs is ignored, as well as the button being disabled.
    if (thread_->running())
        return;
    continueButton_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The form is copied by value here on the GUI thread, so the worker never reads the widgets;
    // outcome_ is written on the worker and read in requestEnded after finished.
    thread_->start([this, filled = form()] {
        outcome_ = sendSignup(filled, settings_, client_, *bridge_, &cancel_);
    });
}

// The cursor restore pairs with the override in send. When the outcome is anything but Sent, the
// dialog stays open with the button enabled for another try.
void SignupDialog::requestEnded() {
    QApplication::restoreOverrideCursor();
    continueButton_->setEnabled(true);
    if (outcome_ == SignupOutcome::Sent)
        accept();
}

// Escape or closing the window lands here: the GUI waits until the worker returns before the
// dialog rejects.
void SignupDialog::reject() {
    cancel_.cancel();
    thread_->waitForEnd();
    QDialog::reject();
}

} // namespace veltrop::gui

// "Mail Server": how e-mail reports reach a submission server (port, security, login,
// extra trusted certificates) and where the login's password comes from. The password is
// typed into a hidden field and goes straight to the desktop keyring; it is never shown,
// kept in the dialog after storing, or written to the settings. Without a keyring the
// user names a command that prints it (or sets VELTROP_SMTP_PASSWORD).
#pragma once

#include "core/base/settings.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace veltrop {
class Platform;
}

namespace veltrop::gui {

class MailServerDialog : public QDialog {
    Q_OBJECT
public:
    // settings: the values shown; OK puts the edited ones into settings() (the caller
    // takes them over).
    MailServerDialog(const Settings& settings, Platform& platform, QWidget* parent = nullptr);

    // The settings with the dialog's values.
    const Settings& settings() const { return settings_; }

private slots:
    void storePassword();
    void chooseCaFile();
    void acceptIfValid();

private:
    Settings settings_;
    Platform& platform_;
    QLineEdit* portField_ = nullptr;
    QComboBox* securityBox_ = nullptr;
    QLineEdit* userField_ = nullptr;
    QLineEdit* passwordField_ = nullptr;
    QPushButton* storePasswordButton_ = nullptr;
    QLabel* keyringLabel_ = nullptr;
    QLineEdit* passwordCommandField_ = nullptr;
    QLineEdit* caFileField_ = nullptr;
};

} // namespace veltrop::gui

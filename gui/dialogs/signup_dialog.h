// The "First Time Use" sign-up form shown at start-up until the program has once been
// closed normally: the user's name, e-mail address and announcement choices, posted to
// the sign-up endpoint on a worker thread while the form shows the busy cursor. Closing
// the form ends a request in progress before the form goes.
#pragma once

#include "core/base/long_operation.h"
#include "core/signup/signup.h"
#include "core/submit/http_client.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace veltrop {
class Platform;
}

namespace veltrop::gui {

class OperationThread;
class SignupBridge;

class SignupDialog : public QDialog {
    Q_OBJECT
public:
    SignupDialog(SettingsSnapshot settings, Platform& platform, QWidget* parent = nullptr);
    ~SignupDialog() override;

    // The form as the user filled it.
    SignupForm form() const;
    bool requestInProgress() const;
    // How the last request ended; none before the first has ended.
    const std::optional<SignupOutcome>& outcome() const { return outcome_; }

public slots:
    void reject() override;

private slots:
    void showProxyFields();
    void send();

private:
    void requestEnded();

    SettingsSnapshot settings_;
    SignupBridge* bridge_;
    HttpClient client_;
    CancelSignal cancel_;
    OperationThread* thread_;
    std::optional<SignupOutcome> outcome_;
    bool proxyFieldsShown_ = false;

    QLineEdit* firstName_;
    QLineEdit* lastName_;
    QLineEdit* email_;
    QCheckBox* veltropNews_;
    QCheckBox* norvaneNews_;
    QPushButton* proxyButton_;
    QLabel* serverLabel_;
    QLineEdit* server_;
    QLabel* portLabel_;
    QLineEdit* port_;
    QPushButton* continueButton_;
};

} // namespace veltrop::gui

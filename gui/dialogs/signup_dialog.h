// The "First Time Use" sign-up form shown at start-up until the program has once been
// closed normally. For now it only greets the user; the form itself comes later.
#pragma once

#include <QDialog>

namespace veltrop::gui {

class SignupDialog : public QDialog {
    Q_OBJECT
public:
    explicit SignupDialog(QWidget* parent = nullptr);
};

} // namespace veltrop::gui

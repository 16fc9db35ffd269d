// Every modal dialog of our own (profile, engine list, batch list dialogs, sign-up, About)
// is run through a ModalRunner, so the tests can answer it in advance instead of waiting
// on a real modal loop. Message boxes and file dialogs go through the Platform instead.
#pragma once

class QDialog;

namespace veltrop::gui {

class ModalRunner {
public:
    virtual ~ModalRunner() = default;
    // Runs the dialog modally and returns its result (QDialog::Accepted or Rejected).
    virtual int run(QDialog& dialog) = 0;
};

// The desktop's runner: QDialog::exec().
class ExecModalRunner : public ModalRunner {
public:
    int run(QDialog& dialog) override;
};

} // namespace veltrop::gui

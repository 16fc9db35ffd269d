/*
 * Runs the dialog in its own modal event loop until it closes.
 */
#include "gui/plumbing/modal_runner.h"

#include <QDialog>

namespace veltrop::gui {

int ExecModalRunner::run(QDialog& dialog) {
    return dialog.exec();
}

} // namespace veltrop::gui

/*
 * Turns the e-mail send's observer calls into GUI effects. A message blocks the sender until it is
 * closed, progress becomes a signal, and the sent sound is queued to the GUI thread without
 * waiting.
 */
#include "gui/plumbing/mail_bridge.h"

#include "core/base/platform.h"

#include <QMetaObject>

namespace veltrop::gui {

MailBridge::MailBridge(Platform& user, QObject* parent) : Bridge(user, parent) {}

void MailBridge::showMessage(const std::string& text) {
    showMessageAndWait(text);
}

void MailBridge::mailProgress(const std::string& status, int progress) {
    emit progressShown(qText(status), progress);
}

void MailBridge::mailSentSound() {
    QMetaObject::invokeMethod(
        this, [this] { user().playInformationSound(); }, Qt::QueuedConnection);
}

} // namespace veltrop::gui

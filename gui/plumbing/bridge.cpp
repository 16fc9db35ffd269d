/*
 * Helpers shared by every bridge: a message shown through the user's Platform on the GUI thread
 * while the calling thread waits, and UTF-8 text turned into QString.
 */
#include "gui/plumbing/bridge.h"

#include "core/base/platform.h"
#include "gui/plumbing/gui_thread.h"

namespace veltrop::gui {

Bridge::Bridge(Platform& user, QObject* parent) : QObject(parent), user_(user) {}

void Bridge::showMessageAndWait(const std::string& text) {
    callOnGuiThread(*this, [this, &text] { user_.showMessage(text); });
}

QString Bridge::qText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace veltrop::gui

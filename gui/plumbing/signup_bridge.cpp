/*
 * The sign-up request's only observer call: a message the request waits on until it is closed.
 */
#include "gui/plumbing/signup_bridge.h"

namespace veltrop::gui {

SignupBridge::SignupBridge(Platform& user, QObject* parent) : Bridge(user, parent) {}

void SignupBridge::showMessage(const std::string& text) {
    showMessageAndWait(text);
}

} // namespace veltrop::gui

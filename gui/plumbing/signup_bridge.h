// The sign-up request's bridge to the "First Time Use" form (bridge.h).
#pragma once

#include "core/signup/signup.h"
#include "gui/plumbing/bridge.h"

namespace veltrop::gui {

class SignupBridge : public Bridge, public SignupObserver {
    Q_OBJECT
public:
    explicit SignupBridge(Platform& user, QObject* parent = nullptr);

    void showMessage(const std::string& text) override;
};

} // namespace veltrop::gui

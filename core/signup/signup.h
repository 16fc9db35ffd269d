// The "First Time Use" form: the user's name, e-mail address and announcement choices,
// posted to the maker's sign-up endpoint.
#pragma once

#include "core/base/long_operation.h"

#include <string>

namespace veltrop {

class CancelSignal;
class HttpClient;

struct SignupForm {
    std::string firstName;
    std::string lastName;
    std::string email;
    bool veltropAnnouncements = true; // "I would like to receive Veltrop announcements via e-mail."
    bool norvaneAnnouncements =
        true; // "I would like to receive other Norvane announcements via E-Mail."
    // "Click here if you connect to the Internet thorugh a Proxy Server" shows the form's
    // own proxy fields; the proxy of the Options page is never used here.
    bool proxyFieldsShown = false;
    std::string proxyServer;      // "Server:"; empty: no proxy
    std::string proxyPort = "80"; // "Port:"

    void showProxyFields() { proxyFieldsShown = true; }
};

// The form body: the three fields form-encoded, then the chosen announcement fields.
std::string signupBody(const SignupForm& form);

enum class SignupOutcome {
    Sent,      // "Thank you for using Veltrop" was shown; the form closes
    Failed,    // the request failed; nothing shown, the form stays open
    BadPort,   // the port was refused with a message; nothing was sent
    Cancelled, // the cancel ended the request; nothing shown
};

// The messages of the sign-up, each returning once the user has closed it.
class SignupObserver {
public:
    virtual ~SignupObserver() = default;
    virtual void showMessage(const std::string& text) = 0;
};

// "Make sure you are connected to the Internet and click to continue": posts the form to
// the sign-up endpoint of the settings (endpoints.signupUrl) with the client's own user
// agent; the settings' proxy is not used, only the form's own fields. A completed request, or one
// answered with one of the redirects "302 Found", "302 Moved Temporarily" and "302 Document Found",
// counts as sent. A request that has not ended after timeoutMs fails like any other request.
// Cancelling cancel (from any thread) ends the request within 200 ms.
inline constexpr long kSignupTimeoutMs = 30000;
SignupOutcome sendSignup(const SignupForm& form, const SettingsSnapshot& settings,
                         HttpClient& client, SignupObserver& observer,
                         CancelSignal* cancel = nullptr, long timeoutMs = kSignupTimeoutMs);

} // namespace veltrop

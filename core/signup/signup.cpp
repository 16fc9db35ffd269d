#include "core/signup/signup.h"

#include "core/base/text.h"
#include "core/submit/form_encoding.h"
#include "core/submit/http_client.h"

#include <array>
#include <string_view>

namespace veltrop {

namespace {

// The redirects the maker's server answers with once it has taken the form.
constexpr std::array<std::string_view, 3> kRedirectsTaken = {
    "151: 302 Found", "151: 302 Moved Temporarily", "151: 302 Document Found"};

} // namespace

std::string signupBody(const SignupForm& form) {
    std::string body = "First=" + formEncode(form.firstName) +
                       "&Last=" + formEncode(form.lastName) + "&E-Mail=" + formEncode(form.email);
    // The fixed values go in their form-encoded spelling, a blank as "+", so the server
    // reads them back exactly as written.
    if (form.veltropAnnouncements)
        body += "&Veltrop=Veltrop+Announcements";
    if (form.norvaneAnnouncements)
        body += "&Norvane=Other+Norvane+Announcements";
    return body;
}

SignupOutcome sendSignup(const SignupForm& form, const SettingsSnapshot& settings,
                         HttpClient& client, SignupObserver& observer, CancelSignal* cancel,
                         long timeoutMs) {
    const std::string body = signupBody(form);
    std::uint16_t port = 80;
    if (!form.proxyPort.empty()) {
        try {
            const std::int32_t value = toInt32(form.proxyPort);
            if (value < 1 || value > 65535) {
                observer.showMessage("'" + form.proxyPort + "' is not a valid port number");
                return SignupOutcome::BadPort;
            }
            port = static_cast<std::uint16_t>(value);
        } catch (const ConvertError& e) {
            observer.showMessage(e.what());
            return SignupOutcome::BadPort;
        }
    }

    HttpRequest request;
    request.method = "POST";
    request.url = settings->endpoints.signupUrl;
    request.body = body;
    request.contentType = "application/x-www-form-urlencoded";
    request.userAgent.clear(); // the client's own default
    request.proxyServer = form.proxyServer;
    request.proxyPort = port;
    request.extraCertificates = settings->webCertificateFiles();
    // A server that never answers must not hold the form for ever: the request then fails
    // like any other, silently, and the form stays open.
    request.timeoutMs = timeoutMs;
    request.cancel = cancel;
    try {
        client.perform(request);
    } catch (const HttpError& e) {
        if (cancel != nullptr && cancel->cancelled())
            return SignupOutcome::Cancelled;
        const std::string_view text = e.what();
        bool taken = false;
        for (auto redirect : kRedirectsTaken)
            taken = taken || text == redirect;
        if (!taken)
            return SignupOutcome::Failed;
    }
    observer.showMessage("Thank you for using Veltrop");
    return SignupOutcome::Sent;
}

} // namespace veltrop

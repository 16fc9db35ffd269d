#include "core/signup/signup.h"

#include "core/base/platform.h"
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

SignupOutcome sendSignup(const SignupForm& form, const std::string& url, HttpClient& client,
                         Platform& platform, long timeoutMs) {
    const std::string body = signupBody(form);
    std::uint16_t port = 80;
    if (!form.proxyPort.empty()) {
        try {
            const std::int32_t value = toInt32(form.proxyPort);
            if (value < 1 || value > 65535) {
                platform.showMessage("'" + form.proxyPort + "' is not a valid port number");
                return SignupOutcome::BadPort;
            }
            port = static_cast<std::uint16_t>(value);
        } catch (const ConvertError& e) {
            platform.showMessage(e.what());
            return SignupOutcome::BadPort;
        }
    }

    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = body;
    request.contentType = "application/x-www-form-urlencoded";
    request.userAgent.clear(); // the client's own default
    request.proxyServer = form.proxyServer;
    request.proxyPort = port;
    // A server that never answers must not hold the form for ever: the request then fails
    // like any other, silently, and the form stays open.
    request.timeoutMs = timeoutMs;
    try {
        client.perform(request);
    } catch (const HttpError& e) {
        const std::string_view text = e.what();
        bool taken = false;
        for (auto redirect : kRedirectsTaken)
            taken = taken || text == redirect;
        if (!taken)
            return SignupOutcome::Failed;
    }
    platform.showMessage("Thank you for using Veltrop");
    return SignupOutcome::Sent;
}

} // namespace veltrop

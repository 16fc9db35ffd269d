/*
 * Tests the sign-up form's submission: how signupBody form-encodes the fields and optional boxes,
 * and how sendSignup posts that body and maps the answer to a SignupOutcome. Each test points a
 * fresh Settings at a local simulated server through at(). It then calls sendSignup with an
 * HttpClient and a Messages observer, and checks the outcome, the messages shown and the requests
 * the server recorded. A successful send shows one thank-you message. Failures, time-outs and
 * cancellation show none, and a bad proxy port shows its own message and sends nothing.
 */
#include "core/signup/signup.h"
#include "core/submit/http_client.h"
#include "tests/peers/engine_simulator.h"
#include "tests/support/test_authority.h"
#include "tests/support/test_support.h"
#include "tests/support/tls_web_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace veltrop {
namespace {

using test::EngineSimulator;

// The sign-up's messages, in order.
struct Messages : SignupObserver {
    // Keeps every message in arrival order, so a test can compare the whole sequence, including
    // the empty one of a silent failure.
    void showMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

// The settings with the sign-up endpoint at url.
SettingsSnapshot at(std::string url) {
    // Only the sign-up URL is set; every other setting is default-constructed.
    auto settings = std::make_shared<Settings>();
    settings->endpoints.signupUrl = std::move(url);
    return settings;
}

// The path the simulated server answers on; it is also checked as the target of the request.
constexpr const char* kPath = "/cgi-win/polyform.exe/norvaneannounce";

TEST(SignupBody, FieldsAreFormEncodedAndTheBoxesAddTheirFieldsInOrder) {
    SignupForm form;
    form.firstName = "Jo Ann&Co";
    form.lastName = "O'Brien";
    form.email = "jo+ann@example.test";
    // Spaces become '+', and '&', '\'', '+' and '@' are percent-encoded, so "Jo Ann&Co" gives
    // "Jo+Ann%26Co". A default form has both boxes on, and their fields follow E-Mail in this
    // order.
    EXPECT_EQ(signupBody(form), "First=Jo+Ann%26Co&Last=O%27Brien&E-Mail=jo%2Bann%40example.test"
                                "&Veltrop=Veltrop+Announcements"
                                "&Norvane=Other+Norvane+Announcements");
    form = {};
    form.veltropAnnouncements = false;
    form.norvaneAnnouncements = false;
    // With both boxes off, only the three text fields remain, even when they are empty.
    EXPECT_EQ(signupBody(form), "First=&Last=&E-Mail=");
    form.norvaneAnnouncements = true;
    // The Norvane box adds its field on its own, without the Veltrop one.
    EXPECT_EQ(signupBody(form), "First=&Last=&E-Mail=&Norvane=Other+Norvane+Announcements");
}

TEST(Signup, SuccessAndTheServersRedirectsThankTheUserOtherFailuresAreSilent) {
    EngineSimulator server;
    HttpClient client;
    // Only 200 and a 302 with one of three reason phrases count as sent. "302 Elsewhere" failing
    // shows that the phrase is checked, not just the code.
    struct Case {
        const char* status;
        SignupOutcome outcome;
    } cases[] = {
        {"200 OK", SignupOutcome::Sent},
        {"302 Found", SignupOutcome::Sent},
        {"302 Moved Temporarily", SignupOutcome::Sent},
        {"302 Document Found", SignupOutcome::Sent},
        {"302 Elsewhere", SignupOutcome::Failed},
        {"301 Moved Permanently", SignupOutcome::Failed},
        {"500 Internal Server Error", SignupOutcome::Failed},
    };
    SignupForm form;
    form.firstName = "Jo";
    form.lastName = "Smith";
    form.email = "jo@example.test";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Every answer carries the same Location header, so the cases differ only in their status
        // line.
        server.setRawAnswer(kPath,
                            EngineSimulator::rawResponse(c.status, {{"Location", "/thanks"}}, ""));
        Messages platform;
        EXPECT_EQ(sendSignup(form, at(server.url(kPath)), client, platform), c.outcome);
        if (c.outcome == SignupOutcome::Sent)
            EXPECT_EQ(platform.messages, std::vector<std::string>{"Thank you for using Veltrop"});
        else
            EXPECT_TRUE(platform.messages.empty());
    }
    const auto requests = server.requests();
    // One recorded request per case shows that each attempt, failed or not, reached the server
    // exactly once.
    ASSERT_EQ(requests.size(), std::size(cases));
    const auto& r = requests.front();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, kPath);
    // The post goes out as HTTP/1.0 with a User-Agent other than the bare product name.
    EXPECT_EQ(r.version, "HTTP/1.0");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_NE(r.header("User-Agent"), "Veltrop");
    EXPECT_EQ(r.body, signupBody(form));

    // No server at all: silent as well.
    Messages platform;
    SignupForm unreachable = form;
    // Nothing is expected to listen on loopback port 1, so the connection itself fails.
    EXPECT_EQ(sendSignup(unreachable, at("http://127.0.0.1:1/x"), client, platform),
              SignupOutcome::Failed);
    EXPECT_TRUE(platform.messages.empty());
}

TEST(Signup, AServerThatNeverEndsItsAnswerFailsSilentlyAfterTheTimeOut) {
    EngineSimulator server;
    HttpClient client;
    Messages platform;
    // The nullptr stands for no cancel signal, and the 300 is a short time-out, so the stalled
    // /stall answer ends the call as Failed.
    EXPECT_EQ(sendSignup(SignupForm{}, at(server.url("/stall")), client, platform, nullptr, 300),
              SignupOutcome::Failed);
    EXPECT_TRUE(platform.messages.empty());
}

// Closing the form while the request waits cancels it from the GUI thread.
TEST(Signup, CancelFromAnotherThreadEndsTheRequestSilently) {
    EngineSimulator server;
    HttpClient client;
    Messages platform;
    CancelSignal cancel;
    // outcome starts as Sent, so a Cancelled result can only have come from the worker.
    SignupOutcome outcome = SignupOutcome::Sent;
    std::thread worker([&] {
        outcome = sendSignup(SignupForm{}, at(server.url("/stall")), client, platform, &cancel);
    });
    // The cancel is sent only after the server has seen the request, so it interrupts a request
    // already in flight.
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(5)));
    const auto pressed = std::chrono::steady_clock::now();
    cancel.cancel();
    worker.join();
    // The five-second bound shows that cancelling ends the wait promptly instead of at some
    // time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(5));
    EXPECT_EQ(outcome, SignupOutcome::Cancelled);
    EXPECT_TRUE(platform.messages.empty());
}

// A sign-up server whose certificate comes from a private authority takes the form once
// the CAFile setting names the authority; before, the form fails silently as ever.
TEST(Signup, AnHttpsServerOfAPrivateAuthorityIsTrustedThroughTheCertificateFile) {
    const test::TestAuthority authority;
    test::TlsWebPeer server(authority.server());
    server.putFile("signup", "<html>thanks</html>");
    HttpClient client;
    auto settings = std::make_shared<Settings>();
    settings->endpoints.signupUrl = server.url("/signup");
    Messages platform;
    EXPECT_EQ(sendSignup(SignupForm{}, settings, client, platform), SignupOutcome::Failed);
    // Without the authority, the TLS handshake fails before any request arrives, so the server
    // records none.
    EXPECT_TRUE(server.requests().empty());
    // Naming the authority's certificate is the only change between the two calls.
    settings->caFile = authority.certificate();
    EXPECT_EQ(sendSignup(SignupForm{}, settings, client, platform), SignupOutcome::Sent);
    EXPECT_EQ(server.requests(), std::vector<std::string>{"POST /signup"});
}

TEST(Signup, TheFormsOwnProxyFieldsCarryTheRequest) {
    EngineSimulator proxy;
    EngineSimulator direct;
    HttpClient client;
    SignupForm form;
    // The proxy fields are shown before they are filled, and the port is the proxy simulator's
    // own.
    form.showProxyFields();
    form.proxyServer = "127.0.0.1";
    form.proxyPort = std::to_string(proxy.port());
    Messages platform;
    EXPECT_EQ(sendSignup(form, at(direct.url(kPath)), client, platform), SignupOutcome::Sent);
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].target, direct.url(kPath)); // the absolute form a proxy gets
    // The direct server sees nothing; the Sent outcome comes from the proxy simulator's own
    // answer.
    EXPECT_TRUE(direct.requests().empty());
}

TEST(Signup, APortThatIsNoWholeNumberIsRefusedAndNothingIsSent) {
    EngineSimulator server;
    HttpClient client;
    struct Case {
        const char* port;
        const char* message;
    } cases[] = {
        {"8o", "'8o' is not a valid integer value"},
        {" ", "' ' is not a valid integer value"},
        {"70000", "'70000' is not a valid port number"},
    };
    for (const auto& c : cases) {
        SignupForm form;
        form.showProxyFields();
        form.proxyServer = "127.0.0.1";
        form.proxyPort = c.port;
        Messages platform;
        EXPECT_EQ(sendSignup(form, at(server.url(kPath)), client, platform),
                  SignupOutcome::BadPort);
        EXPECT_EQ(platform.messages, std::vector<std::string>{c.message});
    }
    EXPECT_TRUE(server.requests().empty());

    // An empty port means 80; without a server text no proxy is used at all.
    SignupForm form;
    form.proxyPort = "";
    Messages platform;
    EXPECT_EQ(sendSignup(form, at(server.url(kPath)), client, platform), SignupOutcome::Sent);
    // Exactly one request, because none of the refused cases above sent anything.
    EXPECT_EQ(server.requests().size(), 1u);
}

} // namespace
} // namespace veltrop

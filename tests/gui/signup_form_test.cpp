// "First Time Use": shown at start-up while FirstTime is set; its proxy button; the form
// posted to a local server on the form's worker thread.
#include "core/base/settings.h"
#include "gui/dialogs/signup_dialog.h"
#include "tests/gui/gui_fixture.h"
#include "tests/peers/engine_simulator.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using veltrop::gui::SignupDialog;
using veltrop::gui::test::GuiFixture;
using veltrop::test::EngineSimulator;

// Each test starts a local EngineSimulator and points the sign-up endpoint at it, so the form's
// POST never leaves the machine.
class SignupFormTest : public QObject {
    Q_OBJECT

private:
    // The path posted to, compared below with the request target the server records.
    static constexpr const char* kPath = "/cgi-win/polyform.exe/norvaneannounce";

    // A first use whose sign-up endpoint is url.
    static void firstUseAt(GuiFixture& fixture, const std::string& url) {
        // Writes settings with FirstTime set. This must happen before openWindow so the form
        // appears at start-up.
        veltrop::Settings settings;
        settings.firstTime = true;
        settings.endpoints.signupUrl = url;
        veltrop::SettingsStore(fixture.settingsPath).write(settings);
    }

private slots:
    void theFormPostsToTheLocalServerAndCloses() {
        EngineSimulator server;
        GuiFixture fixture(true);
        firstUseAt(fixture, server.url(kPath));
        bool proxyFieldsHidden = false;
        bool proxyFieldsShown = false;
        int result = -1;
        // The handler runs when the window opens the modal form. A failed QVERIFY inside the
        // lambda only returns from the lambda, so the results go into locals that are checked
        // after openWindow returns.
        fixture.answerNextDialog([&](QDialog& dialog) {
            auto& form = static_cast<SignupDialog&>(dialog);
            auto* proxy = dialog.findChild<QPushButton*>("proxyButton");
            auto* serverEdit = dialog.findChild<QLineEdit*>("serverEdit");
            auto* port = dialog.findChild<QLineEdit*>("portEdit");
            // The dialog is shown so that isVisible() reports each widget's real state.
            dialog.show();
            // Before the proxy button is used, the button is visible and the server and port
            // fields are hidden.
            proxyFieldsHidden =
                proxy->isVisible() && !serverEdit->isVisible() && !port->isVisible();
            // After the click, the button hides itself and the fields appear, with port "80" and
            // an empty server.
            GuiFixture::click(dialog, "proxyButton");
            proxyFieldsShown = !proxy->isVisible() && serverEdit->isVisible() &&
                               port->isVisible() && port->text() == "80" &&
                               serverEdit->text().isEmpty();
            QVERIFY(dialog.findChild<QCheckBox*>("veltropNewsBox")->isChecked());
            QTest::keyClicks(dialog.findChild<QLineEdit*>("firstNameEdit"), "Jo Ann");
            QTest::keyClicks(dialog.findChild<QLineEdit*>("lastNameEdit"), "Lee");
            QTest::keyClicks(dialog.findChild<QLineEdit*>("emailEdit"), "jo@example.test");
            // The body below carries only the Veltrop field, so this click leaves the second news
            // box off.
            QTest::mouseClick(dialog.findChild<QCheckBox*>("norvaneNewsBox"), Qt::LeftButton);
            GuiFixture::click(dialog, "continueButton");
            // The post runs on the form's worker thread. QTRY keeps processing events while it
            // polls for up to ten seconds.
            QTRY_VERIFY_WITH_TIMEOUT(!form.requestInProgress(), 10000);
            result = dialog.result();
        });
        fixture.openWindow();

        // Exactly one modal opens at start-up: the form named "maillistform".
        QCOMPARE(fixture.modals.opened, QStringList{QStringLiteral("maillistform")});
        QVERIFY(proxyFieldsHidden);
        QVERIFY(proxyFieldsShown);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(fixture.platform.messages,
                 std::vector<std::string>{"Thank you for using Veltrop"});
        const auto requests = server.requests();
        QCOMPARE(requests.size(), std::size_t{1});
        QCOMPARE(requests[0].method, std::string("POST"));
        QCOMPARE(requests[0].target, std::string(kPath));
        // Form encoding: "Jo Ann" becomes "Jo+Ann" and "@" becomes "%40".
        QCOMPARE(requests[0].body, std::string("First=Jo+Ann&Last=Lee&E-Mail=jo%40example.test"
                                               "&Veltrop=Veltrop+Announcements"));
    }

    // A request that fails keeps the form open without a message; closing it while a
    // request waits ends the request.
    void aFailureKeepsTheFormOpenAndClosingEndsARequest() {
        EngineSimulator server;
        GuiFixture fixture(true);
        // This endpoint path is the test's failing case; the form must stay open and show nothing.
        firstUseAt(fixture, server.url("/status/500/Broken"));
        bool openAfterFailure = false;
        bool endedOnClose = false;
        fixture.answerNextDialog([&](QDialog& dialog) {
            auto& form = static_cast<SignupDialog&>(dialog);
            dialog.show();
            GuiFixture::click(dialog, "continueButton");
            QTRY_VERIFY_WITH_TIMEOUT(!form.requestInProgress(), 10000);
            openAfterFailure =
                dialog.isVisible() && form.outcome() == veltrop::SignupOutcome::Failed;
        });
        fixture.openWindow();
        QVERIFY(openAfterFailure);
        QVERIFY(fixture.platform.messages.empty());
        fixture.closeWindow();

        // A second fixture on the same server, whose path "/stall" keeps the request waiting.
        GuiFixture stalled(true);
        firstUseAt(stalled, server.url("/stall"));
        stalled.answerNextDialog([&](QDialog& dialog) {
            auto& form = static_cast<SignupDialog&>(dialog);
            dialog.show();
            GuiFixture::click(dialog, "continueButton");
            // Two requests in total, the failed one above and this one, mean the post is in flight
            // before the dialog is closed.
            QVERIFY(server.waitForRequests(2, std::chrono::seconds(10)));
            // Rejecting while the request waits must end it: nothing left in progress, and the
            // outcome is Cancelled.
            dialog.reject();
            endedOnClose =
                !form.requestInProgress() && form.outcome() == veltrop::SignupOutcome::Cancelled;
        });
        stalled.openWindow();
        QVERIFY(endedOnClose);
        QVERIFY(stalled.platform.messages.empty());
    }
};

// QTEST_MAIN runs each private slot; the moc include serves the Q_OBJECT class defined here.
QTEST_MAIN(SignupFormTest)
#include "signup_form_test.moc"

// "EMAIL Report" on the Ranking page: the settings checks, the ranking body in the e-mail
// report dialog, and a ranking report mailed through a real SMTP server.
#include "core/base/settings.h"
#include "core/base/text.h"
#include "core/rank/rank_email.h"
#include "core/rank/rank_reports.h"
#include "core/reports/smtp_mail.h"
#include "tests/support/smtp_peer.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

// The fixture points the settings at a local SMTP peer and sets a return address and a subject;
// the page has a site and a phrase but no engine ticked.
class RankEmail : public ::testing::Test {
protected:
    RankEmail() {
        page.site = "www.mysite.example";
        page.phrase = "web site promotion";
        settings.smtpServer = peer.server();
        settings.emailAddr = "me@sender.test";
        settings.emailSubject = "Ranking";
    }
    test::SmtpPeer peer;
    RankingPageState page;
    Settings settings;
    test::FixedClock clock;
    test::FakePlatform platform;
    SmtpMailSender sender;
};

TEST_F(RankEmail, SettingsAreCheckedInOrder) {
    struct Case {
        std::string Settings::*field;
        const char* message;
    };
    const Case cases[] = {
        {&Settings::smtpServer,
         "You must specify an SMTP server on the options tab before you can use EMAIL reports"},
        {&Settings::emailFrom,
         "You must specify a FROM NAME on the options tab before you can use EMAIL reports"},
        {&Settings::emailAddr,
         "You must specify a return address on the options tab before you can use EMAIL "
         "reports"},
    };
    Settings s = settings;
    // The subject is cleared, and the check must still pass.
    s.emailSubject.clear(); // not required to open
    EXPECT_TRUE(checkRankingMailSettings(s, platform));
    EXPECT_TRUE(platform.messages.empty());
    // The cases are walked backwards and each field stays blank, so each step blanks one field
    // before all those already blanked. Because the expected message each time is the one for the
    // field just cleared, the fields are checked in the order server, FROM name, return address.
    for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) {
        s.*(it->field) = "";
        platform.messages.clear();
        EXPECT_FALSE(checkRankingMailSettings(s, platform));
        EXPECT_EQ(platform.messages, std::vector<std::string>{it->message});
    }
    // With every required field blank, the mail is refused before any connection, so the peer
    // counts none.
    EXPECT_FALSE(mailRankingReport(page, s, {}, clock, platform, sender, "you@example.test"));
    EXPECT_EQ(peer.connections(), 0);
}

TEST_F(RankEmail, DialogComposesTheRankingBody) {
    // loadData must replace the leftover body with the ranking body and take its subject from the
    // settings; with no engine ticked, the body equals the none.eml file that the reports test
    // also uses.
    const RankingMailBody body(page, settings, {}, clock);
    PlatformMailObserver user(platform);
    EmailReportDialog dialog(std::make_shared<const Settings>(settings), body, user, sender);
    EXPECT_EQ(dialog.kind(), ReportKind::Ranking);
    dialog.body = {"left over"};
    dialog.loadData();
    EXPECT_EQ(dialog.subject, "Ranking");
    std::vector<std::string> expected =
        splitLines(test::readBytes(test::sourceDir() + "/tests/rank/expected/none.eml"));
    EXPECT_EQ(dialog.body, expected);
}

TEST_F(RankEmail, ReportIsMailed) {
    // One ticked engine with counter 17; the mailed body must equal rankEmailBodyLines joined with
    // CRLF after each line, greeting included, and a successful send shows no message.
    page.row(RankEngine::Excite).ticked = true;
    page.row(RankEngine::Excite).counter = 17;
    EXPECT_TRUE(mailRankingReport(page, settings, {"Dear owner,"}, clock, platform, sender,
                                  "owner@site.test"));
    const auto received = peer.messages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].recipients, std::vector<std::string>{"owner@site.test"});
    EXPECT_EQ(received[0].header("Subject"), "Ranking");
    std::string expected;
    for (const auto& line : rankEmailBodyLines(page, settings, {"Dear owner,"}, clock))
        expected += line + "\r\n";
    EXPECT_EQ(received[0].body, expected);
    EXPECT_TRUE(platform.messages.empty());
}

} // namespace
} // namespace veltrop

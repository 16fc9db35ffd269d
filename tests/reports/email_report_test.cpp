// The e-mail report dialog's model: body, opening checks, Send's checks, the progress
// events, and the automatic path of a run. The mail component is a recording fake here;
// mail_delivery_test.cpp sends through a real SMTP server.
#include "core/base/settings.h"
#include "core/reports/email_report.h"
#include "core/reports/submission_report.h"
#include "core/reports/submission_reports.h"
#include "tests/reports/report_cases.h"

#include <gtest/gtest.h>

#include <memory>

namespace veltrop::test {
namespace {

// A MailSender fake: each call first appends the message to sent, then runs onSend with the
// observer if one is set, then throws MailError with failWith if that is set. Because recording
// comes first, a send that throws still shows up in sent.
class RecordingSender : public MailSender {
public:
    void send(const MailMessage& message, MailObserver& observer) override {
        sent.push_back(message);
        // onSend runs inside the send, so a test can read the dialog's state at that moment;
        // SendHandsOverTheMessage uses it to see progress 10.
        if (onSend)
            onSend(observer);
        // The throw comes after the hook, so a test can set both and still see the observer
        // reached before the failure.
        if (failWith)
            throw MailError(*failWith);
    }
    std::vector<MailMessage> sent;
    std::function<void(MailObserver&)> onSend;
    std::optional<std::string> failWith;
};

// Every field the opening checks and Send's checks look at is filled, so the defaults open and
// send; each refusal test clears or changes one field from here.
Settings mailSettings() {
    Settings s;
    s.smtpServer = "mail.example.test";
    s.emailAddr = "me@example.test";
    s.emailFrom = "Veltrop by Norvane";
    s.emailSubject = "Veltrop Report";
    s.orvikName = "Veltrop";
    s.orvikUrl = "http://www.norvane.example/";
    return s;
}

// The expected body: custom lines, two empty lines, the title line, the equals line, the
// text report's expected lines from the Date line on, three empty lines, the credits.
std::vector<std::string> expectedBody(const ReportCase& c, std::vector<std::string> custom) {
    // The custom lines come first, kept as given, including empty and indented ones.
    std::vector<std::string> body = std::move(custom);
    body.insert(body.end(),
                {"", "", c.reportName + " Site Submission Report", std::string(65, '=')});
    const auto text = crlfLines(expectedFile(c.name + ".txt"));
    // Skipping three lines assumes the expected .txt file has exactly three lines before its Date
    // line; if that file's heading grows or shrinks, this offset must change with it.
    body.insert(body.end(), text.begin() + 3, text.end());
    body.insert(body.end(), {"", "", "", "Site Submissions by " + c.reportName, c.reportUrl});
    return body;
}

TEST(SubmissionMailBody, IsTheSummaryBetweenTheCustomMessageAndTheCredits) {
    // Two custom messages: none at all, and one with an empty line and leading blanks, so the body
    // is checked both with and without custom text.
    const std::vector<std::vector<std::string>> customMessages = {
        {}, {"Hello,", "", "  here is your report."}};
    for (const ReportCase& c : reportCases()) {
        for (const auto& custom : customMessages) {
            const SubmissionReport report = c.report();
            const SubmissionMailBody body(report, custom);
            std::vector<std::string> lines;
            body.compose(lines);
            // The case name and the custom line count tell which of the combinations failed.
            EXPECT_EQ(lines, expectedBody(c, custom)) << c.name << " " << custom.size();
        }
    }
}

// The user of a send: messages and the sound through the platform, status changes counted.
struct RecordingUser : MailReportObserver {
    // Messages and the sound go to the FakePlatform, where tests read platform.messages and
    // informationSounds; progress reports are only counted.
    explicit RecordingUser(FakePlatform& p) : platform(p) {}
    void showMessage(const std::string& text) override { platform.showMessage(text); }
    void mailProgress(const std::string&, int) override { ++changes; }
    void mailSentSound() override { platform.playInformationSound(); }
    FakePlatform& platform;
    int changes = 0;
};

// Members are built in declaration order, and dialog is last, so freshDialog runs only after
// settings, custom, report, submissionBody, the platform, the user and the sender exist. Moving
// dialog above any of them would build the dialog from members not yet constructed.
class EmailDialog : public ::testing::Test {
protected:
    // A dialog with a snapshot of the settings as they stand now.
    EmailReportDialog& freshDialog() {
        // The settings are copied into a new shared snapshot, so later changes to settings reach
        // only a dialog built after them. Replacing current destroys the previous dialog, so tests
        // that call freshDialog use the reference it returns rather than dialog.
        current = std::make_unique<EmailReportDialog>(std::make_shared<const Settings>(settings),
                                                      submissionBody, user, sender);
        return *current;
    }

    Settings settings = mailSettings();
    std::vector<std::string> custom{"Custom line"};
    ReportCase c = reportCases()[0];
    SubmissionReport report = c.report();
    SubmissionMailBody submissionBody{report, custom};
    FakePlatform platform;
    RecordingUser user{platform};
    RecordingSender sender;
    std::unique_ptr<EmailReportDialog> current;
    EmailReportDialog& dialog = freshDialog();
};

TEST_F(EmailDialog, LoadDataComposesAfreshEachTime) {
    // ConnectionClosed sets progress to 100, so the 0 checked below shows that loadData resets it.
    dialog.mailEvent(MailEvent::ConnectionClosed, 0); // progress 100
    dialog.subject = "edited";
    // loadData is called twice to show that the body is composed anew and not appended to; the
    // edited subject goes back to the settings' emailSubject.
    dialog.loadData();
    dialog.loadData();
    EXPECT_EQ(dialog.kind(), ReportKind::Submission);
    EXPECT_EQ(dialog.subject, "Veltrop Report");
    EXPECT_EQ(dialog.progress(), 0);
    EXPECT_EQ(dialog.body, expectedBody(c, custom));
    // The recipient is never filled from the settings; it stays empty until the user types one.
    EXPECT_TRUE(dialog.to.empty());
}

TEST_F(EmailDialog, SendHandsOverTheMessage) {
    dialog.loadData();
    // Two addresses in one field are passed on as a single recipient string, and the dialog does
    // not split them.
    dialog.to = "first@a.test, second@b.test";
    int progressAtSend = -1;
    // Reads the dialog's progress while the component is sending; 10 is expected at that point.
    sender.onSend = [&](MailObserver&) { progressAtSend = dialog.progress(); };
    EXPECT_TRUE(dialog.send());
    ASSERT_EQ(sender.sent.size(), 1u);
    const MailMessage& m = sender.sent[0];
    EXPECT_EQ(m.server, "mail.example.test");
    EXPECT_EQ(m.recipient, "first@a.test, second@b.test"); // one recipient, as typed
    EXPECT_EQ(m.subject, "Veltrop Report");
    EXPECT_EQ(m.fromAddress, "me@example.test");
    EXPECT_EQ(m.fromName, "Veltrop by Norvane");
    EXPECT_EQ(m.body, dialog.body);
    EXPECT_EQ(progressAtSend, 10);
    // A successful send shows no message to the user.
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(EmailDialog, SubjectAndSenderAreCutTo255Bytes) {
    // The 254 'n' bytes plus the two-byte letter make 256 bytes, and the letter occupies bytes 255
    // and 256. A cut at 255 would split it, so the whole letter is dropped and 254 bytes remain.
    settings.emailFrom = std::string(254, 'n') + "\xC3\xA9"; // a two-byte letter at 255
    // 256 plain bytes are cut to exactly 255.
    settings.emailAddr = std::string(256, 'a');
    EmailReportDialog& fresh = freshDialog();
    fresh.loadData();
    fresh.to = "x@y.test";
    // The subject is set after loadData, because loadData puts back the settings' subject.
    fresh.subject = std::string(300, 's');
    fresh.send();
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].subject, std::string(255, 's'));
    EXPECT_EQ(sender.sent[0].fromName, std::string(254, 'n')); // never half a letter
    EXPECT_EQ(sender.sent[0].fromAddress, std::string(255, 'a'));
}

TEST_F(EmailDialog, SendRefusesWithAMessage) {
    struct Case {
        const char* what;
        void (*changeSettings)(Settings&);
        void (*changeDialog)(EmailReportDialog&);
        const char* message;
    };
    // Each case starts from valid settings and a valid recipient and changes one thing, so the
    // expected message belongs to that change alone.
    const Case cases[] = {
        {"no server", [](Settings& s) { s.smtpServer.clear(); }, nullptr,
         "You have not defined an SMTP Server on the Options tab of the main form."},
        {"no recipient", nullptr, [](EmailReportDialog& d) { d.to.clear(); },
         "You must specify an E-Mail Address to mail this report to."},
        {"LF in recipient", nullptr, [](EmailReportDialog& d) { d.to = "a@x\nRCPT TO:<b@y>"; },
         "The E-Mail Address to mail this report to cannot hold a line break."},
        {"CR in subject", nullptr, [](EmailReportDialog& d) { d.subject = "Hi\rBcc: b@y"; },
         "The Subject of this report cannot hold a line break."},
        {"CR LF in sender name", [](Settings& s) { s.emailFrom = "Me\r\nBcc: b@y"; }, nullptr,
         "The FROM NAME on the options tab cannot hold a line break."},
        {"LF in sender address", [](Settings& s) { s.emailAddr = "me@x\nRCPT TO:<b@y>"; }, nullptr,
         "The return address on the options tab cannot hold a line break."},
    };
    for (const Case& k : cases) {
        // Reset on every pass, because the previous case may have changed the settings.
        settings = mailSettings();
        if (k.changeSettings != nullptr)
            k.changeSettings(settings);
        // Cleared so each case expects exactly its one message.
        platform.messages.clear();
        // A fresh dialog is needed because the dialog keeps the settings snapshot taken when it
        // was built.
        EmailReportDialog& fresh = freshDialog();
        fresh.loadData();
        fresh.to = "x@y.test";
        if (k.changeDialog != nullptr)
            k.changeDialog(fresh);
        EXPECT_FALSE(fresh.send()) << k.what;
        EXPECT_EQ(platform.messages, std::vector<std::string>{k.message}) << k.what;
    }
    // No case ever reached the component.
    EXPECT_TRUE(sender.sent.empty());
}

TEST_F(EmailDialog, ComponentEventsSetStatusAndProgress) {
    struct Step {
        MailEvent event;
        int percent;
        const char* status;
        int progress;
    };
    // The steps run in order on one dialog. ConnectionOpened and PreparingMessage set 20,
    // SendingBegins sets 30, and Progress takes its percent (57). MailSent keeps the previous
    // value, ConnectionClosing sets 40, the two error events keep 40, and ConnectionClosed sets
    // 100.
    const Step steps[] = {
        {MailEvent::ConnectionOpened, 0, "Opening Connection", 20},
        {MailEvent::PreparingMessage, 0, "Preparing Message", 20},
        {MailEvent::SendingBegins, 0, "Sending Mail", 30},
        {MailEvent::Progress, 57, "Sending Mail", 57},
        {MailEvent::MailSent, 0, "Mail Sent", 57},
        {MailEvent::ConnectionClosing, 0, "Closing Connection", 40},
        {MailEvent::Error, 0, "Error Sending Mail", 40},
        {MailEvent::AddressRejected, 0, "Address Rejected", 40},
        {MailEvent::ConnectionClosed, 0, "Connection Closed", 100},
    };
    // A baseline, so only the changes caused by these steps are counted.
    const int changesBefore = user.changes;
    for (const Step& s : steps) {
        dialog.mailEvent(s.event, s.percent);
        EXPECT_EQ(dialog.status(), s.status);
        EXPECT_EQ(dialog.progress(), s.progress) << s.status;
        // The sound count is cumulative; since ConnectionClosed is the last step, it is 0 on every
        // step before and 1 only there.
        EXPECT_EQ(platform.informationSounds, s.event == MailEvent::ConnectionClosed ? 1 : 0);
    }
    // Every event counts as one status change, including those that leave progress where it was.
    EXPECT_EQ(user.changes - changesBefore, static_cast<int>(std::size(steps)));
}

TEST_F(EmailDialog, SendButtonShowsTheComponentsFailureText) {
    dialog.loadData();
    dialog.to = "x@y.test";
    sender.failWith = "Couldn't connect to server";
    // send lets the component's MailError escape, while sendShowingFailure catches it and shows
    // its text as the only message.
    EXPECT_THROW(dialog.send(), MailError);
    dialog.sendShowingFailure();
    EXPECT_EQ(platform.messages, std::vector<std::string>{"Couldn't connect to server"});
}

TEST_F(EmailDialog, CloseEmptiesTheBodyAndSendsNothing) {
    dialog.loadData();
    // SendingBegins sets progress to 30, so the 0 checked below shows that close resets it.
    dialog.mailEvent(MailEvent::SendingBegins, 0);
    dialog.close();
    EXPECT_TRUE(dialog.body.empty());
    EXPECT_EQ(dialog.progress(), 0);
    EXPECT_TRUE(sender.sent.empty());
}

TEST(OpenEmailReport, ChecksTheSettingsInOrder) {
    struct Case {
        const char* what;
        void (*change)(Settings&);
        const char* message; // nullptr: opens
    };
    // The cases clear fewer fields each time, which fixes the order of the checks. With everything
    // empty, only the server is named; with name and address empty, only the name is named; then
    // the address. An empty subject alone does not stop the dialog from opening.
    const Case cases[] = {
        {"all empty",
         [](Settings& s) { s.smtpServer = s.emailFrom = s.emailAddr = s.emailSubject = ""; },
         "You must specify an SMTP server on the options tab before you can use EMAIL reports"},
        {"no name, no address", [](Settings& s) { s.emailFrom = s.emailAddr = ""; },
         "You must specify a FROM NAME on the options tab before you can use EMAIL reports"},
        {"no address", [](Settings& s) { s.emailAddr = ""; },
         "You must specify a return address on the options tab before you can use EMAIL "
         "reports"},
        {"no subject", [](Settings& s) { s.emailSubject = ""; }, nullptr},
    };
    for (const Case& k : cases) {
        // Both report kinds must apply the same checks.
        for (ReportKind kind : {ReportKind::Submission, ReportKind::Ranking}) {
            Settings s = mailSettings();
            k.change(s);
            FakePlatform platform;
            // With 1 as the last argument no extra note appears; the next test passes 2 to get it.
            EXPECT_EQ(openEmailReport(kind, s, platform, 1), k.message == nullptr) << k.what;
            EXPECT_EQ(platform.messages,
                      k.message ? std::vector<std::string>{k.message} : std::vector<std::string>{})
                << k.what;
        }
    }
}

// With 2, both kinds still open, but only the submission kind shows kMultipleSitesNote.
TEST(OpenEmailReport, SeveralSitesAddTheNoteToASubmissionReportOnly) {
    const Settings s = mailSettings();
    FakePlatform submission;
    EXPECT_TRUE(openEmailReport(ReportKind::Submission, s, submission, 2));
    EXPECT_EQ(submission.messages, std::vector<std::string>{std::string(kMultipleSitesNote)});
    FakePlatform ranking;
    EXPECT_TRUE(openEmailReport(ReportKind::Ranking, s, ranking, 2));
    EXPECT_TRUE(ranking.messages.empty());
}

// Three calls share one sender: a refusal, a send, and a refusal for an empty recipient. The count
// of sent messages stays at 1 after the last call, which shows that neither refusal reached the
// component.
TEST(MailSubmissionReport, ChecksThenMailsTheComposedReport) {
    const ReportCase c = reportCases()[0];
    Settings settings = mailSettings();
    RecordingSender sender;
    FakePlatform refused;
    // Without a sender name, the opening check refuses with kNoFromNameToOpen before anything is
    // composed.
    settings.emailFrom.clear();
    EXPECT_FALSE(mailSubmissionReport(c.report(), std::make_shared<const Settings>(settings), {},
                                      refused, sender, 1, "x@y.test"));
    EXPECT_EQ(refused.messages, std::vector<std::string>{std::string(kNoFromNameToOpen)});

    settings = mailSettings();
    FakePlatform platform;
    // The note for several sites is shown, and the mail is still sent.
    EXPECT_TRUE(mailSubmissionReport(c.report(), std::make_shared<const Settings>(settings), {"Hi"},
                                     platform, sender, 2, "x@y.test"));
    EXPECT_EQ(platform.messages, std::vector<std::string>{std::string(kMultipleSitesNote)});
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].recipient, "x@y.test");
    EXPECT_EQ(sender.sent[0].body, expectedBody(c, {"Hi"}));

    FakePlatform noRecipient;
    // The opening checks pass here; the empty recipient is what refuses.
    EXPECT_FALSE(mailSubmissionReport(c.report(), std::make_shared<const Settings>(settings), {},
                                      noRecipient, sender, 1, ""));
    EXPECT_EQ(noRecipient.messages, std::vector<std::string>{std::string(kNoRecipient)});
    EXPECT_EQ(sender.sent.size(), 1u);
}

// SubmissionReports gets lambdas that capture this and read settings and custom when they are
// called. Tests can therefore change those fields after the fixture is built, and each send sees
// the current values as a fresh snapshot.
class AutoMail : public ::testing::Test {
protected:
    Settings settings = mailSettings();
    std::vector<std::string> custom;
    FixedClock clock;
    FakePlatform platform;
    RecordingSender sender;
    SubmissionReports reports{AppDir("/nonexistent"),
                              [this] { return std::make_shared<const Settings>(settings); },
                              [this] { return custom; }, clock, sender};
    ReportCase c = reportCases()[1];
};

TEST_F(AutoMail, MissingSettingsSendNothingAndShowNothing) {
    // Each of the four mail fields is cleared in turn, starting from full settings.
    for (std::string Settings::*field : {&Settings::smtpServer, &Settings::emailAddr,
                                         &Settings::emailFrom, &Settings::emailSubject}) {
        settings = mailSettings();
        settings.*field = "";
        // A run without mail settings skips the mail quietly: false, no message, nothing sent.
        EXPECT_FALSE(reports.sendMail(c.results, c.site, platform));
    }
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(AutoMail, MailsTheReportToTheSitesAddress) {
    custom = {"Dear owner"};
    // The clock's date is the one that must appear in the mailed report's Date line.
    clock.date = "05/06/27";
    EXPECT_TRUE(reports.sendMail(c.results, c.site, platform));
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].recipient, "owner@example.test");
    EXPECT_EQ(sender.sent[0].subject, "Veltrop Report");
    // The case is rebuilt with the settings' name and URL and the clock's date, so its report
    // matches what sendMail composes from the settings and the clock.
    const ReportCase withSettings{c.name,     settings.orvikName, settings.orvikUrl,
                                  clock.date, c.results,          c.site};
    std::vector<std::string> expected;
    SubmissionMailBody(withSettings.report(), custom).compose(expected);
    EXPECT_EQ(sender.sent[0].body, expected);
    EXPECT_EQ(sender.sent[0].body[0], "Dear owner");
    EXPECT_NE(std::find(expected.begin(), expected.end(), "Date                 : 05/06/27"),
              expected.end());
}

TEST_F(AutoMail, AnEmptySiteAddressShowsItsMessageAndTheRunGoesOn) {
    c.site.email.clear();
    // true means the run continues even though the mail was refused with a shown message.
    EXPECT_TRUE(reports.sendMail(c.results, c.site, platform));
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_EQ(platform.messages, std::vector<std::string>{
                                     "You must specify an E-Mail Address to mail this report to."});
}

TEST_F(AutoMail, AFailureOfTheComponentEndsTheRun) {
    sender.failWith = "Couldn't connect to server";
    // Unlike a missing address, a failure of the component is not caught; the MailError leaves
    // sendMail.
    EXPECT_THROW(reports.sendMail(c.results, c.site, platform), MailError);
}

} // namespace
} // namespace veltrop::test

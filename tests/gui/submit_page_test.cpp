// The Submit page against the local engine simulator and SMTP server: runs started by
// clicking "Submit!", the status panel, the result lists and counters, Pause, Skip and
// Cancel during a slow request, closing the window mid-run, the automatic reports and the
// e-mail report dialog.
#include "core/base/app_dir.h"
#include "core/base/ini_file.h"
#include "core/reports/smtp_mail.h"
#include "core/site/profile_store.h"
#include "gui/dialogs/http_responses_window.h"
#include "gui/dialogs/mail_report_dialog.h"
#include "gui/pages/engines_page.h"
#include "gui/pages/submit_page.h"
#include "gui/plumbing/submission_bridge.h"
#include "gui/widgets/blinking_label.h"
#include "gui/widgets/led_counter.h"
#include "gui/widgets/status_lamp.h"
#include "tests/gui/gui_fixture.h"
#include "tests/peers/engine_simulator.h"
#include "tests/support/smtp_peer.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include <future>
#include <optional>
#include <span>
#include <string>
#include <vector>

using namespace veltrop;
using namespace veltrop::gui;
using namespace veltrop::gui::test;
using veltrop::test::crlf;
using veltrop::test::EngineSimulator;
using veltrop::test::SmtpPeer;

namespace {

constexpr int kRunLimitMs = 15000;

const std::string kInternetMessage =
    "Make sure you have an internet connection established and then hit OK";

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A window with engines whose forms lie on the simulator and saved sites to submit.
class RunWindow {
public:
    RunWindow() {
        window = &fixture.openWindow();
        page = static_cast<SubmitPage*>(window->page(Page::Submit));
        window->switchTo(Page::Submit);
        veltrop::test::makeDirs(fixture.file("reports"));
        window->state().settings.httpTimeOut = "10";
    }

    // data/<name>.vlx posting to the simulator's path.
    void engine(const std::string& name, const std::string& path) {
        veltrop::test::writeBytes(
            fixture.file("data/" + name + ".vlx"),
            crlf({"[SITE]", "ACTION=" + sim.url(path), "METHOD=POST",
                  "URL=http://home." + name + ".example/", "[Fields]", "URL=url", "TITLE=title"}));
    }
    // A saved profile for http://<address>/ titled title, mailed to owner@<address>.
    std::string site(const std::string& name, const std::string& address,
                     const std::string& title) {
        SiteRecord record;
        record.scheme = "http://";
        record.pageAddress = address + "/";
        record.recomputeFullUrl();
        record.title = title;
        record.email = "owner@" + address;
        saveProfile(window->state().dir, name, record);
        return record.fullUrl;
    }
    void runWith(std::vector<std::string> sites, std::vector<std::string> engines) {
        window->state().sitesToSubmit.entries = std::move(sites);
        window->state().engines.toSubmit = engines;
        window->state().engines.runList = std::move(engines);
        page->showState();
    }
    void clickSubmit() { QTest::mouseClick(button("BitBtn1"), Qt::LeftButton); }
    // Waits until n requests have reached the simulator and the page shows the run as
    // running, so that its Pause, Skip and Cancel buttons take a press. The page learns of
    // the run from the run's calls, which a busy GUI thread may take after the request
    // has gone out.
    bool waitForRunningRequests(std::size_t n) {
        return QTest::qWaitFor(
            [&] { return sim.requestCount() >= n && button("pausebtn")->isEnabled(); }, 5000);
    }
    bool waitForRunEnd() { return gui::test::waitForRunEnd(*page, kRunLimitMs); }
    QPushButton* button(const char* name) const {
        return fixture.find<QPushButton>(QString::fromLatin1(name));
    }
    int counter(const char* name) const {
        return fixture.find<LedCounter>(QString::fromLatin1(name))->value();
    }
    QStringList list(const char* name) const {
        return entriesOf(fixture.find<QListWidget>(QString::fromLatin1(name)));
    }
    QString text(const char* name) const {
        return fixture.find<QLabel>(QString::fromLatin1(name))->text();
    }
    StatusLamp* lamp() const { return fixture.find<StatusLamp>(QStringLiteral("Led")); }

    // The simulator outlives the window, so a run the window ends is ended by the window.
    EngineSimulator sim;
    GuiFixture fixture;
    MainWindow* window = nullptr;
    SubmitPage* page = nullptr;
};

} // namespace

class SubmitPageTest : public QObject {
    Q_OBJECT

private slots:
    void idlePageShowsItsControls();
    void twoSitesOverThreeEnginesWithAutomaticReports();
    void enginesPageButtonsFollowTheRunThroughItsSignal();
    void pauseHoldsTheRunUntilResume();
    void skipAndCancelEndTheRequestInFlightQuickly();
    void theRunEngineListLosesEachEngineDoneWhileTheRunGoesOn();
    void aLongRunEngineListHandedOverWholeEndsWholeWithTheEnginesTakenMeanwhile();
    void closingTheWindowMidRunCancelsAndWaits();
    void destroyingTheWindowMidRunEndsTheRunFirst();
    void missingDefinitionFileEndsTheRunWithItsMessage();
    void sitesToSubmitAndBatchLists();
    void requestsInFlightAreShownWhenSeveralGoAtOnce();
    void debugModeShowsEachResponse();
    void debugModeKeepsALargeAnswerWholeAndShowsItsBeginning();
    void reportButtonsSaveTheLastSitesReport();
    void emailButtonSendsTheReportToTheSmtpServer();
    void emailDialogRefusesAnEmptyRecipient();
};

void SubmitPageTest::idlePageShowsItsControls() {
    RunWindow w;
    const QString dots(50, QLatin1Char('.'));
    QCOMPARE(w.text("beingsubmittedl"), dots);
    QCOMPARE(w.text("currentenginel"), dots);
    QCOMPARE(w.text("sitestosubmitl"), QStringLiteral("Sites to Submit:"));
    const struct {
        const char* name;
        const char* caption;
        bool enabled;
    } buttons[] = {
        {"BitBtn1", "Submit!", true}, {"BitBtn2", "Cancel", false}, {"pausebtn", "Pause", false},
        {"skipbtn", "Skip", false},   {"BitBtn14", "HTML", false},  {"BitBtn13", "Text", false},
        {"BitBtn3", "E-Mail", false},
    };
    for (const auto& b : buttons) {
        QPushButton* button = w.button(b.name);
        QVERIFY2(button != nullptr, b.name);
        QCOMPARE(button->text(), QString::fromLatin1(b.caption));
        QCOMPARE(button->isEnabled(), b.enabled);
    }
    QVERIFY(!w.lamp()->isLit());
    for (const char* name : {"ledn1", "ledn2", "ledn3", "ledn4", "ledn5", "ledn6", "ledn7"})
        QVERIFY2(w.fixture.find<LedCounter>(QString::fromLatin1(name)) != nullptr, name);
    QCOMPARE(w.fixture.find<QListWidget>("ListBox4")->toolTip(),
             QStringLiteral("List of sites that will be submitted."));
    QCOMPARE(w.fixture.find<QWidget>("sitestosubmitcb")->toolTip(),
             QStringLiteral("Select an item to add to the site list"));
}

void SubmitPageTest::twoSitesOverThreeEnginesWithAutomaticReports() {
    RunWindow w;
    SmtpPeer smtp;
    w.engine("EngA", "/a");
    w.engine("EngB", "/status/404/Not%20Found");
    w.engine("EngC", "/slow/300");
    const std::string one = w.site("One", "one.example", "First");
    const std::string two = w.site("Two", "two.example", "Second");
    Settings& settings = w.window->state().settings;
    settings.autoHtml = settings.autoText = settings.autoMail = true;
    settings.smtpServer = smtp.server();
    settings.emailAddr = "me@sender.test";
    w.runWith({one, two}, {"EngA", "EngB", "EngC"});

    w.clickSubmit();
    // While a request is out the lamp is lit green with its one-second blink, and the
    // buttons are in their running state.
    QTRY_VERIFY_WITH_TIMEOUT(w.lamp()->isLit() && w.lamp()->colour() == QColor(0x00FF00), 5000);
    QCOMPARE(w.lamp()->blinkPeriod(), 1000);
    auto* status = w.fixture.find<BlinkingLabel>("statusl");
    QTRY_VERIFY_WITH_TIMEOUT(status->text() == "Attempting to Post Site" && status->isBlinking(),
                             5000);
    // The site being submitted, with its tooltip for a long address.
    auto* being = w.fixture.find<QLabel>("beingsubmittedl");
    QTRY_VERIFY(being->text().startsWith(QStringLiteral("http://")));
    QCOMPARE(being->toolTip(), being->text());
    QVERIFY(!w.button("BitBtn1")->isEnabled());
    QVERIFY(w.button("BitBtn2")->isEnabled());
    QVERIFY(w.button("skipbtn")->isEnabled());
    QVERIFY(!w.button("BitBtn13")->isEnabled());
    QVERIFY(!w.fixture.find<QPushButton>("Button2")->isEnabled());
    QVERIFY(w.waitForRunEnd());

    // Six requests: site one to engines A, B, C, then site two.
    const auto requests = w.sim.requests();
    QCOMPARE(requests.size(), std::size_t{6});
    const char* paths[] = {"/a", "/status/404/Not%20Found", "/slow/300"};
    for (std::size_t i = 0; i < 6; ++i) {
        QCOMPARE(QString::fromStdString(requests[i].target), QString::fromLatin1(paths[i % 3]));
        const std::string wanted = i < 3 ? "one.example" : "two.example";
        QVERIFY2(requests[i].body.find(wanted) != std::string::npos, requests[i].body.c_str());
    }
    // The lists and counters hold the second site's results.
    QCOMPARE(w.list("successlist"), (QStringList{"EngA", "EngC"}));
    QCOMPARE(w.list("failedlist"), QStringList{"EngB"});
    QCOMPARE(w.counter("ledn2"), 2);
    QCOMPARE(w.counter("ledn4"), 2);
    QCOMPARE(w.counter("ledn3"), 1);
    QCOMPARE(w.counter("ledn5"), 1);
    QCOMPARE(w.counter("ledn7"), 0);
    QCOMPARE(w.fixture.find<QProgressBar>("ProgressBar1")->value(), 0);
    QCOMPARE(w.text("statusl"), QStringLiteral("Complete"));
    QCOMPARE(w.text("beingsubmittedl"), QString(50, QLatin1Char('.')));
    QVERIFY(!w.lamp()->isLit());
    QVERIFY(w.button("BitBtn1")->isEnabled());
    QVERIFY(!w.button("BitBtn2")->isEnabled());
    QVERIFY(!w.button("pausebtn")->isEnabled());
    for (const char* name : {"BitBtn14", "BitBtn13", "BitBtn3"})
        QVERIFY2(w.button(name)->isEnabled(), name);
    QVERIFY(w.fixture.find<QPushButton>("Button2")->isEnabled());
    const auto& messages = w.fixture.platform.messages;
    QVERIFY(contains(messages, kInternetMessage));
    QCOMPARE(messages.back(), std::string("Submission Complete."));

    // The automatic reports of each site, and its date stamp.
    for (const std::string title : {"First", "Second"}) {
        QVERIFY(veltrop::test::exists(w.fixture.file("reports/" + title + ".htm")));
        const std::string text =
            veltrop::test::readBytes(w.fixture.file("reports/" + title + ".txt"));
        QVERIFY(text.find("Title                : " + title + "\r\n") != std::string::npos);
        QVERIFY(text.find("Success Count        : 2\r\n") != std::string::npos);
    }
    const auto mails = smtp.messages();
    QCOMPARE(mails.size(), std::size_t{2});
    QCOMPARE(mails[0].recipients, std::vector<std::string>{"owner@one.example"});
    QCOMPARE(mails[1].recipients, std::vector<std::string>{"owner@two.example"});
    QCOMPARE(w.fixture.platform.informationSounds, 2);
    const IniFile profiles(w.window->state().dir.path(layout::kProfiles));
    QVERIFY(profiles.readString("Two", "LASTRUN").rfind("Last Submission: ", 0) == 0);
    // The last site the run loaded is the current site record.
    QCOMPARE(QString::fromStdString(w.window->state().site.title), QStringLiteral("Second"));
}

void SubmitPageTest::enginesPageButtonsFollowTheRunThroughItsSignal() {
    RunWindow w;
    w.engine("EngA", "/slow/300");
    const std::string one = w.site("One", "one.example", "First");
    w.runWith({one}, {"EngA"});
    // The Engines page's buttons that change the engine list, and two that do not.
    const char* const listChanging[] = {"Button1", "Button2", "BitBtn5", "Button3"};
    const auto enabledOf = [&w](const char* name) {
        QPushButton* button = w.button(name);
        return button != nullptr && button->isEnabled();
    };
    QSignalSpy shown(w.page, &SubmitPage::runRunningShown);

    w.clickSubmit();
    QVERIFY(w.waitForRunningRequests(1));
    for (const char* name : listChanging)
        QVERIFY2(!enabledOf(name), name);
    QVERIFY(enabledOf("saveButton") && enabledOf("loadButton"));
    QVERIFY(w.waitForRunEnd());
    for (const char* name : listChanging)
        QVERIFY2(enabledOf(name), name);
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.first().at(0).toBool(), true);
    QCOMPARE(shown.last().at(0).toBool(), false);

    // Without the window's connection the Engines page hears nothing of the next run.
    auto* engines = static_cast<EnginesPage*>(w.window->page(Page::Engines));
    QVERIFY(QObject::disconnect(w.page, &SubmitPage::runRunningShown, engines,
                                &EnginesPage::showRunRunning));
    w.clickSubmit();
    QVERIFY(w.waitForRunningRequests(2));
    for (const char* name : listChanging)
        QVERIFY2(enabledOf(name), name);
    QVERIFY(w.waitForRunEnd());
}

void SubmitPageTest::pauseHoldsTheRunUntilResume() {
    RunWindow w;
    // Slow's answer is held until the pause window lets it go, so Pause is pressed while its
    // request is in flight however long the GUI thread takes to get there. The hold also
    // ends when the promise goes unkept (the test ends early): the simulator can then stop.
    std::promise<void> answerSlow;
    w.sim.setResponder(
        [held = answerSlow.get_future().share()](const veltrop::test::RecordedRequest& request)
            -> std::optional<EngineSimulator::Answer> {
            if (request.target == "/held")
                held.wait();
            return std::nullopt;
        });
    w.engine("Slow", "/held");
    w.engine("Next", "/next");
    const std::string one = w.site("One", "one.example", "First");
    w.runWith({one}, {"Slow", "Next"});
    w.clickSubmit();
    QVERIFY(w.waitForRunningRequests(1));

    bool answered = false;
    QElapsedTimer resumed;
    w.fixture.answerNextDialog([&](QDialog& pause) {
        answered = true;
        QCOMPARE(pause.objectName(), QStringLiteral("TPause"));
        QCOMPARE(pause.windowTitle(), QStringLiteral("Veltrop Paused"));
        QTRY_COMPARE(w.text("statusl"), QStringLiteral("Paused"));
        QCOMPARE(w.lamp()->colour(), QColor(0xFF8040));
        // The request in flight ends meanwhile; the run records nothing and sends no
        // further request. (A run that went on would have sent the next one within the
        // wait; a slow machine can only make the wait miss it, never fail a held run.)
        answerSlow.set_value();
        QVERIFY(w.sim.waitForFinishedConnections(1, std::chrono::milliseconds(5000)));
        QTest::qWait(300);
        QCOMPARE(w.sim.requestCount(), std::size_t{1});
        QVERIFY(w.list("successlist").isEmpty());
        resumed.start();
        GuiFixture::click(pause, QStringLiteral("resumeButton"));
    });
    QTest::mouseClick(w.button("pausebtn"), Qt::LeftButton);
    QVERIFY(answered);
    // Resume lets the run go on: the next request goes out, where a run still paused would
    // never send it. (How fast it goes out is measured by bench_submit_window.)
    QVERIFY(w.sim.waitForRequests(2, std::chrono::milliseconds(5000)));
    qInfo("the next request went out %lld ms after Resume",
          static_cast<long long>(resumed.elapsed()));
    QVERIFY(w.waitForRunEnd());
    QCOMPARE(w.sim.requestCount(), std::size_t{2});
    QCOMPARE(w.list("successlist"), (QStringList{"Next", "Slow"}));
}

void SubmitPageTest::skipAndCancelEndTheRequestInFlightQuickly() {
    const struct {
        const char* button;
        bool cancels;
    } cases[] = {{"skipbtn", false}, {"BitBtn2", true}};
    // The server answers the first engine after 8 s; a press that ended nothing would leave
    // the run waiting for that answer.
    constexpr int kStallMs = 8000;
    for (const auto& c : cases) {
        RunWindow w;
        w.engine("Slow", "/slow/" + std::to_string(kStallMs));
        w.engine("Next", "/next");
        const std::string one = w.site("One", "one.example", "First");
        w.runWith({one}, {"Slow", "Next"});
        w.window->state().settings.autoText = true;
        w.clickSubmit();
        QVERIFY(w.waitForRunningRequests(1));
        QTest::qWait(100); // the request is well under way

        auto* failed = w.fixture.find<QListWidget>("failedlist");
        QSignalSpy skipped(failed->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy ended(w.page, &SubmitPage::runFinished);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(w.button(c.button), Qt::LeftButton);
        // Skip: the engine is recorded as skipped; Cancel: the whole run has ended. Either
        // comes well before the stalled answer would (the time it takes is measured by
        // bench_submit_window).
        QVERIFY2((c.cancels ? ended : skipped).wait(kStallMs / 2), c.button);
        qInfo("%s ended the request in flight after %lld ms", c.button,
              static_cast<long long>(clock.elapsed()));
        QVERIFY(w.waitForRunEnd());
        if (c.cancels) {
            QCOMPARE(w.sim.requestCount(), std::size_t{1});
            QCOMPARE(w.text("statusl"), QStringLiteral("Cancelled"));
            QVERIFY(w.list("failedlist").isEmpty());
            // The run engine list keeps the engines the run did not reach.
            QCOMPARE(w.list("ListBox3"), QStringList{"Next"});
            QVERIFY(contains(w.fixture.platform.messages,
                             "Current submission run is being cancelled.  This may take a "
                             "moment."));
            QVERIFY(!veltrop::test::exists(w.fixture.file("reports/First.txt")));
        } else {
            QCOMPARE(w.sim.requestCount(), std::size_t{2});
            QCOMPARE(w.list("failedlist"), QStringList{"Skipped: Slow"});
            QCOMPARE(w.list("successlist"), QStringList{"Next"});
            QCOMPARE(w.list("ListBox3"), (QStringList{"Slow", "Next"}));
            QVERIFY(veltrop::test::exists(w.fixture.file("reports/First.txt")));
        }
        QVERIFY(w.button("BitBtn1")->isEnabled());
        QVERIFY(w.button("BitBtn13")->isEnabled());
    }
}

void SubmitPageTest::theRunEngineListLosesEachEngineDoneWhileTheRunGoesOn() {
    RunWindow w;
    w.engine("EngA", "/a");
    w.engine("EngB", "/b");
    w.engine("Slow", "/slow/8000");
    w.engine("Next", "/next");
    const std::string one = w.site("One", "one.example", "First");
    w.runWith({one}, {"EngA", "EngB", "Slow", "Next"});
    w.clickSubmit();
    QVERIFY(w.waitForRunningRequests(3));
    // While Slow's request is in flight the list shown, the program's copy and the counter
    // hold the engines not yet done.
    QTRY_COMPARE(w.list("ListBox3"), (QStringList{"Slow", "Next"}));
    QVERIFY(w.window->state().engines.runList == (std::vector<std::string>{"Slow", "Next"}));
    QCOMPARE(w.counter("ledn1"), 2);
    QTest::mouseClick(w.button("BitBtn2"), Qt::LeftButton);
    QVERIFY(w.waitForRunEnd());
    QCOMPARE(w.list("ListBox3"), QStringList{"Next"});
}

void SubmitPageTest::aLongRunEngineListHandedOverWholeEndsWholeWithTheEnginesTakenMeanwhile() {
    RunWindow w;
    std::vector<std::string> engines;
    engines.reserve(5000);
    for (int e = 0; e < 5000; ++e)
        engines.push_back("Engine " + std::to_string(10000 + e));
    RunObserver& display = w.page->runDisplay();
    const auto takeFirst = [&](std::size_t count) {
        for (std::size_t e = 1; e <= count; ++e)
            display.runEngineTaken(std::span<const std::string>(engines).subspan(e));
    };
    const auto namesFrom = [&](std::size_t first) {
        QStringList names;
        for (std::size_t e = first; e < engines.size(); ++e)
            names << QString::fromStdString(engines[e]);
        return names;
    };

    // The list handed over whole (as at a site's end), then 2,500 engines taken at once:
    // more than the list view may have shown of it yet.
    display.runEngineList(engines);
    takeFirst(2500);
    QTRY_COMPARE(w.list("ListBox3"), namesFrom(2500));
    QVERIFY(w.window->state().engines.runList ==
            std::vector<std::string>(engines.begin() + 2500, engines.end()));

    // Handed over whole again, one engine taken, and the page asked to show the state at
    // once: the list is whole at that moment.
    display.runEngineList(engines);
    takeFirst(1);
    w.page->showState();
    QCOMPARE(w.list("ListBox3"), namesFrom(1));
    // and nothing is added to it afterwards.
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
    QCOMPARE(w.list("ListBox3"), namesFrom(1));
}

void SubmitPageTest::closingTheWindowMidRunCancelsAndWaits() {
    RunWindow w;
    w.engine("Slow", "/slow/8000");
    w.engine("Next", "/next");
    const std::string one = w.site("One", "one.example", "Loaded by the run");
    w.runWith({one}, {"Slow", "Next"});
    w.clickSubmit();
    QTRY_COMPARE_WITH_TIMEOUT(w.sim.requestCount(), std::size_t{1}, 5000);
    QTRY_COMPARE(QString::fromStdString(w.window->state().site.title),
                 QStringLiteral("Loaded by the run"));
    // The Site Data page shows the profile the run loaded while the run goes on.
    QTRY_COMPARE(w.fixture.find<QLineEdit>("title")->text(), QStringLiteral("Loaded by the run"));

    const std::string lastSiteFile = w.window->state().dir.path(layout::kLastSite);
    QElapsedTimer clock;
    clock.start();
    w.fixture.closeWindow();
    // Closing ended the request in flight instead of waiting for the server's 8 s answer.
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(w.sim.requestCount(), std::size_t{1});
    // Shutdown wrote the site record the run handed back.
    const std::string written = veltrop::test::readBytes(lastSiteFile);
    QVERIFY2(written.find("Loaded by the run") != std::string::npos, written.c_str());
}

void SubmitPageTest::destroyingTheWindowMidRunEndsTheRunFirst() {
    // A window that goes away without being closed (as at the end of a test) still ends
    // the run before the state the run reports to is gone.
    auto w = std::make_unique<RunWindow>();
    w->engine("Slow", "/slow/8000");
    const std::string one = w->site("One", "one.example", "First");
    w->runWith({one}, {"Slow"});
    w->clickSubmit();
    QTRY_COMPARE_WITH_TIMEOUT(w->sim.requestCount(), std::size_t{1}, 5000);
    QElapsedTimer clock;
    clock.start();
    w.reset();
    // The run ended the request in flight instead of waiting for the server's 8 s answer.
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
}

void SubmitPageTest::missingDefinitionFileEndsTheRunWithItsMessage() {
    RunWindow w;
    w.engine("EngA", "/a");
    w.engine("EngB", "/b");
    const std::string one = w.site("One", "one.example", "First");
    const std::string two = w.site("Two", "two.example", "Second");
    w.runWith({one, two}, {"EngA", "EngB", "Gone"});
    w.clickSubmit();
    QVERIFY(w.waitForRunEnd());
    QCOMPARE(w.sim.requestCount(), std::size_t{2});
    QCOMPARE(w.fixture.platform.messages.back(), std::string("Data file for Gone missing."));
    QCOMPARE(w.list("successlist"), (QStringList{"EngA", "EngB"}));
    QVERIFY(w.button("BitBtn1")->isEnabled());
    QVERIFY(!w.button("BitBtn2")->isEnabled());
    QCOMPARE(w.page->lastRunEnd(), RunEnd::EndedEarly);
}

void SubmitPageTest::sitesToSubmitAndBatchLists() {
    RunWindow w;
    auto& messages = w.fixture.platform.messages;
    w.window->state().sitesToSubmit.entries.clear();
    w.page->showState();
    QTest::mouseClick(w.button("saveListButton"), Qt::LeftButton);
    QCOMPARE(messages.back(), std::string("Before saving a batch list, you must add items."));
    QVERIFY(w.fixture.modals.opened.isEmpty());

    // "Add" takes the drop-down's text once; the list stays sorted.
    auto* dropDown = w.fixture.find<QComboBox>("sitestosubmitcb");
    for (const char* url : {"http://b.example/", "http://a.example/", "http://b.example/"}) {
        dropDown->setEditText(QString::fromLatin1(url));
        QTest::mouseClick(w.button("addButton"), Qt::LeftButton);
    }
    QCOMPARE(w.list("ListBox4"), (QStringList{"http://a.example/", "http://b.example/"}));

    w.fixture.answerNextDialog([](QDialog& save) {
        QCOMPARE(save.windowTitle(), QStringLiteral("Save Batch List"));
        save.findChild<QLineEdit*>("nameField")->setText(QStringLiteral("Week"));
        GuiFixture::click(save, QStringLiteral("okButton"));
    });
    QTest::mouseClick(w.button("saveListButton"), Qt::LeftButton);
    QCOMPARE(veltrop::test::readBytes(w.fixture.file("sites/Week.vlb")),
             crlf({"http://a.example/", "http://b.example/"}));

    // "Remove" wants a selection.
    const std::size_t shown = messages.size();
    w.fixture.find<QListWidget>("ListBox4")->clearSelection();
    QTest::mouseClick(w.button("removeButton"), Qt::LeftButton);
    QCOMPARE(messages.size(), shown + 1);
    QCOMPARE(messages.back(), std::string("You must first select an entry."));
    w.fixture.find<QListWidget>("ListBox4")->setCurrentRow(0);
    QTest::mouseClick(w.button("removeButton"), Qt::LeftButton);
    QCOMPARE(w.list("ListBox4"), QStringList{"http://b.example/"});

    w.fixture.answerNextDialog([](QDialog& load) {
        QCOMPARE(load.windowTitle(), QStringLiteral("Load Batch List"));
        auto* names = load.findChild<QListWidget*>("nameList");
        QCOMPARE(entriesOf(names), QStringList{"Week"});
        names->setCurrentRow(0);
        GuiFixture::click(load, QStringLiteral("okButton"));
    });
    QTest::mouseClick(w.button("loadListButton"), Qt::LeftButton);
    QCOMPARE(w.list("ListBox4"), (QStringList{"http://a.example/", "http://b.example/"}));
}

void SubmitPageTest::requestsInFlightAreShownWhenSeveralGoAtOnce() {
    RunWindow w;
    for (const char* name : {"EngA", "EngB", "EngC"})
        w.engine(name, "/slow/400");
    const std::string one = w.site("One", "one.example", "First");
    w.runWith({one}, {"EngA", "EngB", "EngC"});
    w.window->state().settings.requestsAtOnce = "3";
    auto* inFlight = w.fixture.find<QLabel>("inFlightLabel");
    QVERIFY(inFlight->isHidden());
    w.clickSubmit();
    QTRY_VERIFY_WITH_TIMEOUT(inFlight->isVisible() && inFlight->text() == "3 requests in flight",
                             5000);
    QVERIFY(w.waitForRunEnd());
    QVERIFY(inFlight->isHidden());
    QCOMPARE(w.list("successlist"), (QStringList{"EngA", "EngB", "EngC"}));
}

void SubmitPageTest::debugModeShowsEachResponse() {
    RunWindow w;
    w.engine("EngA", "/a");
    const std::string one = w.site("One", "one.example", "First");
    w.runWith({one}, {"EngA"});
    emit w.window->debugModeSwitchedOn();
    HttpResponsesWindow* responses = w.page->httpResponsesWindow();
    QCOMPARE(responses->objectName(), QStringLiteral("Tdebugfrm"));
    QVERIFY(responses->isVisible());
    w.clickSubmit();
    QVERIFY(w.waitForRunEnd());
    QCOMPARE(responses->windowTitle(), QStringLiteral("EngA"));
    QVERIFY2(responses->pageUrl().endsWith(QStringLiteral("temp.htm")),
             qPrintable(responses->pageUrl()));
    const std::string saved = veltrop::test::readBytes(w.fixture.file("temp.htm"));
    QVERIFY(!saved.empty());
    QVERIFY(!responses->pageView()->toPlainText().trimmed().isEmpty());
    QCOMPARE(QStringLiteral("Close"), responses->findChild<QPushButton*>("closeButton")->text());
    QTest::mouseClick(responses->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
    QVERIFY(responses->isHidden());
}

// The page file holds the whole answer; the window shows only its beginning, as text.
void SubmitPageTest::debugModeKeepsALargeAnswerWholeAndShowsItsBeginning() {
    constexpr qsizetype kTenMegabytes = qsizetype{10} * 1024 * 1024;
    RunWindow w;
    w.engine("Huge", "/size/" + std::to_string(kTenMegabytes));
    const std::string one = w.site("One", "one.example", "First");
    w.runWith({one}, {"Huge"});
    emit w.window->debugModeSwitchedOn();
    w.clickSubmit();
    QVERIFY(w.waitForRunEnd());
    QCOMPARE(w.list("successlist"), QStringList{"Huge"});

    // The body's pieces, each with the CR LF it gained, hold every byte of the answer.
    const QByteArray saved =
        QByteArray::fromStdString(veltrop::test::readBytes(w.fixture.file("temp.htm")));
    QByteArray body = saved;
    body.replace("\r\n", "");
    QCOMPARE(body.size(), kTenMegabytes);
    QCOMPARE(body.count('s'), kTenMegabytes);

    const QString shown = w.page->httpResponsesWindow()->pageView()->toPlainText();
    // At most the preview's length (a CR LF shows as one line break), and most of it.
    QVERIFY2(shown.size() <= kDebugPreviewChars && shown.size() > kDebugPreviewChars / 2,
             qPrintable(QString::number(shown.size())));
    QVERIFY(shown.startsWith(QString::fromLatin1(saved.left(100))));
}

void SubmitPageTest::reportButtonsSaveTheLastSitesReport() {
    RunWindow w;
    w.engine("EngA", "/a");
    const std::string one = w.site("One", "one.example", "First");
    const std::string two = w.site("Two", "two.example", "Second");
    w.runWith({one, two}, {"EngA"});
    w.clickSubmit();
    QVERIFY(w.waitForRunEnd());
    const struct {
        const char* button;
        const char* title;
        const char* proposed;
        const char* file;
        const char* saved;
        const char* titleLine; // the line of the report that names the site
    } cases[] = {
        {"BitBtn13", "Save Veltrop Report as TEXT", "report.txt", "out.txt",
         "Your Text report has been saved", "Title                : Second\r\n"},
        {"BitBtn14", "Save Veltrop Report as HTML", "report.htm", "out.htm",
         "Your HTML report has been saved", "Second"},
    };
    auto& platform = w.fixture.platform;
    for (const auto& c : cases) {
        // Cancelled: nothing is written or shown.
        const std::size_t shown = platform.messages.size();
        QTest::mouseClick(w.button(c.button), Qt::LeftButton);
        QCOMPARE(platform.messages.size(), shown);
        QCOMPARE(platform.saveChoices.back().title, std::string(c.title));
        QCOMPARE(platform.saveChoices.back().proposedName, std::string(c.proposed));

        const std::string path = w.fixture.file(c.file);
        platform.saveAnswers.push_back(path);
        QTest::mouseClick(w.button(c.button), Qt::LeftButton);
        const std::string report = veltrop::test::readBytes(path);
        QVERIFY2(report.find(c.titleLine) != std::string::npos, c.button);
        // Two sites were listed: the note about the last site follows the confirmation.
        QCOMPARE(platform.messages.size(), shown + 2);
        QCOMPARE(platform.messages[shown], std::string(c.saved));
        QVERIFY(platform.messages[shown + 1].rfind("If you submitted multiple websites", 0) == 0);
    }
}

void SubmitPageTest::emailButtonSendsTheReportToTheSmtpServer() {
    RunWindow w;
    SmtpPeer smtp;
    w.engine("EngA", "/a");
    const std::string one = w.site("One", "one.example", "First");
    w.runWith({one}, {"EngA"});
    w.clickSubmit();
    QVERIFY(w.waitForRunEnd());
    Settings& settings = w.window->state().settings;
    settings.smtpServer = smtp.server();
    settings.emailAddr = "me@sender.test";
    settings.emailSubject = "Run report";
    w.window->state().customMessage = {"Hello owner"};

    QStringList statuses;
    int lastProgress = -1;
    w.fixture.answerNextDialog([&](QDialog& dialog) {
        auto& mail = static_cast<MailReportDialog&>(dialog);
        QCOMPARE(mail.windowTitle(), QStringLiteral("Veltrop E-Mail Report"));
        QCOMPARE(mail.subjectField()->text(), QStringLiteral("Run report"));
        QVERIFY(mail.toField()->text().isEmpty());
        QVERIFY(mail.bodyText()->toPlainText().startsWith(QStringLiteral("Hello owner\n\n\n")));
        connect(&mail, &MailReportDialog::progressShown, &mail, [&](const QString& s, int p) {
            statuses << s;
            lastProgress = p;
        });
        mail.toField()->setText(QStringLiteral("reader@example.test"));
        GuiFixture::click(dialog, QStringLiteral("sendButton"));
        QCOMPARE(mail.statusText()->text(), QStringLiteral("Connection Closed"));
        QCOMPARE(mail.progressBar()->value(), 100);
    });
    QTest::mouseClick(w.button("BitBtn3"), Qt::LeftButton);
    QCOMPARE(w.fixture.modals.opened.last(), QStringLiteral("Temailreport"));
    QVERIFY(statuses.contains(QStringLiteral("Opening Connection")));
    QVERIFY(statuses.contains(QStringLiteral("Sending Mail")));
    QCOMPARE(lastProgress, 100);
    const auto mails = smtp.messages();
    QCOMPARE(mails.size(), std::size_t{1});
    QCOMPARE(mails[0].recipients, std::vector<std::string>{"reader@example.test"});
    QCOMPARE(mails[0].header("Subject"), std::string("Run report"));
    QVERIFY(mails[0].body.find("Veltrop Site Submission Report") != std::string::npos);
    QVERIFY(mails[0].body.find("EngA") != std::string::npos);
    QCOMPARE(w.fixture.platform.informationSounds, 1);
}

void SubmitPageTest::emailDialogRefusesAnEmptyRecipient() {
    GuiFixture fixture;
    auto settings = std::make_shared<Settings>();
    settings->smtpServer = "127.0.0.1:1";
    auto sender = std::make_shared<SmtpMailSender>();
    MailReportDialog dialog(ReportKind::Ranking, {"rank line"}, settings, fixture.platform, sender);
    QCOMPARE(dialog.bodyText()->toPlainText(), QStringLiteral("rank line"));
    QTest::mouseClick(dialog.findChild<QPushButton*>("sendButton"), Qt::LeftButton);
    QCOMPARE(
        fixture.platform.messages,
        std::vector<std::string>{"You must specify an E-Mail Address to mail this report to."});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.sent());
}

QTEST_MAIN(SubmitPageTest)
#include "submit_page_test.moc"

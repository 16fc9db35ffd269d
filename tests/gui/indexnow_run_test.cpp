// Runs of the Submit page with IndexNow engines against a local IndexNow endpoint: what
// they post with the choices of File > IndexNow... (a sitemap file or URL, every URL of it,
// sending again), that the choices stay with the site and each saved site brings its own,
// a sitemap that cannot be used failing the IndexNow engines alone with the reader's
// message, and a sitemap download that Skip, Cancel or the time-out end.
#include "core/site/profile_store.h"
#include "gui/pages/submit_page.h"
#include "tests/gui/gui_fixture.h"
#include "tests/peers/engine_simulator.h"
#include "tests/support/indexnow_peer.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace veltrop;
using namespace veltrop::gui;
using namespace veltrop::gui::test;
using veltrop::test::crlf;
using veltrop::test::EngineSimulator;
using veltrop::test::IndexNowPeer;

namespace {

constexpr int kRunLimitMs = 15000;
const std::string kKey = "abcd1234abcd1234";

std::string sitemapOf(const std::vector<std::string>& urls) {
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                      R"(<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">)";
    for (const auto& url : urls)
        xml += "<url><loc>" + url + "</loc></url>";
    return xml + "</urlset>";
}

// A window whose current site lies on the peer (http://127.0.0.1:<port>/) with a key, and
// whose IndexNow engines post to the peer's endpoint.
class IndexNowWindow {
public:
    IndexNowWindow() { open(); }

    void open() {
        window = &fixture.openWindow();
        page = static_cast<SubmitPage*>(window->page(Page::Submit));
        AppState& state = window->state();
        state.settings.httpTimeOut = "10";
        for (const char* engine : {"IndexNow", "Bing IndexNow"})
            state.settings.endpoints.indexNow[engine] = peer.endpoint();
        state.site.scheme = "http://";
        state.site.pageAddress = peer.url("/").substr(7);
        state.site.recomputeFullUrl();
        state.site.indexNowKey = kKey;
    }
    void reopen() {
        fixture.closeWindow();
        open();
    }

    // File > IndexNow..., with answer run on the window.
    void setChoices(const std::function<void(QDialog&)>& answer) {
        fixture.answerNextDialog(answer);
        auto* action = window->findChild<QAction*>(QStringLiteral("indexNowKeyAction"));
        QVERIFY(action != nullptr);
        action->trigger();
    }
    static void tick(QDialog& d, const char* box, bool on) {
        auto* check = d.findChild<QCheckBox*>(QString::fromLatin1(box));
        QVERIFY(check != nullptr);
        check->setChecked(on);
    }
    static void type(QDialog& d, const char* name, const QString& text) {
        auto* field = d.findChild<QLineEdit*>(QString::fromLatin1(name));
        QVERIFY(field != nullptr);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    // Clicks "Submit!" for the current site and engines.
    void start(std::vector<std::string> engines) {
        window->switchTo(Page::Submit);
        window->state().sitesToSubmit.entries = {window->state().site.fullUrl};
        window->state().engines.toSubmit = engines;
        window->state().engines.runList = std::move(engines);
        page->showState();
        QTest::mouseClick(fixture.get<QPushButton>("BitBtn1"), Qt::LeftButton);
    }
    bool waitForRunEnd() { return gui::test::waitForRunEnd(*page, kRunLimitMs); }
    // A run of the current site to engines, to its end.
    bool run(std::vector<std::string> engines = {"IndexNow"}) {
        start(std::move(engines));
        return waitForRunEnd();
    }
    QStringList list(const char* name) const { return entriesOf(fixture.get<QListWidget>(name)); }
    // The requests that reached the endpoint (the sitemap's own fetch is not among them).
    std::vector<IndexNowPeer::Request> posts() const { return peer.requests(); }

    IndexNowPeer peer;
    GuiFixture fixture;
    MainWindow* window = nullptr;
    SubmitPage* page = nullptr;
};

} // namespace

class IndexNowRunTest : public QObject {
    Q_OBJECT

private slots:
    void aRunPostsWhatTheWindowChose_data();
    void aRunPostsWhatTheWindowChose();
    void theChoicesStayWithTheSiteAndSendingAgainOnlyForTheSession();
    void aSitemapThatCannotBeReadFailsTheIndexNowEnginesOnly_data();
    void aSitemapThatCannotBeReadFailsTheIndexNowEnginesOnly();
    void aSilentSitemapServerIsEndedBySkipCancelOrTheTimeOut_data();
    void aSilentSitemapServerIsEndedBySkipCancelOrTheTimeOut();
    void eachSavedSitePostsItsOwnSitemap();
    void theKeySetInTheWindowOutlastsTheSitesProfile_data();
    void theKeySetInTheWindowOutlastsTheSitesProfile();
    void aSiteWithoutAKeyIsToldTheWindowsOwnStep();
};

void IndexNowRunTest::aRunPostsWhatTheWindowChose_data() {
    QTest::addColumn<QString>("source"); // "": none, "file": chosen with Browse, "url": typed
    QTest::newRow("the site's address without a sitemap") << "";
    QTest::newRow("a sitemap file chosen with Browse") << "file";
    QTest::newRow("a sitemap URL typed") << "url";
}

void IndexNowRunTest::aRunPostsWhatTheWindowChose() {
    QFETCH(QString, source);
    IndexNowWindow w;
    const std::vector<std::string> pages = {w.peer.url("/"), w.peer.url("/about.html"),
                                            w.peer.url("/news/2026.html")};
    const std::string xml = sitemapOf(pages);
    veltrop::test::writeBytes(w.fixture.file("sitemap.xml"), xml);
    w.peer.putFile("sitemap.xml", xml);
    w.fixture.platform.openAnswers.push_back(w.fixture.file("sitemap.xml"));
    w.setChoices([&](QDialog& d) {
        if (source == "file")
            GuiFixture::click(d, "browseSitemapButton");
        else if (source == "url")
            IndexNowWindow::type(d, "indexNowSitemapField",
                                 QString::fromStdString(w.peer.url("/sitemap.xml")));
        GuiFixture::click(d, "okButton");
    });

    QVERIFY(w.run());
    QCOMPARE(w.list("successlist"), QStringList{"IndexNow"});
    const auto posts = w.posts();
    QCOMPARE(posts.size(), std::size_t(1));
    if (source.isEmpty()) {
        QCOMPARE(posts[0].method, std::string("GET"));
        const std::string port = w.peer.url("").substr(std::string("http://127.0.0.1:").size());
        QCOMPARE(posts[0].target,
                 "/indexnow?url=http%3A%2F%2F127.0.0.1%3A" + port + "%2F&key=" + kKey);
        return;
    }
    QCOMPARE(posts[0].method, std::string("POST"));
    QCOMPARE(posts[0].contentType, std::string("application/json; charset=utf-8"));
    QCOMPARE(posts[0].body, R"({"host":"127.0.0.1","key":")" + kKey + R"(","urlList":[")" +
                                pages[0] + R"(",")" + pages[1] + R"(",")" + pages[2] + R"("]})");
}

void IndexNowRunTest::theChoicesStayWithTheSiteAndSendingAgainOnlyForTheSession() {
    IndexNowWindow w;
    const QString before = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(w.fixture.appFolder.path())); // the error log's
    veltrop::test::writeBytes(w.fixture.file("error.log"), "Veltrop Error Log...\r\n");
    // Two URLs of the site, the first unchanged since 2020, and one of another host.
    const std::vector<std::string> pages = {w.peer.url("/"), w.peer.url("/a.html")};
    veltrop::test::writeBytes(
        w.fixture.file("sitemap.xml"),
        "<urlset><url><loc>" + pages[0] + "</loc><lastmod>2020-01-01</lastmod></url><url><loc>" +
            pages[1] + "</loc></url><url><loc>http://elsewhere.example/</loc></url></urlset>");
    w.fixture.platform.openAnswers.push_back(w.fixture.file("sitemap.xml"));
    w.setChoices([](QDialog& d) {
        GuiFixture::click(d, "browseSitemapButton");
        IndexNowWindow::tick(d, "indexNowResendBox", true);
        GuiFixture::click(d, "okButton");
    });
    QVERIFY(w.run()); // nothing posted before: both go
    QCOMPARE(w.posts().size(), std::size_t(1));
    QVERIFY(w.posts()[0].body.find(pages[0] + "\",\"" + pages[1]) != std::string::npos);

    // Sent again, but not the page unchanged since its post: the other alone, as a GET.
    QVERIFY(w.run());
    QCOMPARE(w.posts().size(), std::size_t(2));
    QCOMPARE(w.posts()[1].method, std::string("GET"));
    QVERIFY(w.posts()[1].target.find("a.html") != std::string::npos);

    // Every URL of the sitemap: both again.
    w.setChoices([](QDialog& d) {
        IndexNowWindow::tick(d, "indexNowAllUrlsBox", true);
        GuiFixture::click(d, "okButton");
    });
    QVERIFY(w.run());
    QCOMPARE(w.posts().size(), std::size_t(3));
    QCOMPARE(w.posts()[2].body, w.posts()[0].body);

    // After a restart the sitemap and "all URLs" are the site's still; sending again is
    // not, so the URLs just posted are left out and the engine sends nothing.
    w.reopen();
    QCOMPARE(w.window->state().site.indexNowSitemap, w.fixture.file("sitemap.xml"));
    QVERIFY(w.window->state().site.indexNowAllUrls);
    bool resendShown = true;
    w.setChoices([&](QDialog& d) {
        auto* box = d.findChild<QCheckBox*>(QStringLiteral("indexNowResendBox"));
        resendShown = box != nullptr && box->isChecked();
        GuiFixture::click(d, "cancelButton");
    });
    QVERIFY(!resendShown);
    QVERIFY(w.run());
    QCOMPARE(w.posts().size(), std::size_t(3));
    QCOMPARE(w.list("failedlist"), QStringList{"Skipped: IndexNow"});
    // The log says what to do in the window's own words.
    const std::string log = veltrop::test::readBytes(w.fixture.file("error.log"));
    QVERIFY2(log.find("2 URLs posted within the last 24 hours (tick \"Send again URLs posted "
                      "recently\" in File > IndexNow... to send again)") != std::string::npos,
             log.c_str());
    QDir::setCurrent(before);

    // Cleared, the field leaves the site's address as the one URL, and "all URLs" goes.
    w.setChoices([](QDialog& d) {
        IndexNowWindow::type(d, "indexNowSitemapField", QString());
        IndexNowWindow::tick(d, "indexNowResendBox", true);
        GuiFixture::click(d, "okButton");
    });
    QVERIFY(w.window->state().site.indexNowSitemap.empty());
    QVERIFY(!w.window->state().site.indexNowAllUrls);
    QVERIFY(w.run());
    QCOMPARE(w.posts().size(), std::size_t(4));
    QCOMPARE(w.posts()[3].method, std::string("GET"));
}

void IndexNowRunTest::aSitemapThatCannotBeReadFailsTheIndexNowEnginesOnly_data() {
    QTest::addColumn<QString>("sitemap"); // the file's text; empty: no file at all
    QTest::addColumn<QString>("message"); // the start of the reader's message
    QTest::newRow("malformed") << "<urlset><url><loc>x</loc></urlset>"
                               << "is not well-formed XML";
    QTest::newRow("missing") << ""
                             << "cannot be read";
}

void IndexNowRunTest::aSitemapThatCannotBeReadFailsTheIndexNowEnginesOnly() {
    QFETCH(QString, sitemap);
    QFETCH(QString, message);
    IndexNowWindow w;
    const QString before = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(w.fixture.appFolder.path())); // the error log's
    veltrop::test::writeBytes(w.fixture.file("error.log"), "Veltrop Error Log...\r\n");
    const std::string path = w.fixture.file("sitemap.xml");
    if (!sitemap.isEmpty())
        veltrop::test::writeBytes(path, sitemap.toStdString());
    // An ordinary engine whose form lies on the peer too.
    veltrop::test::writeBytes(w.fixture.file("data/Plain.vlx"),
                              crlf({"[SITE]", "ACTION=" + w.peer.url("/form"), "METHOD=POST",
                                    "URL=http://plain.example/", "[Fields]", "URL=url"}));
    w.setChoices([&](QDialog& d) {
        IndexNowWindow::type(d, "indexNowSitemapField", QString::fromStdString(path));
        GuiFixture::click(d, "okButton");
    });

    QVERIFY(w.run({"Bing IndexNow", "IndexNow", "Plain"}));
    QDir::setCurrent(before);
    QCOMPARE(w.list("failedlist"), (QStringList{"Bing IndexNow", "IndexNow"}));
    QCOMPARE(w.list("successlist"), QStringList{"Plain"});
    const auto posts = w.posts();
    QCOMPARE(posts.size(), std::size_t(1));
    QCOMPARE(posts[0].target, std::string("/form"));
    // The reader's message is shown once (the file is read once) and logged for each.
    std::vector<std::string> shown;
    for (const auto& m : w.fixture.platform.messages)
        if (m.starts_with("The sitemap "))
            shown.push_back(m);
    QCOMPARE(shown.size(), std::size_t(1));
    QVERIFY2(shown[0].starts_with("The sitemap " + path + " "), shown[0].c_str());
    QVERIFY2(shown[0].find(message.toStdString()) != std::string::npos, shown[0].c_str());
    const std::string log = veltrop::test::readBytes(w.fixture.file("error.log"));
    std::size_t logged = 0;
    for (auto at = log.find(shown[0]); at != std::string::npos; at = log.find(shown[0], at + 1))
        ++logged;
    QCOMPARE(logged, std::size_t(2));
}

void IndexNowRunTest::aSilentSitemapServerIsEndedBySkipCancelOrTheTimeOut_data() {
    QTest::addColumn<QString>("button"); // pressed while the sitemap is read; "": none
    QTest::addColumn<QString>("timeOut");
    QTest::addColumn<QStringList>("failed"); // the failed list after the run
    QTest::newRow("Cancel") << "BitBtn2"
                            << "60" << QStringList{};
    QTest::newRow("Skip") << "skipbtn"
                          << "60" << QStringList{"Skipped: IndexNow"};
    QTest::newRow("the request time-out") << ""
                                          << "1" << QStringList{"IndexNow"};
}

void IndexNowRunTest::aSilentSitemapServerIsEndedBySkipCancelOrTheTimeOut() {
    QFETCH(QString, button);
    QFETCH(QString, timeOut);
    QFETCH(QStringList, failed);
    EngineSimulator server; // its /silent never answers
    IndexNowWindow w;
    w.window->state().settings.httpTimeOut = timeOut.toStdString();
    const std::string sitemap = server.url("/silent");
    w.setChoices([&](QDialog& d) {
        IndexNowWindow::type(d, "indexNowSitemapField", QString::fromStdString(sitemap));
        GuiFixture::click(d, "okButton");
    });
    w.start({"IndexNow"});
    // The run's thread waits for the sitemap; the window goes on showing what it does.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), std::size_t{1}, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(w.fixture.get<QLabel>("statusl")->text(),
                              QStringLiteral("Reading Sitemap"), 5000);
    if (!button.isEmpty())
        QTest::mouseClick(w.fixture.get<QPushButton>(qPrintable(button)), Qt::LeftButton);
    QVERIFY(w.waitForRunEnd());
    QVERIFY(w.posts().empty());
    QCOMPARE(w.list("failedlist"), failed);
    // Only a sitemap that could not be fetched is reported as such.
    const std::string problem = "The sitemap " + sitemap + " could not be fetched";
    bool shown = false;
    for (const auto& m : w.fixture.platform.messages)
        shown = shown || m.starts_with(problem);
    QCOMPARE(shown, button.isEmpty());
    if (button == "BitBtn2")
        QCOMPARE(w.fixture.get<QLabel>("statusl")->text(), QStringLiteral("Cancelled"));
}

void IndexNowRunTest::eachSavedSitePostsItsOwnSitemap() {
    IndexNowWindow w;
    // Two saved sites of the peer's host, each with a sitemap of its own pages.
    std::vector<std::string> sites;
    for (const std::string name : {"one", "two"}) {
        SiteRecord record;
        record.scheme = "http://";
        record.pageAddress = w.peer.url("/" + name + "/").substr(7);
        record.recomputeFullUrl();
        record.indexNowKey = kKey;
        record.indexNowSitemap = w.fixture.file(name + ".xml");
        veltrop::test::writeBytes(record.indexNowSitemap,
                                  sitemapOf({record.fullUrl, record.fullUrl + "a.html"}));
        saveProfile(w.window->state().dir, name, record);
        sites.push_back(record.fullUrl);
    }
    w.window->switchTo(Page::Submit);
    w.window->state().sitesToSubmit.entries = sites;
    w.window->state().engines.toSubmit = {"IndexNow"};
    w.window->state().engines.runList = {"IndexNow"};
    w.page->showState();
    QTest::mouseClick(w.fixture.get<QPushButton>("BitBtn1"), Qt::LeftButton);
    QVERIFY(w.waitForRunEnd());

    const auto posts = w.posts();
    QCOMPARE(posts.size(), std::size_t(2));
    for (std::size_t i = 0; i < sites.size(); ++i)
        QCOMPARE(posts[i].body, R"({"host":"127.0.0.1","key":")" + kKey + R"(","urlList":[")" +
                                    sites[i] + R"(",")" + sites[i] + R"(a.html"]})");
}

void IndexNowRunTest::theKeySetInTheWindowOutlastsTheSitesProfile_data() {
    QTest::addColumn<bool>("generated");    // Generate pressed; otherwise a key typed
    QTest::addColumn<QString>("savedKey");  // the profile's key
    QTest::addColumn<bool>("loadedByHand"); // Load Saved Site before the run
    const QString older = QString::fromStdString(kKey);
    QTest::newRow("typed, the profile with the older key loaded") << false << older << true;
    QTest::newRow("generated, the profile with the older key loaded") << true << older << true;
    QTest::newRow("typed, the profile without a key loaded by the run")
        << false << QString() << false;
}

// A key set in File > IndexNow... is the site's from then on: a load of the profile saved
// before does not bring the profile's key back (and says the newer key is kept), and the
// run that loads the profile sends the newer key.
void IndexNowRunTest::theKeySetInTheWindowOutlastsTheSitesProfile() {
    QFETCH(bool, generated);
    QFETCH(QString, savedKey);
    QFETCH(bool, loadedByHand);
    IndexNowWindow w;
    AppState& state = w.window->state();
    SiteRecord saved = state.site;
    saved.indexNowKey = savedKey.toStdString();
    saveProfile(state.dir, "Peer", saved);

    w.setChoices([&](QDialog& d) {
        if (generated)
            GuiFixture::click(d, "generateKeyButton");
        else
            IndexNowWindow::type(d, "indexNowKeyField", QStringLiteral("typed-in-the-window"));
        GuiFixture::click(d, "okButton");
    });
    const std::string key = state.site.indexNowKey;
    QVERIFY(key != kKey);
    QVERIFY(generated || key == "typed-in-the-window");

    if (loadedByHand) {
        w.window->switchTo(Page::SiteData);
        w.fixture.answerNextDialog([](QDialog& d) {
            auto* list = d.findChild<QListWidget*>(QStringLiteral("nameList"));
            QVERIFY(list != nullptr);
            const auto found = list->findItems(QStringLiteral("Peer"), Qt::MatchExactly);
            QVERIFY(!found.isEmpty());
            list->setCurrentItem(found.front());
            GuiFixture::click(d, "okButton");
        });
        QTest::mouseClick(w.fixture.get<QPushButton>("loadSavedSiteButton"), Qt::LeftButton);
        QVERIFY(w.fixture.modals.unanswered.isEmpty());
        QCOMPARE(state.site.indexNowKey, key);
        // The profile's own key and the one kept are named.
        QCOMPARE(w.fixture.platform.messages.size(), std::size_t(1));
        const std::string& note = w.fixture.platform.messages[0];
        QVERIFY2(note.find("\"Peer\" holds the IndexNow key " + kKey) != std::string::npos,
                 note.c_str());
        QVERIFY2(note.find(key + ", is kept") != std::string::npos, note.c_str());
    }

    QVERIFY(w.run());
    QCOMPARE(w.list("successlist"), QStringList{"IndexNow"});
    const auto posts = w.posts();
    QCOMPARE(posts.size(), std::size_t(1));
    QVERIFY2(posts[0].target.ends_with("&key=" + key), posts[0].target.c_str());
    QCOMPARE(state.site.indexNowKey, key);
}

// A run of a site without a key names the step of the window that makes one.
void IndexNowRunTest::aSiteWithoutAKeyIsToldTheWindowsOwnStep() {
    IndexNowWindow w;
    const QString before = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(w.fixture.appFolder.path())); // the error log's
    veltrop::test::writeBytes(w.fixture.file("error.log"), "Veltrop Error Log...\r\n");
    w.setChoices([](QDialog& d) {
        IndexNowWindow::type(d, "indexNowKeyField", QString());
        GuiFixture::click(d, "okButton");
    });
    QVERIFY(w.window->state().site.indexNowKey.empty());
    QVERIFY(w.run());
    QDir::setCurrent(before);
    QVERIFY(w.posts().empty());
    const std::string log = veltrop::test::readBytes(w.fixture.file("error.log"));
    QVERIFY2(log.find("has no IndexNow key. Generate one (File > \"IndexNow...\" > Generate)") !=
                 std::string::npos,
             log.c_str());
    QVERIFY2(log.find("veltrop-cli") == std::string::npos, log.c_str());
}

QTEST_MAIN(IndexNowRunTest)
#include "indexnow_run_test.moc"

// The Search page as the user meets it: the engine buttons, the address list that is
// always open, and "Check Site", which hands the engine's lookup URL to the browser.
#include "core/site/profile_store.h"
#include "gui/widgets/simple_combo_box.h"
#include "tests/gui/gui_fixture.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>

using veltrop::gui::SimpleComboBox;
using veltrop::gui::test::entriesOf;
using veltrop::gui::test::GuiFixture;

namespace {

// Object names of the eight engine radio buttons, in the same order as the captions compared
// below. The start-up test and the no-engine-data test both walk this list.
const QStringList kEngineButtons = {"isradio",  "yahooradio",  "avradio", "lycosradio",
                                    "aolradio", "exciteradio", "hbradio", "wcradio"};

void saveSite(GuiFixture& fixture, const std::string& profile, const std::string& address) {
    veltrop::SiteRecord site;
    site.scheme = "http://";
    site.pageAddress = address;
    site.title = profile;
    // Runs only after scheme and page address are assigned, so it sees both.
    site.recomputeFullUrl();
    veltrop::saveProfile(veltrop::AppDir(fixture.appFolder.path()), profile, site);
}

} // namespace

// Each test builds its own GuiFixture, so no window, settings or opened URL carries over from one
// test to the next.
class SearchPageTest : public QObject {
    Q_OBJECT

    static SimpleComboBox* openOnSearch(GuiFixture& fixture) {
        // The combo box is looked up only after the switch to the Search page.
        fixture.openWindow().switchTo(veltrop::Page::Search);
        return fixture.find<SimpleComboBox>("search");
    }
    // "BitBtn11" is the Check Site button. Clicking it sends the current edit text to whichever
    // engine button is checked.
    static void checkSite(GuiFixture& fixture) {
        QTest::mouseClick(fixture.find<QPushButton>("BitBtn11"), Qt::LeftButton);
    }
    // Reads the engine's base URL from the window's live settings, so each expected URL is this
    // endpoint followed by a row's path and query. at() throws std::out_of_range for an unknown
    // key, so the engine name must match the settings key exactly.
    static std::string endpoint(GuiFixture& fixture, const std::string& engine) {
        return fixture.window().state().settings.endpoints.lookup.at(engine);
    }

private slots:
    // Checks that the eight buttons exist, their captions and shared tool tip, and that they
    // exclude one another.
    void theEnginesAreOneGroupWithInfoSeekChosenAtStart() {
        GuiFixture fixture;
        openOnSearch(fixture);
        QStringList captions;
        for (const QString& name : kEngineButtons) {
            auto* button = fixture.find<QRadioButton>(name);
            QVERIFY2(button != nullptr, qPrintable(name));
            captions << button->text();
            QCOMPARE(button->toolTip(), QString("Select a search engine for this lookup."));
            // Only the InfoSeek button starts checked.
            QCOMPARE(button->isChecked(), name == "isradio");
        }
        QCOMPARE(captions, (QStringList{"InfoSeek", "Yahoo", "Alta Vista", "Lycos", "AOL Net Find",
                                        "Excite", "Hot Bot", "Web Crawler"}));
        // Clicking Hot Bot must clear InfoSeek, which shows the buttons form one exclusive group.
        QTest::mouseClick(fixture.find<QRadioButton>("hbradio"), Qt::LeftButton);
        QVERIFY(fixture.find<QRadioButton>("hbradio")->isChecked());
        QVERIFY(!fixture.find<QRadioButton>("isradio")->isChecked());
    }

    void checkSiteOpensTheEnginesLookup_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("pathAndQuery");
        QTest::newRow("InfoSeek, an address")
            << "isradio"
            << "http://www.example.com/"
            << "InfoSeek"
            << "/Titles?col=WW&qt=url%3Ahttp%3A%2F%2Fwww.example.com%2F&lk=ip-noframes";
        // Empty text still opens a lookup. Only the query value is empty, and InfoSeek's "url:"
        // prefix remains as "url%3A".
        QTest::newRow("InfoSeek, empty") << "isradio"
                                         << ""
                                         << "InfoSeek"
                                         << "/Titles?col=WW&qt=url%3A&lk=ip-noframes";
        // "harbour bed & breakfast" becomes "harbour+bed+%26+breakfast": spaces turn into "+", and
        // the ampersand is escaped so it cannot end the parameter.
        QTest::newRow("Yahoo, keywords") << "yahooradio"
                                         << "harbour bed & breakfast"
                                         << "Yahoo"
                                         << "/search?p=harbour+bed+%26+breakfast";
        QTest::newRow("Yahoo, empty") << "yahooradio"
                                      << ""
                                      << "Yahoo"
                                      << "/search?p=";
        QTest::newRow("Alta Vista") << "avradio"
                                    << "sea"
                                    << "Alta Vista"
                                    << "/cgi-bin/query?pg=q&what=web&kl=XX&q=sea";
        QTest::newRow("Lycos") << "lycosradio"
                               << "sea"
                               << "Lycos"
                               << "/cgi-bin/pursuit?etemp=error_nojava&mtemp=nojava&adv=1&"
                                  "cat=lycos&npl=matchmode%3Dand%26adv%3D1&query=sea";
        // The engine column is the settings key "AOL NetFind", which differs from the caption "AOL
        // Net Find"; the same holds for Hot Bot and Web Crawler.
        QTest::newRow("AOL Net Find") << "aolradio"
                                      << "sea"
                                      << "AOL NetFind"
                                      << "/search.gw?search=sea&lk=excite_netfind_us";
        QTest::newRow("Excite") << "exciteradio"
                                << "sea"
                                << "Excite"
                                << "/search.gw?trace=a&search=sea";
        QTest::newRow("Hot Bot") << "hbradio"
                                 << "sea"
                                 << "HotBot"
                                 << "/hResult.html/?SM=MC&MT=sea&DV=7&RG=.com&DC=10&DE=2&"
                                    "OPs=MDRTP&_v=2&DU=days&SW=web&search.x=20&search.y=9";
        QTest::newRow("Web Crawler") << "wcradio"
                                     << "sea"
                                     << "WebCrawler"
                                     << "/cgi-bin/WebQuery?searchText=sea";
    }
    void checkSiteOpensTheEnginesLookup() {
        QFETCH(QString, button);
        QFETCH(QString, text);
        QFETCH(QString, engine);
        QFETCH(QString, pathAndQuery);
        GuiFixture fixture;
        SimpleComboBox* search = openOnSearch(fixture);
        QTest::mouseClick(fixture.find<QRadioButton>(button), Qt::LeftButton);
        // The text goes into the combo box's edit field, which is what Check Site reads.
        QTest::keyClicks(search->editField(), text);
        checkSite(fixture);
        // Exactly one URL must be opened: the endpoint joined with the row's path and query.
        QCOMPARE(fixture.platform.openedUrls,
                 std::vector<std::string>{endpoint(fixture, engine.toStdString()) +
                                          pathAndQuery.toStdString()});
        // A successful launch shows no message.
        QVERIFY(fixture.platform.messages.empty());
    }

    // The list holds saved URLs sorted by address rather than by save order: "Second" is saved
    // first, yet zebra is listed last.
    void theAddressListIsTheSavedUrlsSortedAndTheEditTextIsLookedUp() {
        GuiFixture fixture;
        saveSite(fixture, "Second", "www.zebra.example/");
        saveSite(fixture, "First", "WWW.Apple.example/");
        SimpleComboBox* search = openOnSearch(fixture);
        QCOMPARE(entriesOf(search->list()),
                 (QStringList{"http://WWW.Apple.example/", "http://www.zebra.example/"}));
        // Opening the page fills the list but leaves the edit field empty.
        QVERIFY(search->editField()->text().isEmpty());

        // Choosing an entry puts it into the edit field; the edit text is what goes out.
        QListWidget* list = search->list();
        // Clicks the centre of the second row, in viewport coordinates, as a user would.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(1)).center());
        QCOMPARE(search->editField()->text(), QString("http://www.zebra.example/"));
        // Appending "x" after the chosen entry shows that the edit text is sent, not the list
        // entry: the query is "http%3A%2F%2Fwww.zebra.example%2Fx".
        QTest::keyClicks(search->editField(), "x");
        QTest::mouseClick(fixture.find<QRadioButton>("yahooradio"), Qt::LeftButton);
        checkSite(fixture);
        QCOMPARE(fixture.platform.openedUrls,
                 std::vector<std::string>{endpoint(fixture, "Yahoo") +
                                          "/search?p=http%3A%2F%2Fwww.zebra.example%2Fx"});

        // Another page switch reads the list again; the edit text stays.
        saveSite(fixture, "Third", "www.middle.example/");
        // Leaving the page and returning reloads the list, which picks up "Third". Its address
        // sorts between apple and zebra.
        fixture.window().switchTo(veltrop::Page::Options);
        fixture.window().switchTo(veltrop::Page::Search);
        QCOMPARE(entriesOf(search->list()),
                 (QStringList{"http://WWW.Apple.example/", "http://www.middle.example/",
                              "http://www.zebra.example/"}));
        // The reload keeps the edit text, including the typed "x".
        QCOMPARE(search->editField()->text(), QString("http://www.zebra.example/x"));
        QCOMPARE(search->toolTip(),
                 QString("Select a URL or enter keywords to search for in the search engines."));
    }

    // Without the engine data file, no engine button is checked, and Check Site opens nothing.
    void withoutEngineDataNoEngineIsChosenAndCheckSiteDoesNothing() {
        GuiFixture fixture;
        std::filesystem::remove(fixture.file("data/sites.vlx"));
        SimpleComboBox* search = openOnSearch(fixture);
        for (const QString& name : kEngineButtons)
            QVERIFY2(!fixture.find<QRadioButton>(name)->isChecked(), qPrintable(name));
        QTest::keyClicks(search->editField(), "sea");
        checkSite(fixture);
        // With no engine chosen, no URL is opened.
        QVERIFY(fixture.platform.openedUrls.empty());
        // The one message is start-up's about the missing index.
        QCOMPARE(fixture.platform.messages.size(), std::size_t(1));
    }

    void aBrowserThatCannotStartIsReported() {
        GuiFixture fixture;
        SimpleComboBox* search = openOnSearch(fixture);
        // The failure is set only after the page is open, so it affects only the Check Site
        // launch.
        fixture.platform.openUrlSucceeds = false;
        QTest::keyClicks(search->editField(), "sea");
        checkSite(fixture);
        // The launch is still attempted exactly once before the failure is reported.
        QCOMPARE(fixture.platform.openedUrls.size(), std::size_t(1));
        QCOMPARE(fixture.platform.messages,
                 std::vector<std::string>{"Couldn't launch default browser"});
        // A failed launch leaves the edit text unchanged.
        QCOMPARE(search->editField()->text(), QString("sea"));
    }
};

// QTEST_MAIN supplies main() and runs every private slot. The moc include is needed because this
// Q_OBJECT class is defined in the .cpp file.
QTEST_MAIN(SearchPageTest)
#include "search_page_test.moc"

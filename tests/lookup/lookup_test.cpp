/*
 * Checks the lookup feature: for an engine found by name, checkSite builds a query URL from that
 * engine's host in Endpoints and the form-encoded text, returns it, and opens it through a
 * FakePlatform that records opened URLs and messages. A missing engine does nothing, and a browser
 * that fails to open is reported as a message. reloadSearchList replaces a list with the lines of
 * the saved URL file, sorted, but only when that file exists.
 */
#include "core/base/app_dir.h"
#include "core/base/settings.h"
#include "core/lookup/lookup.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

using test::FakePlatform;

// Each lookup host is pointed at a local port made by appending the name's length as digits to
// "8": a 5-character name gives port 85, and a 10-character name gives 810, not 18.
Endpoints testEndpoints() {
    Endpoints e = Endpoints::defaults();
    for (auto& [name, host] : e.lookup)
        host = "http://127.0.0.1:8" + std::to_string(name.size());
    return e;
}

// The text holds a blank, a slash and an ampersand; the expected URLs show them as "+", %2F and
// %26, and the colon of "url:" as %3A. The names differ in case and spacing from one another, and
// each must still be found.
TEST(Lookup, EachEngineOpensItsUrlWithTheTextFormEncoded) {
    const Endpoints e = testEndpoints();
    struct Case {
        const char* name; // as the user may name it
        const char* url;  // for the text "my site.test/a&b"
    } cases[] = {
        {"InfoSeek", "http://127.0.0.1:88/Titles?col=WW&qt=url%3Amy+site.test%2Fa%26b"
                     "&lk=ip-noframes"},
        {"Yahoo", "http://127.0.0.1:85/search?p=my+site.test%2Fa%26b"},
        {"Alta Vista",
         "http://127.0.0.1:810/cgi-bin/query?pg=q&what=web&kl=XX&q=my+site.test%2Fa%26b"},
        {"lycos", "http://127.0.0.1:85/cgi-bin/pursuit?etemp=error_nojava&mtemp=nojava&adv=1"
                  "&cat=lycos&npl=matchmode%3Dand%26adv%3D1&query=my+site.test%2Fa%26b"},
        {"AOL Net Find",
         "http://127.0.0.1:811/search.gw?search=my+site.test%2Fa%26b&lk=excite_netfind_us"},
        {"Excite", "http://127.0.0.1:86/search.gw?trace=a&search=my+site.test%2Fa%26b"},
        {"Hot Bot", "http://127.0.0.1:86/hResult.html/?SM=MC&MT=my+site.test%2Fa%26b&DV=7&RG=.com"
                    "&DC=10&DE=2&OPs=MDRTP&_v=2&DU=days&SW=web&search.x=20&search.y=9"},
        {"WebCrawler", "http://127.0.0.1:810/cgi-bin/WebQuery?searchText=my+site.test%2Fa%26b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LookupEngine* engine = findLookupEngine(c.name);
        ASSERT_NE(engine, nullptr);
        FakePlatform platform;
        EXPECT_EQ(checkSite(e, engine, "my site.test/a&b", platform), c.url);
        // Exactly one URL is opened per case, and no message is shown.
        EXPECT_EQ(platform.openedUrls, std::vector<std::string>{c.url});
        EXPECT_TRUE(platform.messages.empty());
    }
}

// With empty text the query parameter stays in the URL with an empty value; both calls add to the
// same platform, so the list holds both URLs in call order.
TEST(Lookup, EmptyTextStillOpensTheBareQuery) {
    const Endpoints e = testEndpoints();
    FakePlatform platform;
    checkSite(e, findLookupEngine("infoseek"), "", platform);
    checkSite(e, findLookupEngine("yahoo"), "", platform);
    EXPECT_EQ(platform.openedUrls, (std::vector<std::string>{
                                       "http://127.0.0.1:88/Titles?col=WW&qt=url%3A&lk=ip-noframes",
                                       "http://127.0.0.1:85/search?p="}));
}

TEST(Lookup, NoEngineDoesNothingAndAFailedBrowserIsReported) {
    const Endpoints e = testEndpoints();
    FakePlatform platform;
    // No engine yields an empty result and neither opens a URL nor shows a message.
    EXPECT_EQ(checkSite(e, nullptr, "x", platform), "");
    EXPECT_TRUE(platform.openedUrls.empty());
    EXPECT_TRUE(platform.messages.empty());

    // Opening the URL now fails, so checkSite must report it as a message.
    platform.openUrlSucceeds = false;
    checkSite(e, findLookupEngine("Yahoo"), "x", platform);
    EXPECT_EQ(platform.messages, std::vector<std::string>{"Couldn't launch default browser"});
    // An unknown name gives nullptr, the value checkSite accepts above.
    EXPECT_EQ(findLookupEngine("Google"), nullptr);
}

TEST(Lookup, TheSearchListIsTheSavedUrlListSortedWhenItExists) {
    test::TempDir dir;
    const AppDir app(dir.path());
    std::vector<std::string> items = {"as it was"};
    // With no saved file yet, the list is left as it was.
    reloadSearchList(app, items);
    EXPECT_EQ(items, std::vector<std::string>{"as it was"});
    // The file is written with CRLF line ends, so each line must be read without its CR.
    test::writeBytes(dir.file("sites/vlxurls.vlx"),
                     test::crlf({"http://www.b.test/", "http://A.test/", "https://c.test/"}));
    reloadSearchList(app, items);
    // The order fits a plain byte comparison: "A" (65) sorts before "w" (119), and "http:" before
    // "https" because ":" (58) sorts before "s" (115).
    EXPECT_EQ(items, (std::vector<std::string>{"http://A.test/", "http://www.b.test/",
                                               "https://c.test/"}));
}

} // namespace
} // namespace veltrop

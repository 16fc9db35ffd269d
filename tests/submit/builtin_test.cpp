/*
 * Checks the URLs built in for a fixed table of engines. builtinAction turns a site record, a
 * category value and the configured endpoints into a complete GET URL, and returns nothing for a
 * name outside the table. templates() spells out the expected URL of each engine in the table's
 * order, and testEndpoints points each engine at its own local port, so a URL built on the wrong
 * endpoint fails. The BuiltinThroughBuild fixture then goes through buildRequest: a definition
 * file supplies the method, home URL and category, while the built-in URL replaces its ACTION.
 */
#include "core/base/app_dir.h"
#include "core/base/engine_names.h"
#include "core/base/settings.h"
#include "core/base/text.h"
#include "core/site/site_record.h"
#include "core/submit/builtin.h"
#include "core/submit/request.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace veltrop {
namespace {

// A site whose texts all need encoding somewhere; defaults already applied.
SiteRecord fixedSite() {
    // filledSite supplies every other field. The address holds a blank, so the URL needs both
    // slash and blank encoding, and recomputeFullUrl rebuilds fullUrl from it.
    SiteRecord s = test::filledSite();
    s.pageAddress = "www.site.example/a b";
    s.recomputeFullUrl();
    s.title = "Big & Co";
    s.description = "Toons";
    // Five keys, one of them empty and one holding a blank, show how many keys an engine takes and
    // how blanks and empty keys are joined.
    s.keys = {"cat", "mouse", "", "dog food", "fifth"};
    return s;
}

// The full URL as form-encoded: ':' and '/' become %3A and %2F, and the blank becomes '+'.
constexpr std::string_view kUrl = "http%3A%2F%2Fwww.site.example%2Fa+b";

struct Template {
    std::string engine;
    std::string pathAndQuery;
};

// Each engine's endpoint is "http://127.0.0.1:" + (9000 + its place in the table), so a
// URL built on another engine's endpoint shows.
std::vector<Template> templates() {
    const std::string u(kUrl);
    // The site's e-mail address, with '@' encoded as %40.
    const std::string mail = "ann%40site.example";
    // In these queries the category value passed in ("Travel%2FAgents") goes out as given.
    // Keywords take the first four keys joined by blanks: "cat mouse  dog food", where the empty
    // key gives "++" and "fifth" is left out. The description gains one trailing blank ("Toons+").
    return {
        {"Infoseek", "/AddURL/addurl?sv=IS&lk=ip-noframes&nh=10&url=" + u +
                         "&CAT=Add%2FUpdate+URL&pg=URL.html"},
        {"Meta Data",
         "/cgi-bin/RDU/Harvest/admin.cgi?url=" + u + "&node=Rootnodes&Depth=0&max_url=1"},
        {"Lycos UK", "/cgi-bin/spider_now.pl?query=" + u + "&email=" + mail},
        {"Lycos Germany", "/cgi-bin/spider_now.pl?query=" + u + "&email=" + mail},
        {"Lycos Sweden", "/cgi-bin/urlSave?url=" + u},
        {"Lycos", "/cgi-bin/spider_now.pl?query=" + u + "&email=" + mail},
        {"Intersearch", "/cgi-bin/add?u=" + u},
        {"Infospace", "/_1_60718294__info/homepage?type=biz&title=Big+%26+Co&url=" + u +
                          "&keywords=cat+mouse++dog+food&org=ACME&city=Springfield&state=OR&"
                          "country=USA&name=Ann+Lee&email=" +
                          mail + "&phone=555-0100&fax=555-0101&descrip=Toons+&arbooos=1"},
        {"HotBot", "/addurl2.html?newurl=" + u + "&email=" + mail},
        {"Fireball", "/register-fireball.fcg?url=" + u + "&action=register"},
        {"Eule", "/cgi-bin/addurl.exe?URL=" + u},
        {"Scrub The Web", "/cgi-bin/addurl.cgi?action=Add+Listing&Title=Big+%26+Co&Email=" + mail +
                              "&URL=" + u +
                              "&cat=Travel%2FAgents&Description=Toons+&Keywords=cat+mouse++dog+"
                              "food"},
        {"Northern Light",
         "/cgi-bin/urlsubmit.pl?page=" + u + "&contact=Ann+Lee&email=" + mail + "&sb.x=37&sb.y=9"},
        {"Austronaut", "/cgi-bin/url.pl?url=" + u},
        {"Ariana", "/abin/addurl.pl?url=" + u},
        {"Anzwers", "/kQ57MMRTZ1E6F09D2B8A41C3E7F605A2C9D84E1B/addurl.html?newurl=" + u +
                        "&email=" + mail + "&Send=Send"},
        {"Euro Seek Links", "/page?page=addurl2&ifl=uk&urlen=" + u + "&name=Ann+Lee&email=" + mail +
                                "&sitename=Big+%26+Co&desc=Toons+&cat=Travel%2FAgents&"
                                "country=USA"},
        {"Alta Vista", "/cgi-bin/newurl?ad=1&q=" + u},
    };
}

// Place 0 gives port 9000 and place 11 gives port 9011; the place is the index in templates().
std::string endpointOf(std::size_t place) {
    return "http://127.0.0.1:" + std::to_string(9000 + place);
}

// Starts from the defaults, so every setting except the submit endpoints, such as the form values
// in the paths, keeps its default.
Endpoints testEndpoints() {
    Endpoints e = Endpoints::defaults();
    const auto all = templates();
    for (std::size_t i = 0; i < all.size(); ++i)
        e.submit[all[i].engine] = endpointOf(i);
    return e;
}

// The table's size and order must match kBuiltinEngines, so an engine added to one list and not
// the other fails before any URL is compared.
TEST(BuiltinAction, EachEngineGetsItsExactUrl) {
    const auto all = templates();
    ASSERT_EQ(all.size(), engine_names::kBuiltinEngines.size());
    const Endpoints endpoints = testEndpoints();
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].engine, engine_names::kBuiltinEngines[i]) << "table order";
        // The category is passed already encoded and goes into the URL unchanged.
        const auto url = builtinAction(all[i].engine, fixedSite(), "Travel%2FAgents", endpoints);
        ASSERT_TRUE(url) << all[i].engine;
        EXPECT_EQ(*url, endpointOf(i) + all[i].pathAndQuery) << all[i].engine;
    }
}

// Lookup is by exact name. A changed letter case, an added or doubled blank, or a merely similar
// name gives no URL, so buildRequest keeps the definition's own ACTION.
TEST(BuiltinAction, NamesThatDifferInCaseOrBlanksAreNotBuiltIn) {
    const Endpoints endpoints = testEndpoints();
    for (const char* name : {"lycos", "LYCOS", "Lycos ", " Lycos", "HotBot ", "Hotbot", "AltaVista",
                             "Alta  Vista", "Scrub the Web", "Lycos France", "", "Yahoo"})
        EXPECT_FALSE(builtinAction(name, fixedSite(), "c", endpoints)) << '"' << name << '"';
}

// With a single key, the four-key join leaves three trailing blanks: "solo+++".
TEST(BuiltinAction, InfospaceWithOnlyTheFirstKeyword) {
    SiteRecord site = fixedSite();
    site.keys = {"solo"};
    const auto url = builtinAction("Infospace", site, "", testEndpoints());
    ASSERT_TRUE(url);
    EXPECT_NE(url->find("&keywords=solo+++&org="), std::string::npos) << *url;
}

// Each setting reaches the URL: the submit endpoint as its prefix, and the two form values as path
// segments.
TEST(BuiltinAction, EndpointsAndFormValuesComeFromTheSettings) {
    Endpoints endpoints = Endpoints::defaults();
    endpoints.submit["Lycos"] = "http://127.0.0.1:1234";
    endpoints.infospaceFormValue = "11112222";
    endpoints.anzwersFormValue = "abc";
    // rfind with position 0 returns 0 only when the URL starts with the endpoint.
    EXPECT_EQ(builtinAction("Lycos", fixedSite(), "", endpoints)
                  .value()
                  .rfind("http://127.0.0.1:1234/cgi-bin/", 0),
              0u);
    EXPECT_NE(builtinAction("Infospace", fixedSite(), "", endpoints)
                  .value()
                  .find("/_1_11112222__info/homepage?"),
              std::string::npos);
    EXPECT_NE(
        builtinAction("Anzwers", fixedSite(), "", endpoints).value().find("/abc/addurl.html?"),
        std::string::npos);
}

// Every user text is set to one holding '&', '=', '#', '?', a blank and CR LF. Reaching the query
// raw, any of these would split or end a parameter.
TEST(BuiltinAction, UserTextsCannotAddParametersToTheQuery) {
    SiteRecord site = fixedSite();
    site.title = "a&b=c#d?e f\r\n";
    site.name = site.title;
    site.email = site.title;
    site.country = site.title;
    site.description = site.title;
    site.keys[0] = site.title;
    // The form encoding of that text, which each URL must contain.
    const std::string encoded = "a%26b%3Dc%23d%3Fe+f%0D%0A";
    for (const char* engine : {"Infospace", "Scrub The Web", "Euro Seek Links"}) {
        const auto url = builtinAction(engine, site, "x", testEndpoints()).value();
        // No raw '#', blank, CR or LF may remain anywhere in the URL.
        EXPECT_EQ(url.find_first_of("# \r\n"), std::string::npos) << url;
        EXPECT_NE(url.find(encoded), std::string::npos) << url;
        const auto query = url.substr(url.find('?') + 1);
        // Splits the query at each '&' and requires exactly one '=' per pair. to is clamped to the
        // query size so that the last pair is taken; from = to + 1 then passes the end and stops
        // the loop.
        for (std::size_t from = 0; from <= query.size();) {
            const auto to = std::min(query.find('&', from), query.size());
            const auto pair = query.substr(from, to - from);
            EXPECT_EQ(std::count(pair.begin(), pair.end(), '='), 1) << engine << ": " << pair;
            from = to + 1;
        }
    }
    // The record keeps the texts as typed.
    EXPECT_EQ(site.title, "a&b=c#d?e f\r\n");
}

class BuiltinThroughBuild : public ::testing::Test {
protected:
    test::TempDir tmp;
    AppDir dir{tmp.path()};
    Endpoints endpoints = testEndpoints();

    // Writes data/<engine>.vlx with CR LF ends. It holds an ACTION, GET, a home URL, and a value
    // for category 138, the category the filled site selects.
    void define(const std::string& engine, const std::string& action) {
        test::writeBytes(tmp.file("data/" + engine + ".vlx"),
                         test::crlf({"[SITE]", "ACTION=" + action, "METHOD=GET", "URL=http://home/",
                                     "[Categories]", "138=Travel%2FAgents"}));
    }
};

// For a built-in name the definition's ACTION is ignored, and the URL is the template at place 11.
// The method, home URL and category value still come from the file.
TEST_F(BuiltinThroughBuild, TemplateReplacesTheActionAndTheRestComesFromTheFile) {
    define("Scrub The Web", "http://127.0.0.1/unused");
    SiteRecord site = fixedSite();
    const auto request = buildRequest(dir, "Scrub The Web", site, endpoints);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->actionUrl, endpointOf(11) + templates()[11].pathAndQuery);
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->homeUrl, "http://home/");
    EXPECT_EQ(request->categoryValue, "Travel%2FAgents");
}

// Names that only resemble a built-in one, or are not in the table at all, keep the ACTION written
// in their own definition.
TEST_F(BuiltinThroughBuild, OtherNamesKeepTheirDefinitionsAction) {
    for (const char* name : {"lycos", "Alta  Vista", "HotBot2"}) {
        define(name, "http://127.0.0.1/own");
        SiteRecord site = fixedSite();
        EXPECT_EQ(buildRequest(dir, name, site, endpoints).value().actionUrl,
                  "http://127.0.0.1/own")
            << name;
    }
}

// An empty record goes through buildRequest, which writes the defaults into it before the URL is
// built.
TEST_F(BuiltinThroughBuild, EmptyFieldsArriveAsTheirDefaultsEncoded) {
    const char* withEmail[] = {"HotBot",        "Lycos",          "Lycos UK",
                               "Lycos Germany", "Northern Light", "Anzwers",
                               "Infospace",     "Scrub The Web",  "Euro Seek Links"};
    for (const char* engine : withEmail) {
        define(engine, "http://127.0.0.1/unused");
        SiteRecord site;
        site.scheme = "http://";
        site.pageAddress = "a.example";
        site.recomputeFullUrl();
        const auto url = buildRequest(dir, engine, site, endpoints).value().actionUrl;
        // The URL is lowered first because the parameter is spelled "email" or "Email" depending
        // on the engine.
        EXPECT_NE(asciiLower(url).find("email=none%40entered"), std::string::npos)
            << engine << ": " << url;
        // The default stays in the record after the build.
        EXPECT_EQ(site.email, "None@Entered");
    }
    // This engine carries every default. Title, company, city and name become "None Entered",
    // state and country "NA", and phone and fax zeros. The description gets its default, and the
    // full URL is the only keyword, followed by three blanks.
    SiteRecord site;
    site.scheme = "http://";
    site.pageAddress = "a.example";
    site.recomputeFullUrl();
    define("Infospace", "http://127.0.0.1/unused");
    const auto url = buildRequest(dir, "Infospace", site, endpoints).value().actionUrl;
    EXPECT_NE(url.find("title=None+Entered&url=http%3A%2F%2Fa.example&keywords=http%3A%2F%2Fa."
                       "example+++&org=None+Entered&city=None+Entered&state=NA&country=NA&name="
                       "None+Entered&email=None%40Entered&phone=000-000-0000&fax=000-000-0000&"
                       "descrip=No+Description+Entered&arbooos=1"),
              std::string::npos)
        << url;
}

} // namespace
} // namespace veltrop

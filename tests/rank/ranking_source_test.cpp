// The live ranking sources: their definition files, the rule that tells a result is the
// site, and the walk through the pages of search services on 127.0.0.1.
#include "core/base/app_dir.h"
#include "core/base/settings.h"
#include "core/rank/ranking_source.h"
#include "tests/peers/search_api_peer.h"
#include "tests/support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace veltrop {
namespace {

using test::SearchApiPeer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Reads data/<name>.vrs under the source tree and parses it under that name.
RankingSource shipped(const std::string& name) {
    return parseRankingSource(test::readBytes(test::sourceDir() + "/data/" + name + ".vrs"), name);
}

// The dotted form splits at "[]" into two JSON Pointers: one to the array, and one to the URL
// inside each element. Names are escaped, so "/" becomes "~1" and "~" becomes "~0", which turns
// "a/b[].c~d" into "/a~1b" and "/c~0d". A leading "[]" means the answer itself is the array,
// giving an empty array pointer. The form starting with "/" gives both pointers directly,
// separated by a space.
TEST(ResultPath, ShortFormsAndPointers) {
    const struct {
        const char* text;
        const char* array;
        const char* url;
    } good[] = {
        {"results[].url", "/results", "/url"},
        {"web.results[].url", "/web/results", "/url"},
        {"[].link.href", "", "/link/href"},
        {"a/b[].c~d", "/a~1b", "/c~0d"},
        {"/web/results /url", "/web/results", "/url"},
    };
    for (const auto& c : good) {
        const auto path = parseResultPath(c.text);
        ASSERT_TRUE(path) << c.text;
        EXPECT_EQ(path->array, c.array) << c.text;
        EXPECT_EQ(path->url, c.url) << c.text;
    }
    // Refused: empty text, no "[]", nothing after "[]", two "[]", an empty name, no dot after
    // "[]", a single pointer, and the escape "~x".
    for (const char* bad : {"", "results.url", "results[]", "results[].", "a[].b[].c",
                            "results..x[].url", "results[]url", "/web/results", "/a ~x"})
        EXPECT_FALSE(parseResultPath(bad)) << bad;
}

// SearXNG needs an instance, counts pages from 1 and sends no key header. Brave Search counts
// pages from 0 in its offset parameter, 20 results a page, and sends its key in
// X-Subscription-Token.
TEST(RankingSourceFile, TheShippedSourcesRead) {
    const RankingSource searx = shipped("SearXNG");
    EXPECT_EQ(searx.name, "SearXNG");
    EXPECT_TRUE(searx.needsInstance());
    EXPECT_EQ(searx.firstPage, 1);
    EXPECT_EQ(searx.results.array, "/results");
    EXPECT_TRUE(searx.keyHeader.empty());
    EXPECT_THAT(searx.forbiddenHint, HasSubstr("settings.yml"));

    const RankingSource brave = shipped("Brave Search");
    EXPECT_EQ(brave.name, "Brave Search");
    EXPECT_FALSE(brave.needsInstance());
    EXPECT_EQ(brave.firstPage, 0);
    EXPECT_EQ(brave.pageSize, 20);
    EXPECT_EQ(brave.results.array, "/web/results");
    EXPECT_EQ(brave.keyHeader, "X-Subscription-Token");
    EXPECT_THAT(brave.url, HasSubstr("count=20&offset={page}"));

    std::vector<std::string> problems;
    EXPECT_TRUE(loadRankingSources(AppDir(test::sourceDir()), &problems).size() >= 2);
    // gtest streams the message only when the expectation fails, so problems.front() is read only
    // when problems is not empty.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// Each text must throw std::invalid_argument whose message names the reason. If parsing succeeds,
// ADD_FAILURE marks the case as failed.
TEST(RankingSourceFile, RefusesWhatCannotWork) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"[SITE]\nURL=http://x/?q={phrase}\nRESULTS=r[].u\n", "no [SOURCE]"},
        {"[SOURCE]\nRESULTS=r[].u\n", "no URL"},
        {"[SOURCE]\nURL=ftp://x/?q={phrase}\nRESULTS=r[].u\n", "neither http nor https"},
        {"[SOURCE]\nURL=http://x/?q=fixed\nRESULTS=r[].u\n", "no {phrase}"},
        {"[SOURCE]\nURL=http://x/?q={phrase}\nRESULTS=r.u\n", "RESULTS"},
        {"[SOURCE]\nURL=http://x/?q={phrase}\nRESULTS=r[].u\nPAGESIZE=0\n", "PAGESIZE"},
        {"[SOURCE]\nURL=http://x/?q={phrase}\nRESULTS=r[].u\nMETHOD=POST\n", "METHOD"},
    };
    for (const auto& c : cases) {
        try {
            (void)parseRankingSource(c.text, "x");
            ADD_FAILURE() << c.text;
        } catch (const std::invalid_argument& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.why)) << c.text;
        }
    }
}

TEST(SiteMatchRule, HostAndPrefix) {
    const struct {
        const char* result;
        const char* site;
        SiteMatch match;
        bool is;
    } cases[] = {
        {"https://example.com/x", "example.com", SiteMatch::Host, true},
        {"http://www.example.com/", "example.com", SiteMatch::Host, true},
        {"https://example.com/a", "http://www.example.com/", SiteMatch::Host, true},
        {"HTTPS://User@EXAMPLE.COM.:8443/a", "Example.com", SiteMatch::Host, true},
        {"https://blog.example.com/", "example.com", SiteMatch::Host, false},
        {"https://example.com/", "blog.example.com", SiteMatch::Host, false},
        {"https://other.test/example.com", "example.com", SiteMatch::Host, false},
        {"https://other.test/?u=https://example.com/", "example.com", SiteMatch::Host, false},
        {"https://notexample.com/", "example.com", SiteMatch::Host, false},
        {"https://example.com.evil.test/", "example.com", SiteMatch::Host, false},
        {"https://example.com@evil.test/", "example.com", SiteMatch::Host, false},
        {"", "example.com", SiteMatch::Host, false},
        {"https://example.com/", "", SiteMatch::Host, false},
        {"https://www.example.com/shop/item?x=1", "https://example.com/shop", SiteMatch::Prefix,
         true},
        {"https://example.com/about", "https://example.com/shop", SiteMatch::Prefix, false},
        {"https://other.test/example.com/shop", "example.com/shop", SiteMatch::Prefix, false},
        {"https://example.com/", "example.com", SiteMatch::Prefix, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resultIsSite(c.result, c.site, c.match), c.is)
            << c.result << " against " << c.site;
}

// The walk over the peers, one request after another without a pause.
class LiveWalk : public ::testing::Test {
protected:
    // A zero pause, a fresh fetcher with the given time-out in seconds, and a cancel signal that
    // is never fired.
    static LiveRank walk(const RankingSource& source, LiveRankQuery query,
                         const std::string& timeOutSeconds = "5") {
        query.pauseMs = 0;
        Settings settings;
        settings.httpTimeOut = timeOutSeconds;
        HttpSourceFetcher fetcher(settings);
        CancelSignal cancel;
        return rankOnSource(source, query, fetcher, cancel);
    }
    // The shipped metasearch definition asking peer.
    static LiveRank searxOn(const SearchApiPeer& peer, int depth,
                            const RankingSource& source = shipped("SearXNG"),
                            const std::string& timeOutSeconds = "5") {
        LiveRankQuery query;
        query.site = "mysite.example";
        query.phrase = "web promotion";
        query.depth = depth;
        query.instance = peer.base() + "/";
        return walk(source, query, timeOutSeconds);
    }
    // Uses the fixture's shared metasearch peer, so a test can arrange it before the walk and
    // inspect its requests afterwards.
    LiveRank searx(int depth, const RankingSource& source = shipped("SearXNG")) {
        return searxOn(meta, depth, source);
    }
    // The shipped definition sent to the peer instead of the service.
    LiveRank brave(int depth, const std::string& key = "test-token") {
        // Replacing only the service's host prefix keeps the shipped path and query, so the peer
        // receives "/res/v1/web/search?...".
        RankingSource source = shipped("Brave Search");
        source.url.replace(0, std::string("https://api.search.brave.com").size(), web.base());
        LiveRankQuery query;
        query.site = "https://www.mysite.example/";
        query.phrase = "web promotion";
        query.depth = depth;
        query.key = key;
        return walk(source, query);
    }

    // The metasearch peer serves 10 results a page, the web search peer 20.
    SearchApiPeer meta{SearchApiPeer::Kind::Metasearch, 10};
    SearchApiPeer web{SearchApiPeer::Kind::WebSearch, 20};
};

// The position is (page − 1) × 10 + entry: page 3, entry 5 gives 25. Page 5, entry 10 gives 50,
// which equals the depth and still counts. The walk asks pages 1 up to the found page in order,
// then stops.
TEST_F(LiveWalk, PositionOnTheFirstAMiddleAndTheLastPage) {
    const struct {
        int page;
        int entry;
        int position;
    } cases[] = {{1, 3, 3}, {3, 5, 25}, {5, 10, 50}};
    for (const auto& c : cases) {
        SearchApiPeer peer(SearchApiPeer::Kind::Metasearch, 10);
        peer.place(c.page, c.entry, "https://www.mysite.example/index.html");
        const LiveRank rank = searxOn(peer, 50);
        EXPECT_EQ(rank.outcome, LiveRank::Outcome::Found) << c.page << rank.failure;
        EXPECT_EQ(rank.position, c.position);
        EXPECT_EQ(rank.url, "https://www.mysite.example/index.html");
        EXPECT_EQ(rank.pages, c.page);
        std::vector<int> pages;
        for (int p = 1; p <= c.page; ++p)
            pages.push_back(p);
        EXPECT_EQ(peer.pagesAsked(), pages);
    }
}

TEST_F(LiveWalk, TheRequestCarriesThePhraseAndTheJsonFormat) {
    meta.place(1, 1, "https://mysite.example/");
    // Found on the first page, so exactly one request is made. The space in the phrase goes out as
    // "+".
    ASSERT_EQ(searx(10).position, 1);
    const auto requests = meta.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/search?q=web+promotion&format=json&pageno=1");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
}

TEST_F(LiveWalk, NotFoundWithinTheDepth) {
    // Beyond the depth: the 50th result is on page 5, the depth 45 ends within it.
    meta.place(5, 10, "https://mysite.example/");
    const LiveRank rank = searx(45);
    EXPECT_EQ(rank.outcome, LiveRank::Outcome::NotFound);
    EXPECT_EQ(rank.position, 0);
    // Only results within the depth are counted. Page 5 is still asked because positions 41 to 45
    // lie on it.
    EXPECT_EQ(rank.results, 45);
    EXPECT_THAT(meta.pagesAsked(), ElementsAre(1, 2, 3, 4, 5));
    EXPECT_TRUE(rank.failure.empty());
}

TEST_F(LiveWalk, NotFoundWhenTheResultsEndBeforeTheDepth) {
    meta.setLastPage(2);
    const LiveRank rank = searx(100);
    EXPECT_EQ(rank.outcome, LiveRank::Outcome::NotFound);
    EXPECT_EQ(rank.results, 20);
    // Page 3 is asked and comes back empty, which ends the walk with the 20 results of the first
    // two pages.
    EXPECT_THAT(meta.pagesAsked(), ElementsAre(1, 2, 3));
}

// Each failure on page 3 ends the walk there. The site placed on page 4 is never reached, and the
// position stays 0.
TEST_F(LiveWalk, AFailureInTheMiddleFailsTheCheckAndGivesNoPosition) {
    const struct {
        const char* what;
        std::function<void(SearchApiPeer&)> arrange;
        const char* text;
    } cases[] = {
        {"server error",
         [](SearchApiPeer& p) { p.answerWith(3, 1, "500 Internal Server Error", {}); },
         "answered page 3 with 500 Internal Server Error"},
        {"malformed JSON", [](SearchApiPeer& p) { p.setBody(3, R"({"results": [{"url": "ht)"); },
         "page 3 cannot be read: the answer is not JSON"},
        {"no results array", [](SearchApiPeer& p) { p.setBody(3, R"({"answers": []})"); },
         "has no results at /results"},
        {"results not an array", [](SearchApiPeer& p) { p.setBody(3, R"({"results": {}})"); },
         "has no results at /results"},
    };
    for (const auto& c : cases) {
        SearchApiPeer peer(SearchApiPeer::Kind::Metasearch, 10);
        peer.place(4, 1, "https://mysite.example/"); // after the failure: never a position
        c.arrange(peer);
        const LiveRank rank = searxOn(peer, 100);
        EXPECT_EQ(rank.outcome, LiveRank::Outcome::Failed) << c.what;
        EXPECT_EQ(rank.position, 0) << c.what;
        EXPECT_THAT(rank.failure, HasSubstr(c.text)) << c.what;
        EXPECT_THAT(peer.pagesAsked(), ElementsAre(1, 2, 3)) << c.what;
    }
}

// Without format=json the instance refuses with 403, and the failure carries the source's hint on
// enabling JSON.
TEST_F(LiveWalk, AnInstanceWithoutTheJsonFormatSaysHowToEnableIt) {
    RankingSource source = shipped("SearXNG");
    source.url = "{instance}/search?q={phrase}&pageno={page}"; // asks for HTML
    const LiveRank rank = searx(10, source);
    EXPECT_EQ(rank.outcome, LiveRank::Outcome::Failed);
    EXPECT_THAT(rank.failure, HasSubstr("403 Forbidden"));
    EXPECT_THAT(rank.failure, HasSubstr("Enable json under search: formats in its settings.yml"));
}

// No instance is set on the query, and the failure names the setting that supplies one.
TEST_F(LiveWalk, NoInstanceNoRequest) {
    LiveRankQuery query;
    query.site = "mysite.example";
    query.phrase = "x";
    const LiveRank rank = walk(shipped("SearXNG"), query);
    EXPECT_EQ(rank.outcome, LiveRank::Outcome::Failed);
    EXPECT_THAT(rank.failure, HasSubstr("RankSource.SearXNG.Instance"));
}

// A 300 ms delay on page 2 is within the 5 s time-out, giving position 10 + 4 = 14.
TEST_F(LiveWalk, ASlowPageIsWaitedForWithinTheTimeOut) {
    meta.delay(2, 300);
    meta.place(2, 4, "https://mysite.example/");
    const LiveRank rank = searx(50);
    EXPECT_EQ(rank.outcome, LiveRank::Outcome::Found) << rank.failure;
    EXPECT_EQ(rank.position, 14);
}

TEST_F(LiveWalk, APageSlowerThanTheTimeOutFails) {
    meta.delay(2, 2500);
    // A time-out of 1 second against a 2500 ms delay.
    const LiveRank rank = searxOn(meta, 50, shipped("SearXNG"), "1");
    EXPECT_EQ(rank.outcome, LiveRank::Outcome::Failed);
    EXPECT_THAT(rank.failure, HasSubstr("did not answer for page 2"));
}

// The offset counts pages (0, then 1), not results. Page 2, entry 7 with 20 a page gives 27.
TEST_F(LiveWalk, WebSearchCountsTheOffsetInPagesAndSendsTheToken) {
    web.place(2, 7, "https://mysite.example/about");
    const LiveRank rank = brave(100);
    EXPECT_EQ(rank.outcome, LiveRank::Outcome::Found) << rank.failure;
    EXPECT_EQ(rank.position, 27);
    const auto requests = web.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/res/v1/web/search?q=web+promotion&count=20&offset=0");
    EXPECT_EQ(requests[1].target, "/res/v1/web/search?q=web+promotion&count=20&offset=1");
    EXPECT_EQ(requests[1].header("X-Subscription-Token"), "test-token");
}

TEST_F(LiveWalk, WebSearchNamesTheKeyWhenRefused) {
    const LiveRank rank = brave(100, "wrong-token");
    EXPECT_EQ(rank.outcome, LiveRank::Outcome::Failed);
    EXPECT_THAT(rank.failure, HasSubstr("401 Unauthorized"));
    EXPECT_THAT(rank.failure, HasSubstr("API key was refused"));

    // With an empty key the walk fails without a request. The single request recorded by the
    // shared peer is the refused one from the first call.
    const LiveRank none = brave(100, "");
    EXPECT_EQ(none.outcome, LiveRank::Outcome::Failed);
    EXPECT_THAT(none.failure, HasSubstr("No API key is stored for Brave Search"));
    EXPECT_EQ(web.requests().size(), 1u); // the refused one only
}

TEST_F(LiveWalk, AShortRateLimitIsWaitedForAndTheSamePageAskedAgain) {
    // The first value in each list is taken: a reset of 1 second with nothing remaining. The walk
    // waits that long and asks page 2 again, then finds the site at 20 + 1 = 21.
    web.answerWith(2, 1, "429 Too Many Requests",
                   {{"X-RateLimit-Limit", "1, 15000"},
                    {"X-RateLimit-Remaining", "0, 14000"},
                    {"X-RateLimit-Reset", "1, 1419704"}});
    web.place(2, 1, "https://mysite.example/");
    const LiveRank rank = brave(100);
    EXPECT_EQ(rank.outcome, LiveRank::Outcome::Found) << rank.failure;
    EXPECT_EQ(rank.position, 21);
    EXPECT_THAT(web.pagesAsked(), ElementsAre(1, 2, 2));
}

TEST_F(LiveWalk, ARetryAfterGivenAsAnHttpDateIsReadAsAWait) {
    // A date already past asks for no wait; one far ahead is a long wait.
    web.answerWith(2, 1, "429 Too Many Requests",
                   {{"Retry-After", "Sun, 06 Nov 1994 08:49:37 GMT"}});
    web.answerWith(3, 1, "429 Too Many Requests",
                   {{"Retry-After", "Fri, 01 Jan 2100 00:00:00 GMT"}});
    web.place(4, 1, "https://mysite.example/");
    const LiveRank rank = brave(100);
    EXPECT_EQ(rank.outcome, LiveRank::Outcome::Failed);
    EXPECT_THAT(rank.failure, HasSubstr("429 Too Many Requests: it asks to wait"));
    EXPECT_THAT(web.pagesAsked(), ElementsAre(1, 2, 2, 3));
}

TEST_F(LiveWalk, ALongRateLimitFailsWithItsWait) {
    // A wait of an hour fails at once and quotes the wait. Page 3 is never asked.
    web.answerWith(2, 1, "429 Too Many Requests", {{"Retry-After", "3600"}});
    web.place(3, 1, "https://mysite.example/");
    const LiveRank rank = brave(100);
    EXPECT_EQ(rank.outcome, LiveRank::Outcome::Failed);
    EXPECT_THAT(rank.failure, HasSubstr("429 Too Many Requests: it asks to wait 3600 s"));
    EXPECT_THAT(web.pagesAsked(), ElementsAre(1, 2));
}

TEST_F(LiveWalk, ARateLimitThatKeepsComingFails) {
    // Five refusals are scripted for page 1, yet page 1 is asked only three times before the walk
    // gives up.
    web.answerWith(1, 5, "429 Too Many Requests", {{"Retry-After", "0"}});
    const LiveRank rank = brave(100);
    EXPECT_EQ(rank.outcome, LiveRank::Outcome::Failed);
    EXPECT_THAT(rank.failure, HasSubstr("once more"));
    EXPECT_THAT(web.pagesAsked(), ElementsAre(1, 1, 1));
}

} // namespace
} // namespace veltrop

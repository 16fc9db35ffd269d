// The ranking run against a local server of result pages: paging, the position
// arithmetic, the follow-on forms, failures and retries, the Yahoo redirect, and the
// reports of a whole run.
#include "core/app/app_state.h"
#include "core/base/text.h"
#include "core/rank/http_rank_fetcher.h"
#include "core/rank/rank_reports.h"
#include "core/rank/rank_run.h"
#include "tests/rank/rank_on.h"
#include "tests/rank/result_page_server.h"
#include "tests/support/test_authority.h"
#include "tests/support/test_support.h"
#include "tests/support/tls_web_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace veltrop {
namespace {

using test::rankOn;
using test::ResultPageServer;

// Every change the run reports, in order, as "<engine>: <what>".
class RecordingObserver : public RankObserver {
public:
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void phraseChanged(const std::string& phrase) override { events.push_back("phrase " + phrase); }
    void captionChanged(RankEngine e, const std::string& caption) override {
        events.push_back(name(e) + ": " + caption);
    }
    void ledChanged(RankEngine e, bool lit) override {
        events.push_back(name(e) + (lit ? ": LED on" : ": LED off"));
    }
    void counterChanged(RankEngine e, int position) override {
        events.push_back(name(e) + ": counter " + std::to_string(position));
    }
    void requestUrlChanged(const std::string& url) override { urls.push_back(url); }

    // The events of one engine.
    std::vector<std::string> of(RankEngine e) const {
        std::vector<std::string> out;
        const std::string prefix = name(e) + ": ";
        for (const auto& ev : events)
            if (ev.rfind(prefix, 0) == 0)
                out.push_back(ev.substr(prefix.size()));
        return out;
    }

    std::vector<std::string> events;
    std::vector<std::string> urls;
    std::vector<std::string> messages;

private:
    static std::string name(RankEngine e) { return std::string(rankEngine(e).name); }
};

constexpr long kTestTimeoutMs = 1500;

class RankOverHttp : public ::testing::Test {
protected:
    RankOverHttp()
        : client(std::make_unique<HttpRankFetcher>("", 80, kTestTimeoutMs)),
          endpoints(server.endpoints()) {
        page.site = "mysite.example";
        page.phrase = "web promotion";
    }

    void tick(std::initializer_list<RankEngine> engines) {
        for (auto e : engines)
            page.row(e).ticked = true;
    }
    void tickAll() {
        for (auto& row : page.engines)
            row.ticked = true;
    }
    RankRunResult run() { return rankOn(page, client, endpoints, observer); }

    ResultPageServer server;
    RankingClient client;
    Endpoints endpoints;
    RankingPageState page;
    RecordingObserver observer;
};

// An engine whose certificate comes from a private authority is reached once the run's
// settings name the authority in CAFile; before, no request gets through the handshake.
TEST(RankOverHttps, TheCertificateFileSettingLetsTheRunReachTheEngine) {
    const test::TestAuthority authority;
    test::TlsWebPeer engine(authority.server());
    RankingClient client(std::make_unique<HttpRankFetcher>("", 80, kTestTimeoutMs));
    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted ? "trusted" : "not trusted");
        RankingPageState page;
        page.site = "mysite.example";
        page.phrase = "web";
        page.depth = "10";
        page.row(RankEngine::Excite).ticked = true;
        auto settings = std::make_shared<Settings>();
        settings->endpoints.rank["Excite"] = engine.url("");
        if (trusted)
            settings->caFile = authority.certificate();
        RecordingObserver observer;
        EXPECT_EQ(rankSite(page, client, settings, observer).result, RankRunResult::Completed);
        // The site has no result pages: each attempt that gets through is answered 404.
        EXPECT_EQ(engine.requests().size(), trusted ? 3u : 0u);
    }
}

// Every engine at once, each ending its own way, then the three reports of that result.
TEST_F(RankOverHttp, WholeRunAndItsReports) {
    page.phrase = "web site  promotion";
    page.depth = "1000";
    tickAll();
    server.placeSite(RankEngine::InfoSeek, 50, 4);     // third page: 54
    server.redirectFrom(RankEngine::Yahoo, 100);       // third page: no match
    server.placeSite(RankEngine::AltaVista, 40, 3);    // fifth page: 43
    server.placeSite(RankEngine::AolNetFind, 100, 12); // third page: 112
    server.placeSite(RankEngine::Excite, 0, 1);        // first entry: 1
    server.placeSite(RankEngine::HotBot, 50, 60);      // beyond the page size: 110
    server.failNext(RankEngine::WebCrawler, 100, 503); // never answers well: given up
    // Lycos never shows the site: it is checked down to the depth of 500.

    EXPECT_EQ(run(), RankRunResult::Completed);

    EXPECT_EQ(page.phrase, "web+site++promotion");
    EXPECT_EQ(page.depth, "1000");
    const std::pair<RankEngine, std::pair<const char*, int>> outcomes[] = {
        {RankEngine::InfoSeek, {"Checked InfoSeek", 54}},
        {RankEngine::Yahoo, {"No Match - See Alta Vista", 0}},
        {RankEngine::AltaVista, {"Checked Alta Vista", 43}},
        {RankEngine::AolNetFind, {"Checked AOL Net Find", 112}},
        {RankEngine::Lycos, {"Checked Lycos", 0}},
        {RankEngine::Excite, {"Checked Excite", 1}},
        {RankEngine::HotBot, {"Checked Hot Bot", 110}},
        {RankEngine::WebCrawler, {"Unable to rank - Try Later", 0}},
    };
    for (const auto& [engine, outcome] : outcomes) {
        EXPECT_EQ(page.row(engine).caption, outcome.first) << rankEngine(engine).name;
        EXPECT_EQ(page.row(engine).counter, outcome.second) << rankEngine(engine).name;
        EXPECT_FALSE(page.row(engine).ledLit) << rankEngine(engine).name;
    }

    const std::string phrase = "web+site++promotion";
    EXPECT_EQ(
        server.requests(RankEngine::InfoSeek),
        (std::vector<std::string>{"/Titles?qt=" + phrase + "&lk=ip-noframes&st=1&rf=0&nh=25",
                                  "/Titles?qt=" + phrase + "&lk=ip-noframes&st=26&rf=0&nh=25",
                                  "/Titles?qt=" + phrase + "&lk=ip-noframes&st=51&rf=0&nh=25"}));
    EXPECT_EQ(server.requests(RankEngine::Yahoo).size(), 3u);
    EXPECT_EQ(
        server.requests(RankEngine::AltaVista),
        (std::vector<std::string>{
            "/cgi-bin/query?pg=q&what=web&kl=XX&q=" + phrase,
            "/cgi-bin/query?pg=q&what=web&kl=XX&q=" + phrase + "&navig10.x=8&navig10.y=9",
            "/cgi-bin/query?pg=q&stq=10&what=web&kl=XX&q=" + phrase + "&navig20.x=6&navig20.y=14",
            "/cgi-bin/query?pg=q&stq=20&what=web&kl=XX&q=" + phrase + "&navig30.x=6&navig30.y=14",
            "/cgi-bin/query?pg=q&stq=30&what=web&kl=XX&q=" + phrase +
                "&navig40.x=6&navig40.y=14"}));
    EXPECT_EQ(server.requests(RankEngine::AolNetFind),
              (std::vector<std::string>{
                  "/search.gw?search=" + phrase +
                      "&Search=Find%21&look=excite_netfind_us&sorig=rpage&perPage=50"
                      "&showSummary=false",
                  "/search.gw?lk=excite_netfind_us&c=web&start=0&showSummary=false&s=" + phrase +
                      "&perPage=50",
                  "/search.gw?lk=excite_netfind_us&c=web&start=50&showSummary=false&s=" + phrase +
                      "&perPage=50"}));
    EXPECT_EQ(server.requests(RankEngine::Lycos).size(), 10u);
    EXPECT_EQ(server.requests(RankEngine::Lycos).back(),
              "/cgi-bin/pursuit?cat=lycos&first=451&maxhits=50&bq=1&br=1&query=" + phrase +
                  "&matchmode=and");
    EXPECT_EQ(server.requests(RankEngine::Excite).size(), 1u);
    EXPECT_EQ(server.requests(RankEngine::HotBot),
              (std::vector<std::string>{
                  "/?MT=" + phrase +
                      "&submit=SEARCH&SM=MC&NUMMOD=2&_v=2&OPs=MDRTP&DE=0&DC=50&base=50&RD=RG",
                  "/?NUMMOD=2&_v=2&OPs=MDRTP&act.next.x=1&act.next.y=1&MT=" + phrase +
                      "&DE=0&DC=50&base=0&RD=RG"}));
    EXPECT_EQ(
        server.requests(RankEngine::WebCrawler),
        std::vector<std::string>(kRankAttemptsPerPage, "/cgi-bin/WebQuery?search=" + phrase +
                                                           "&src=wc_more&perPage=50&start=0"));
    EXPECT_EQ(server.lastUserAgent(), "Veltrop");

    // The hidden URL field holds the last Alta Vista or Lycos request.
    EXPECT_EQ(page.lastUrl,
              server.endpoint(RankEngine::Lycos) + server.requests(RankEngine::Lycos).back());
    EXPECT_EQ(observer.urls.size(), 5u + 10u);
    // Only InfoSeek's failures show a message.
    EXPECT_TRUE(observer.messages.empty());

    Settings settings;
    settings.orvikName = "Bits & <Bytes>";
    settings.orvikUrl = "http://www.bits.example/?a=1&b=2";
    test::FixedClock clock;
    const auto expected = [](const std::string& name) {
        return test::readBytes(test::sourceDir() + "/tests/rank/expected/" + name);
    };
    test::TempDir dir;
    writeRankingTextReport(dir.file("r.txt"), page, settings, clock);
    writeRankingHtmlReport(dir.file("r.htm"), page, settings, clock);
    EXPECT_EQ(test::readBytes(dir.file("r.txt")), expected("ranked.txt"));
    EXPECT_EQ(test::readBytes(dir.file("r.htm")), expected("ranked.htm"));
    EXPECT_EQ(
        rankEmailBodyLines(page, settings, {"Hello from the ranking desk,", "second line"}, clock),
        splitLines(expected("ranked.eml")));
}

// How many pages each engine requests, when the site is never found, for a depth text.
TEST_F(RankOverHttp, PagesRequestedForTheDepth) {
    struct Case {
        const char* depth;
        std::size_t infoseek, altavista, others, followOn;
    };
    const Case cases[] = {
        {"abc", 4, 10, 2, 2}, {"30", 2, 3, 1, 1},       {"0", 0, 0, 0, 1},
        {"-40", 0, 0, 0, 1},  {"1000", 20, 50, 10, 10}, {"51", 3, 6, 2, 2},
    };
    for (const auto& c : cases) {
        ResultPageServer fresh;
        Endpoints e = fresh.endpoints();
        RankingPageState p;
        p.site = "mysite.example";
        p.depth = c.depth;
        for (auto& row : p.engines) {
            row.ticked = true;
            row.counter = 77; // left from an earlier run
        }
        ASSERT_EQ(rankOn(p, client, e, observer), RankRunResult::Completed);
        for (const auto& info : rankEngines()) {
            const std::size_t expected = info.engine == RankEngine::InfoSeek    ? c.infoseek
                                         : info.engine == RankEngine::AltaVista ? c.altavista
                                         : info.followOn                        ? c.followOn
                                                                                : c.others;
            EXPECT_EQ(fresh.requests(info.engine).size(), expected)
                << info.name << " depth " << c.depth;
            EXPECT_EQ(p.row(info.engine).caption, info.finalCaption) << info.name;
            EXPECT_EQ(p.row(info.engine).counter, 0) << info.name;
        }
        EXPECT_EQ(p.depth, c.depth);
    }
}

// A failed request: the caption says so, InfoSeek shows the client's failure text, and the
// same page is requested again; neither the offset nor the results before it advance.
TEST_F(RankOverHttp, FailedPageIsRequestedAgain) {
    tick({RankEngine::InfoSeek, RankEngine::Yahoo, RankEngine::Lycos});
    server.failNext(RankEngine::InfoSeek, 1, 500);
    server.placeSite(RankEngine::InfoSeek, 25, 2);
    server.failNext(RankEngine::Yahoo, 2, 301); // not a no-match redirect: retried
    server.placeSite(RankEngine::Yahoo, 0, 9);
    server.failNext(RankEngine::Lycos, 1, 404);
    server.placeSite(RankEngine::Lycos, 50, 1);
    page.depth = "100";

    EXPECT_EQ(run(), RankRunResult::Completed);

    EXPECT_EQ(observer.messages,
              std::vector<std::string>{"Error   : 151: 500 Internal Server Error"});
    EXPECT_EQ(page.row(RankEngine::InfoSeek).counter, 27);
    EXPECT_EQ(page.row(RankEngine::Yahoo).counter, 9);
    EXPECT_EQ(page.row(RankEngine::Yahoo).caption, "Checked Yahoo");
    EXPECT_EQ(page.row(RankEngine::Lycos).counter, 51);
    EXPECT_EQ(observer.of(RankEngine::InfoSeek),
              (std::vector<std::string>{"LED on", "Checking InfoSeek results 1 to 25", "LED off",
                                        "Unable to rank - Try Later", "LED on",
                                        "Checking InfoSeek results 1 to 25", "LED on",
                                        "Checking InfoSeek results 26 to 50", "Checked InfoSeek",
                                        "counter 27", "LED off"}));
    const auto is = server.requests(RankEngine::InfoSeek);
    ASSERT_EQ(is.size(), 3u);
    EXPECT_EQ(is[0], is[1]);
    EXPECT_EQ(server.requests(RankEngine::Yahoo).size(), 3u);
    const auto ly = server.requests(RankEngine::Lycos);
    ASSERT_EQ(ly.size(), 3u);
    EXPECT_EQ(ly[0], ly[1]);
}

// A failed first page of AOL NetFind, Excite and HotBot is asked for again with the
// follow-on form, which then names -50.
TEST_F(RankOverHttp, FailedFirstPageOfFollowOnEngines) {
    tick({RankEngine::AolNetFind, RankEngine::Excite, RankEngine::HotBot});
    for (auto e : {RankEngine::AolNetFind, RankEngine::Excite, RankEngine::HotBot}) {
        server.failNext(e, 1);
        server.placeSite(e, 0, 5);
    }

    EXPECT_EQ(run(), RankRunResult::Completed);

    const std::string phrase = "web+promotion";
    EXPECT_EQ(server.requests(RankEngine::AolNetFind).back(),
              "/search.gw?lk=excite_netfind_us&c=web&start=-50&showSummary=false&s=" + phrase +
                  "&perPage=50");
    EXPECT_EQ(server.requests(RankEngine::Excite).back(),
              "/search.gw?look=default&collection=web&search=" + phrase +
                  "&start=-50&showSummary=false&perPage=50&next=Next+Results");
    EXPECT_EQ(server.requests(RankEngine::HotBot).back(),
              "/?NUMMOD=2&_v=2&OPs=MDRTP&act.next.x=1&act.next.y=1&MT=" + phrase +
                  "&DE=0&DC=50&base=-50&RD=RG");
    for (auto e : {RankEngine::AolNetFind, RankEngine::Excite, RankEngine::HotBot}) {
        EXPECT_EQ(server.requests(e).size(), 2u);
        EXPECT_EQ(page.row(e).counter, 5);
        EXPECT_EQ(page.row(e).caption, rankEngine(e).finalCaption);
    }
    // HotBot's caption names the form it uses.
    EXPECT_EQ(observer.of(RankEngine::HotBot)[1], "Checking Hot Bot results 1 to 50");
    EXPECT_EQ(observer.of(RankEngine::HotBot)[5], "Checking HotBot results 1 to 50");
    EXPECT_TRUE(observer.messages.empty());
}

// A page that keeps failing is given up after a few attempts; the engine says it could not
// rank and shows 0, and the run goes on with the next engine.
TEST_F(RankOverHttp, EngineIsGivenUpAfterItsAttempts) {
    tick({RankEngine::InfoSeek, RankEngine::Excite});
    page.row(RankEngine::InfoSeek).counter = 12; // from an earlier run
    server.placeSite(RankEngine::InfoSeek, 0, 1);
    server.failNext(RankEngine::InfoSeek, kRankAttemptsPerPage);
    server.placeSite(RankEngine::Excite, 0, 3);

    EXPECT_EQ(run(), RankRunResult::Completed);

    EXPECT_EQ(server.requests(RankEngine::InfoSeek).size(),
              static_cast<std::size_t>(kRankAttemptsPerPage));
    EXPECT_EQ(observer.messages.size(), static_cast<std::size_t>(kRankAttemptsPerPage));
    EXPECT_EQ(page.row(RankEngine::InfoSeek).caption, "Unable to rank - Try Later");
    EXPECT_EQ(page.row(RankEngine::InfoSeek).counter, 0);
    EXPECT_FALSE(page.row(RankEngine::InfoSeek).ledLit);
    EXPECT_EQ(page.row(RankEngine::Excite).counter, 3);
}

// With a depth of 0 the follow-on engines ask for their first page only; when it fails
// there is no further attempt, and the caption keeps saying the engine could not rank.
TEST_F(RankOverHttp, FailedOnlyPageIsNotReportedAsChecked) {
    tick({RankEngine::AolNetFind});
    page.depth = "0";
    server.failNext(RankEngine::AolNetFind, 1);
    EXPECT_EQ(run(), RankRunResult::Completed);
    EXPECT_EQ(server.requests(RankEngine::AolNetFind).size(), 1u);
    EXPECT_EQ(page.row(RankEngine::AolNetFind).caption, "Unable to rank - Try Later");
    EXPECT_EQ(page.row(RankEngine::AolNetFind).counter, 0);
}

// Yahoo answers a phrase it has no match for with a redirect, on any page.
TEST_F(RankOverHttp, YahooRedirectEndsYahooOnly) {
    tick({RankEngine::Yahoo, RankEngine::AltaVista});
    page.depth = "500";
    page.row(RankEngine::Yahoo).counter = 31;
    server.redirectFrom(RankEngine::Yahoo, 0);
    server.placeSite(RankEngine::AltaVista, 0, 2);
    EXPECT_EQ(run(), RankRunResult::Completed);
    EXPECT_EQ(server.requests(RankEngine::Yahoo).size(), 1u);
    EXPECT_EQ(page.row(RankEngine::Yahoo).caption, "No Match - See Alta Vista");
    EXPECT_EQ(page.row(RankEngine::Yahoo).counter, 0);
    EXPECT_EQ(page.row(RankEngine::AltaVista).counter, 2);
    EXPECT_EQ(observer.of(RankEngine::Yahoo),
              (std::vector<std::string>{"LED on", "Checking Yahoo results 1 to 50", "LED off",
                                        "No Match - See Alta Vista", "No Match - See Alta Vista",
                                        "counter 0", "LED off"}));
}

// A request that gets no answer is ended by the ranking time-out and counts as a failed
// attempt.
TEST_F(RankOverHttp, StalledRequestTimesOut) {
    tick({RankEngine::InfoSeek});
    server.stallNext(RankEngine::InfoSeek, 1);
    server.placeSite(RankEngine::InfoSeek, 0, 6);
    EXPECT_EQ(run(), RankRunResult::Completed);
    ASSERT_EQ(observer.messages.size(), 1u);
    EXPECT_EQ(observer.messages[0].rfind("Error   : ", 0), 0u) << observer.messages[0];
    EXPECT_EQ(page.row(RankEngine::InfoSeek).counter, 6);
}

// An empty site is never found; each engine's counter shows only its own result; only the
// ticked engines change.
TEST_F(RankOverHttp, EmptySiteAndUntickedEngines) {
    tick({RankEngine::InfoSeek, RankEngine::WebCrawler});
    page.site.clear();
    page.depth = "50";
    page.row(RankEngine::Lycos).counter = 8;
    page.row(RankEngine::Lycos).caption = "Checked Lycos";
    server.placeSite(RankEngine::InfoSeek, 0, 1);
    EXPECT_EQ(run(), RankRunResult::Completed);
    EXPECT_EQ(server.requests(RankEngine::InfoSeek).size(), 2u);
    EXPECT_EQ(server.requests(RankEngine::WebCrawler).size(), 1u);
    EXPECT_EQ(page.row(RankEngine::InfoSeek).counter, 0);
    EXPECT_EQ(page.row(RankEngine::Lycos).counter, 8);
    EXPECT_EQ(page.row(RankEngine::Lycos).caption, "Checked Lycos");
    EXPECT_EQ(page.row(RankEngine::Excite).caption, "Check Excite");
    EXPECT_TRUE(server.requests(RankEngine::Lycos).empty());
}

// The transcript of the last response: its header values, then its body.
TEST_F(RankOverHttp, TranscriptOfTheLastResponse) {
    tick({RankEngine::WebCrawler});
    server.placeSite(RankEngine::WebCrawler, 0, 2);
    EXPECT_EQ(run(), RankRunResult::Completed);
    const std::string end = "</body></html>\r\n\r\n";
    ASSERT_GE(page.transcript.size(), end.size());
    EXPECT_EQ(page.transcript.substr(page.transcript.size() - end.size()), end);
    EXPECT_NE(page.transcript.find("text/html\r\n"), std::string::npos);
    EXPECT_EQ(page.transcript.find("Content-Type"), std::string::npos);
}

// No engine ticked: the run only writes the phrase back.
TEST_F(RankOverHttp, NothingTickedOnlyEncodesThePhrase) {
    page.phrase = " two  words ";
    EXPECT_EQ(run(), RankRunResult::Completed);
    EXPECT_EQ(page.phrase, "+two++words+");
    EXPECT_EQ(observer.events, std::vector<std::string>{"phrase +two++words+"});
}

// Cancel from another thread ends a request that the server never answers, long before
// the request's own time-out.
TEST_F(RankOverHttp, CancelFromAnotherThreadEndsAStalledRequest) {
    RankingClient patient(std::make_unique<HttpRankFetcher>("", 80, 60'000));
    server.stallNext(RankEngine::InfoSeek, 1);
    tick({RankEngine::InfoSeek, RankEngine::Lycos});
    RankRunResult result = RankRunResult::Completed;
    std::thread run([&] { result = rankOn(page, patient, endpoints, observer); });
    for (int i = 0; i < 500 && server.requests(RankEngine::InfoSeek).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.requests(RankEngine::InfoSeek).size(), 1u);
    const auto pressed = std::chrono::steady_clock::now();
    patient.cancelRun();
    run.join();
    const auto took = std::chrono::steady_clock::now() - pressed;
    EXPECT_EQ(result, RankRunResult::Cancelled);
    EXPECT_LT(took, std::chrono::seconds(5)); // the request would have waited 60 s
    EXPECT_TRUE(server.requests(RankEngine::Lycos).empty());
    EXPECT_TRUE(observer.messages.empty());
}

// The ranking client uses the proxy start-up gave it, not what the settings say later.
TEST_F(RankOverHttp, StartUpProxyIsKept) {
    AppState state;
    state.rankProxyServer = "127.0.0.1";
    state.rankProxyPort = static_cast<std::uint16_t>(server.port());
    state.settings.proxyServer = "proxy.changed.example";
    auto viaProxy = rankingClientFor(state, kTestTimeoutMs);
    // Endpoints that resolve nowhere: only the proxy can answer.
    Endpoints far = Endpoints::defaults();
    for (const auto& info : rankEngines())
        far.rank[std::string(info.name)] = "http://search.unreachable.example";
    tick({RankEngine::WebCrawler});
    page.depth = "50";
    EXPECT_EQ(rankOn(page, *viaProxy, far, observer), RankRunResult::Completed);
    ASSERT_FALSE(server.proxiedTargets().empty());
    EXPECT_EQ(server.proxiedTargets()[0],
              "http://search.unreachable.example/cgi-bin/WebQuery?search=web+promotion"
              "&src=wc_more&perPage=50&start=0");
}

} // namespace
} // namespace veltrop

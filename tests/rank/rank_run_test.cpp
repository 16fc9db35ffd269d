// The ranking run's rules that a real server cannot easily show: the redirect texts that
// mean "no match", failures that do not come from the HTTP client, one run at a time, and
// the transcript's size limit.
#include "core/base/settings.h"
#include "core/rank/rank_run.h"
#include "core/submit/http_client.h"
#include "tests/rank/rank_on.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace veltrop {
namespace {

// Answers each request with the next scripted action.
class ScriptedFetcher : public RankFetcher {
public:
    using Action = std::function<void(const std::function<void(std::string_view)>&)>;

    void get(const std::string& url, const std::function<void(std::string_view)>& line,
             CancelSignal&, const std::vector<CertificateFile>&) override {
        urls.push_back(url);
        if (actions.empty())
            return; // an empty page
        Action next = std::move(actions.front());
        actions.pop_front();
        next(line);
    }

    static Action fail(int code, const std::string& description) {
        return [=](const auto&) { throw HttpError(code, description); };
    }
    static Action page(std::string text) {
        return [=](const auto& line) { line(text); };
    }

    std::deque<Action> actions;
    std::vector<std::string> urls;
};

struct MessageRecorder : RankObserver {
    void showMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

class RankRun : public ::testing::Test {
protected:
    RankRun() {
        auto f = std::make_unique<ScriptedFetcher>();
        fetcher = f.get();
        client = std::make_unique<RankingClient>(std::move(f));
        page.site = "mysite.example";
        page.depth = "150";
    }
    RankRunResult run() { return test::rankOn(page, *client, endpoints, observer); }

    ScriptedFetcher* fetcher = nullptr;
    std::unique_ptr<RankingClient> client;
    Endpoints endpoints = Endpoints::defaults();
    RankingPageState page;
    MessageRecorder observer;
};

TEST_F(RankRun, RedirectTextsThatMeanNoMatch) {
    struct Case {
        const char* description;
        bool noMatch;
    };
    const Case cases[] = {
        {"302 Found", true},  {"302 Moved Temporarily", true},  {"302 Document Found", true},
        {"302 found", false}, {"301 Moved Permanently", false}, {"302 Found ", false},
    };
    for (const auto& c : cases) {
        fetcher->actions = {ScriptedFetcher::page(""), ScriptedFetcher::fail(151, c.description)};
        fetcher->urls.clear();
        page.row(RankEngine::Yahoo).ticked = true;
        EXPECT_EQ(run(), RankRunResult::Completed);
        if (c.noMatch) {
            EXPECT_EQ(fetcher->urls.size(), 2u) << c.description;
            EXPECT_EQ(page.row(RankEngine::Yahoo).caption, "No Match - See Alta Vista");
        } else {
            // An ordinary failure: the second page is asked for again, then the third.
            EXPECT_EQ(fetcher->urls.size(), 4u) << c.description;
            EXPECT_EQ(fetcher->urls[1], fetcher->urls[2]);
            EXPECT_EQ(page.row(RankEngine::Yahoo).caption, "Checked Yahoo") << c.description;
        }
        EXPECT_EQ(page.row(RankEngine::Yahoo).counter, 0);
    }
    // Only Yahoo reads a redirect so.
    page.row(RankEngine::Yahoo).ticked = false;
    page.row(RankEngine::WebCrawler).ticked = true;
    fetcher->actions = {ScriptedFetcher::fail(151, "302 Found")};
    fetcher->urls.clear();
    EXPECT_EQ(run(), RankRunResult::Completed);
    EXPECT_EQ(fetcher->urls.size(), 4u);
    EXPECT_EQ(page.row(RankEngine::WebCrawler).caption, "Checked Web Crawler");
}

// A failure that does not come from the HTTP client ends the run with its message; the
// later engines are not checked.
TEST_F(RankRun, OtherFailureEndsTheRun) {
    page.row(RankEngine::InfoSeek).ticked = true;
    page.row(RankEngine::Lycos).ticked = true;
    page.row(RankEngine::WebCrawler).ticked = true;
    page.row(RankEngine::Lycos).counter = 40;
    fetcher->actions = {ScriptedFetcher::page("%</b> http://www.mysite.example/ "),
                        ScriptedFetcher::page(""),
                        [](const auto&) { throw std::runtime_error("out of disk space"); }};
    EXPECT_EQ(run(), RankRunResult::EndedEarly);
    EXPECT_EQ(observer.messages, std::vector<std::string>{"out of disk space"});
    EXPECT_EQ(fetcher->urls.size(), 3u);
    EXPECT_EQ(page.row(RankEngine::InfoSeek).counter, 1);
    EXPECT_EQ(page.row(RankEngine::Lycos).caption, "Unable to rank - Try Later");
    EXPECT_EQ(page.row(RankEngine::Lycos).counter, 0);
    EXPECT_FALSE(page.row(RankEngine::Lycos).ledLit);
    EXPECT_EQ(page.row(RankEngine::WebCrawler).caption, "Check Web Crawler");
}

// On the first page of the follow-on engines any failure is an ordinary request failure.
TEST_F(RankRun, OtherFailureOnAFollowOnFirstPageIsRetried) {
    page.row(RankEngine::Excite).ticked = true;
    page.row(RankEngine::HotBot).ticked = true;
    fetcher->actions = {[](const auto&) { throw std::runtime_error("odd"); },
                        ScriptedFetcher::page("% </SMALL> http://www.mysite.example/ ")};
    EXPECT_EQ(run(), RankRunResult::Completed);
    EXPECT_TRUE(observer.messages.empty());
    EXPECT_EQ(page.row(RankEngine::Excite).counter, 1);
    ASSERT_GE(fetcher->urls.size(), 2u);
    EXPECT_NE(fetcher->urls[1].find("&start=-50&"), std::string::npos) << fetcher->urls[1];
    EXPECT_EQ(page.row(RankEngine::HotBot).caption, "Checked Hot Bot");
}

// While a run uses the client a second run does not start.
TEST_F(RankRun, SecondRunWhileOneRuns) {
    page.row(RankEngine::InfoSeek).ticked = true;
    page.depth = "25";
    RankingPageState other;
    other.phrase = "not touched";
    RankRunResult inner = RankRunResult::Completed;
    fetcher->actions = {[&](const auto&) {
        EXPECT_TRUE(client->busy());
        inner = test::rankOn(other, *client, endpoints, observer);
    }};
    EXPECT_EQ(run(), RankRunResult::Completed);
    EXPECT_EQ(inner, RankRunResult::Busy);
    EXPECT_EQ(other.phrase, "not touched");
    EXPECT_EQ(fetcher->urls.size(), 1u);
    EXPECT_FALSE(client->busy());
    // Once it has ended, the next run starts, also after a run that ended early.
    fetcher->actions = {[](const auto&) { throw std::runtime_error("stop"); }};
    EXPECT_EQ(run(), RankRunResult::EndedEarly);
    EXPECT_FALSE(client->busy());
    EXPECT_EQ(run(), RankRunResult::Completed);
}

// A cancel ends the run at once, without a message: the engine being checked shows it
// could not be ranked, the later ones are not checked, and the next run starts afresh.
TEST_F(RankRun, CancelEndsTheRun) {
    page.row(RankEngine::InfoSeek).ticked = true;
    page.row(RankEngine::Yahoo).ticked = true;
    page.depth = "100";
    fetcher->actions = {ScriptedFetcher::page(""), [&](const auto&) {
                            client->cancelRun();
                            throw HttpError(kHttpInterrupted, "Interrupted");
                        }};
    EXPECT_EQ(run(), RankRunResult::Cancelled);
    EXPECT_TRUE(observer.messages.empty());
    EXPECT_EQ(fetcher->urls.size(), 2u);
    EXPECT_EQ(page.row(RankEngine::InfoSeek).caption, "Unable to rank - Try Later");
    EXPECT_FALSE(page.row(RankEngine::InfoSeek).ledLit);
    EXPECT_EQ(page.row(RankEngine::Yahoo).caption, "Check Yahoo");
    EXPECT_FALSE(client->busy());
    // A cancel that reaches the run between two requests ends it before the next one.
    fetcher->urls.clear();
    fetcher->actions = {[&](const auto&) { client->cancelRun(); }};
    EXPECT_EQ(run(), RankRunResult::Cancelled);
    EXPECT_EQ(fetcher->urls.size(), 1u);
    // A cancel with no run does nothing to the next one.
    client->cancelRun();
    fetcher->urls.clear();
    EXPECT_EQ(run(), RankRunResult::Completed);
    EXPECT_EQ(fetcher->urls.size(), 6u);
}

// The request URL: the endpoint setting, the path and query of the form, and nothing that
// could break the request line.
TEST_F(RankRun, RequestUrlIsWireSafe) {
    endpoints.rank["Lycos"] = "http://search.lycos.example";
    page.row(RankEngine::Lycos).ticked = true;
    page.phrase = "r&d\r\nHost: evil";
    page.depth = "1";
    EXPECT_EQ(run(), RankRunResult::Completed);
    ASSERT_EQ(fetcher->urls.size(), 1u);
    EXPECT_EQ(fetcher->urls[0], "http://search.lycos.example/cgi-bin/pursuit?cat=lycos&first=1"
                                "&maxhits=50&bq=1&br=1&query=r%26d%0D%0AHost%3A+evil"
                                "&matchmode=and");
    EXPECT_EQ(page.lastUrl, fetcher->urls[0]);
    EXPECT_EQ(page.phrase, "r&d\r\nHost:+evil");
}

// A response far larger than any result page is kept only up to the limit.
TEST_F(RankRun, TranscriptIsLimited) {
    page.row(RankEngine::WebCrawler).ticked = true;
    page.depth = "50";
    fetcher->actions = {[](const auto& line) {
        line("%</B> http://www.mysite.example/</A>");
        const std::string piece(1 << 20, 'x');
        for (int i = 0; i < 20; ++i)
            line(piece);
    }};
    EXPECT_EQ(run(), RankRunResult::Completed);
    EXPECT_LE(page.transcript.size(), kRankTranscriptLimit);
    EXPECT_GT(page.transcript.size(), kRankTranscriptLimit - (2u << 20));
    EXPECT_EQ(page.row(RankEngine::WebCrawler).counter, 1);
}

} // namespace
} // namespace veltrop

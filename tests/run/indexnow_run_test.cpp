// IndexNow engines in a submission run, against a local IndexNow endpoint: the requests
// they send, the outcomes of the endpoint's answers, and the memory that keeps a second
// run from posting the same URLs again.
#include "core/base/app_database.h"
#include "core/indexnow/indexnow.h"
#include "core/indexnow/post_memory.h"
#include "tests/run/indexnow_run_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace veltrop::test {
namespace {

// With no sitemap inputs the run posts just the site's full URL. A single URL goes as a GET to the
// peer's path, with the URL percent-encoded and the key as query parameters.
TEST_F(IndexNowRun, OneUrlGoesAsAGetWithUrlAndKey) {
    EXPECT_EQ(run(), RunEnd::Completed);
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target,
              "/indexnow?url=https%3A%2F%2Fwww.site.example%2F&key=abcd1234abcd1234");
    EXPECT_EQ(fx.observer.success(), std::vector<std::string>{"IndexNow"});
    EXPECT_EQ(lastOutcome().note, "1 URL posted");
}

TEST_F(IndexNowRun, ManyUrlsGoAsJsonPostsOfOneHostAndAtMostTenThousand) {
    std::vector<std::string> urls;
    // One more URL than a batch holds, so the last URL spills into a second request.
    urls.reserve(10001);
    for (int i = 0; i < 10001; ++i)
        urls.push_back("https://www.site.example/p" + std::to_string(i));
    // At the root, though not named after the key: it covers every URL of the host.
    fx.site.indexNowKeyLocation = "https://www.site.example/indexnow-abcd1234abcd1234.txt";
    EXPECT_EQ(run(sitemap(urls)), RunEnd::Completed);
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/indexnow");
    EXPECT_EQ(requests[0].contentType, "application/json; charset=utf-8");
    // The JSON has no spaces and keeps its fields in this order. keyLocation appears because the
    // site has one set.
    std::string expected =
        R"({"host":"www.site.example","key":"abcd1234abcd1234",)"
        R"("keyLocation":"https://www.site.example/indexnow-abcd1234abcd1234.txt",)"
        R"("urlList":[)";
    for (int i = 0; i < 10000; ++i)
        expected += (i ? ",\"" : "\"") + urls[static_cast<std::size_t>(i)] + "\"";
    EXPECT_EQ(requests[0].body, expected + "]}");
    // The one URL left over goes as a GET.
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_NE(requests[1].target.find("p10000"), std::string::npos);
    // The note counts the URLs of all requests, 10000 plus 1.
    EXPECT_EQ(lastOutcome().note, "10001 URLs posted");
}

TEST_F(IndexNowRun, AnswersBecomeOutcomesWithTextsThatSayWhatToDo) {
    const struct {
        std::string answer;
        Outcome outcome;
        std::string text; // the start of the failure text, or the note of a post
    } cases[] = {
        {"200", Outcome::Posted, "1 URL posted"},
        {"202", Outcome::Posted, "1 URL posted, key validation pending"},
        {"400", Outcome::Failed, "IndexNow 400: bad request - "},
        {"403", Outcome::Failed, "IndexNow 403: key not valid - upload the key file"},
        {"422", Outcome::Failed,
         "IndexNow 422: URLs don't belong to the host or the key does not match - "},
        {"429", Outcome::Failed, "IndexNow 429: too many requests - wait"},
        {"429 3600", Outcome::Failed, "IndexNow 429: too many requests - wait"},
    };
    // Forcing keeps the post memory from leaving out the site URL that an earlier case already
    // posted.
    IndexNowInputs forced;
    forced.force = true;
    std::vector<std::string> answers; // the peer answers its requests in this order
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Requests to the peer pile up across cases, so the list repeats the earlier answers and
        // the newest one answers this case's request. In the third case two requests came before,
        // so the third request gets 400.
        answers.push_back(c.answer);
        peer.setAnswers(answers);
        // Clearing gives each case a log that holds only the header, which is exactly what a
        // posted case expects.
        ErrorLog(fx.errorLogPath()).clear();
        const auto before = peer.requests().size();
        EXPECT_EQ(run(forced), RunEnd::Completed);
        EXPECT_EQ(peer.requests().size(), before + 1); // a long Retry-After is not waited for
        const EngineOutcome o = lastOutcome();
        EXPECT_EQ(o.outcome, c.outcome);
        if (c.outcome == Outcome::Posted) {
            EXPECT_EQ(o.note, c.text);
            EXPECT_EQ(fx.observer.success(), std::vector<std::string>{"IndexNow"});
            EXPECT_EQ(fx.errorLog(), "Veltrop Error Log...\r\n");
        } else {
            EXPECT_EQ(fx.observer.failed(), std::vector<std::string>{"IndexNow"});
            // A failure is logged with the same text as its outcome. Its Action line shows the
            // endpoint with the url query, as sent by GET.
            EXPECT_NE(fx.errorLog().find("Error   : " + c.text), std::string::npos)
                << fx.errorLog();
            EXPECT_NE(fx.errorLog().find("Action  : " + peer.endpoint() + "?url="),
                      std::string::npos);
        }
    }
}

TEST_F(IndexNowRun, AShortRetryAfterIsWaitedForAndTheRequestMadeAgain) {
    // The first answer asks for a one-second wait, and the retry gets 202, so the run ends posted.
    peer.setAnswers({"429 1", "202"});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(), RunEnd::Completed);
    // 900 ms rather than a full second leaves room for timer granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_EQ(peer.requests().size(), 2u);
    EXPECT_EQ(lastOutcome().outcome, Outcome::Posted);
    EXPECT_EQ(lastOutcome().note, "1 URL posted, key validation pending");
}

// Retry-After as an HTTP date: one soon enough is waited for, one already past means at
// once, one beyond the longest wait fails the engine as a long number of seconds does.
TEST_F(IndexNowRun, ARetryAfterDateIsWaitedForUnderTheSameLimit) {
    // Formats a time as an HTTP date in GMT, with whole seconds.
    const auto httpDate = [](std::time_t t) {
        std::tm tm{};
        gmtime_r(&t, &tm);
        char text[64];
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
        return std::string(text);
    };
    // A date three seconds ahead is waited for at least one second. One an hour past is retried
    // without waiting. One beyond the longest wait gets no retry, so only one answer is queued for
    // it.
    const struct {
        std::string what;
        std::time_t from; // the date's offset from now, in seconds
        bool retried;
        std::chrono::milliseconds atLeast; // the run took at least this long
    } cases[] = {
        {"soon", 3, true, std::chrono::milliseconds(1000)},
        {"past", -3600, true, std::chrono::milliseconds(0)},
        {"beyond the limit", kLongestRetryWaitSeconds + 60, false, std::chrono::milliseconds(0)},
    };
    IndexNowInputs forced;
    forced.force = true;
    std::vector<std::string> answers; // the peer answers its requests in this order
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // As in the earlier table, answers pile up so that each new request finds its own. A
        // retried case queues its 429 and then a 202.
        answers.push_back("429 " + httpDate(std::time(nullptr) + c.from));
        if (c.retried)
            answers.emplace_back("202");
        peer.setAnswers(answers);
        // Counts only the requests made during this case, since the peer keeps those of earlier
        // cases.
        const auto requestsBefore = peer.requestCount();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run(forced), RunEnd::Completed);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, c.atLeast);
        // Even the date beyond the limit must fail at once rather than sleep out the longest wait.
        EXPECT_LT(took, std::chrono::seconds(kLongestRetryWaitSeconds)); // never the whole limit
        EXPECT_EQ(peer.requestCount() - requestsBefore, c.retried ? 2u : 1u);
        if (c.retried) {
            EXPECT_EQ(lastOutcome().outcome, Outcome::Posted);
        } else {
            EXPECT_EQ(lastOutcome().outcome, Outcome::Failed);
            // rfind at position 0 tests that the failure text starts with the 429 message.
            EXPECT_EQ(lastOutcome().failureText.rfind("IndexNow 429: too many requests", 0), 0u)
                << lastOutcome().failureText;
        }
    }
}

// A sitemap the run cannot read fails the IndexNow engine alone, with the reader's message
// in its outcome, the failed list, the counters and the error log; the form engines of the
// run are posted.
TEST_F(IndexNowRun, AnUnreadableSitemapFailsTheIndexNowEngineAndTheOthersGoOn) {
    // Two form engines, answered by the simulated server, are posted beside the failing IndexNow
    // engine.
    fx.engine("Alpha", "/alpha");
    fx.engine("Beta", "/beta");
    // A readable HTML file that is not a sitemap.
    writeBytes(fx.app.file("page.html"), "<html><body>Not a sitemap</body></html>");
    // Each source fails its own way: a file that is not there, a URL nothing answers, one the peer
    // does not serve, an HTML page, and a device with no end that passes the size cap.
    const struct {
        std::string what;
        std::string source;
        std::string says; // after "The sitemap <source>"
    } cases[] = {
        {"missing file", fx.app.file("missing.xml"), " cannot be read"},
        {"unreachable URL", "http://127.0.0.1:9/sitemap.xml", " could not be fetched"},
        {"not found", peer.url("/none.xml"), " could not be fetched"},
        {"not a sitemap", fx.app.file("page.html"), " "},
        {"too large", "/dev/zero", " is larger than 50 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorLog(fx.errorLogPath()).clear();
        const auto simBefore = fx.sim.requestCount();
        const auto outcomesBefore = fx.observer.outcomes().size();
        IndexNowInputs inputs;
        inputs.sitemapSource = c.source;
        EXPECT_EQ(run(inputs, {"IndexNow", "Alpha", "Beta"}), RunEnd::Completed);
        // Both form engines still reach the simulated server, two requests each run, while the
        // IndexNow peer gets none.
        EXPECT_EQ(fx.sim.requestCount() - simBefore, 2u);
        EXPECT_TRUE(peer.requests().empty());
        EXPECT_EQ(fx.observer.success(), (std::vector<std::string>{"Alpha", "Beta"}));
        EXPECT_EQ(fx.observer.failed(), std::vector<std::string>{"IndexNow"});
        EXPECT_EQ(fx.observer.counterValue(RunCounter::Successful), 2);
        EXPECT_EQ(fx.observer.counterValue(RunCounter::Failed), 1);
        // Completed counts all three engines, the failed one included.
        EXPECT_EQ(fx.observer.counterValue(RunCounter::Completed), 3);
        const auto outcomes = fx.observer.outcomes();
        // Outcomes pile up over the cases. IndexNow is listed first, so its outcome is the first
        // of the three new ones.
        ASSERT_EQ(outcomes.size(), outcomesBefore + 3);
        const EngineOutcome& indexNow = outcomes[outcomesBefore];
        EXPECT_EQ(indexNow.engine, "IndexNow");
        EXPECT_EQ(indexNow.outcome, Outcome::Failed);
        const std::string message = indexNow.failureText;
        // For the HTML page only the prefix is checked, since its says is a single space.
        EXPECT_EQ(message.rfind("The sitemap " + c.source + c.says, 0), 0u) << message;
        // The failure is logged in the usual failure format, with the engine name after the
        // message.
        EXPECT_NE(fx.errorLog().find("Error   : " + message + " Site Name: IndexNow\r\n"),
                  std::string::npos)
            << fx.errorLog();
    }
}

// The run's sitemap is read when the first IndexNow engine is due, once for all of them.
TEST_F(IndexNowRun, TheRunsSitemapIsReadOnceForItsIndexNowEngines) {
    // A second IndexNow engine whose action is the peer itself, without an endpoint setting.
    writeBytes(fx.app.file("data/Second.vlx"),
               crlf({"[SITE]", "KIND=IndexNow", "ACTION=" + peer.endpoint(), "METHOD=POST",
                     "URL=https://second.example/"}));
    // The relative loc is left out, which leaves two full URLs.
    writeBytes(fx.app.file("sitemap.xml"),
               "<urlset><url><loc>https://www.site.example/a</loc></url>"
               "<url><loc>https://www.site.example/b</loc></url>"
               "<url><loc>/relative</loc></url></urlset>");
    IndexNowInputs inputs;
    inputs.sitemapSource = fx.app.file("sitemap.xml");
    // Both engines post the same URLs to the peer's endpoint, so forcing keeps the post memory
    // from skipping the second engine.
    inputs.force = true;
    EXPECT_EQ(run(inputs, {"IndexNow", "Second"}), RunEnd::Completed);
    const auto requests = peer.requests();
    // Each engine sends one POST of the two URLs. There is no keyLocation field, as the site has
    // none set.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests)
        EXPECT_EQ(request.body, R"({"host":"www.site.example","key":"abcd1234abcd1234","urlList":)"
                                R"(["https://www.site.example/a","https://www.site.example/b"]})");
    const auto outcomes = fx.observer.outcomes();
    ASSERT_EQ(outcomes.size(), 2u);
    for (const auto& outcome : outcomes)
        EXPECT_EQ(outcome.note, "2 URLs posted; 1 left out, not a full URL");
    // The status message that announces the read appears once among all observer events.
    std::size_t reads = 0;
    for (const auto& event : fx.observer.events())
        reads += event == "status Reading Sitemap";
    EXPECT_EQ(reads, 1u);
}

TEST_F(IndexNowRun, ASecondRunLeavesOutWhatWasPostedUnlessForced) {
    const auto urls =
        std::vector<std::string>{"https://www.site.example/a", "https://www.site.example/b"};
    // Two URLs go in one POST, and the post memory is saved to the database file in the fixture's
    // directory.
    EXPECT_EQ(run(sitemap(urls)), RunEnd::Completed);
    EXPECT_EQ(peer.requests().size(), 1u);
    EXPECT_TRUE(exists(fx.dir.path(kDatabaseFile)));

    // Again: nothing goes out, and the outcome says why.
    EXPECT_EQ(run(sitemap(urls)), RunEnd::Completed);
    EXPECT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(lastOutcome().outcome, Outcome::Skipped);
    // A skipped engine appears in the failed list with a Skipped prefix.
    EXPECT_EQ(fx.observer.failed(), std::vector<std::string>{"Skipped: IndexNow"});
    const std::string reason = "Nothing sent: 2 URLs posted within the last 24 hours (submit "
                               "with --force to send again)";
    EXPECT_EQ(lastOutcome().note, reason);
    // The log entry gives the engine after the heading and the reason on the next line.
    EXPECT_NE(fx.errorLog().find("IndexNow Not Sent: IndexNow\r\n" + reason + "\r\n"),
              std::string::npos);

    // A new URL goes alone.
    EXPECT_EQ(run(sitemap({urls[0], urls[1], "https://www.site.example/c"})), RunEnd::Completed);
    ASSERT_EQ(peer.requests().size(), 2u);
    // Only the new URL /c is sent, so it goes as a GET.
    EXPECT_NE(peer.requests()[1].target.find("%2Fc&key="), std::string::npos);

    // Forced: everything again.
    IndexNowInputs forced = sitemap({urls[0], urls[1], "https://www.site.example/c"});
    forced.force = true;
    EXPECT_EQ(run(forced), RunEnd::Completed);
    ASSERT_EQ(peer.requests().size(), 3u);
    // With force all three URLs go again, together in one POST.
    EXPECT_EQ(peer.requests()[2].method, "POST");
}

TEST_F(IndexNowRun, ASiteWithoutAKeySendsNothingAndTheOtherEnginesGoOn) {
    fx.engine("Classic", "/add");
    // Clearing the key alone makes IndexNow fail before any request, while the form engine still
    // posts once to the simulated server.
    fx.site.indexNowKey.clear();
    EXPECT_EQ(run({}, {"IndexNow", "Classic"}), RunEnd::Completed);
    EXPECT_TRUE(peer.requests().empty());
    EXPECT_EQ(fx.sim.requestCount(), 1u);
    EXPECT_EQ(fx.observer.success(), std::vector<std::string>{"Classic"});
    EXPECT_EQ(fx.observer.failed(), std::vector<std::string>{"IndexNow"});
    const auto outcomes = fx.observer.outcomes();
    ASSERT_EQ(outcomes.size(), 2u);
    // The failure text names the site and the steps to get a key.
    EXPECT_EQ(outcomes[0].failureText,
              "The site https://www.site.example/ has no IndexNow key. Generate one (veltrop-cli "
              "indexnow key generate), upload its key file to the site and submit again.");
}

TEST_F(IndexNowRun, WithSeveralRequestsAtOnceTheIndexNowEnginePostsInItsPlace) {
    // Several requests run at once, and IndexNow is the third of four engines.
    fx.settings.requestsAtOnce = "4";
    fx.engine("Alpha", "/alpha");
    fx.engine("Beta", "/beta");
    fx.engine("Gamma", "/gamma");
    EXPECT_EQ(run(sitemap({"https://www.site.example/a", "https://www.site.example/b"}),
                  {"Alpha", "Beta", "IndexNow", "Gamma"}),
              RunEnd::Completed);
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(fx.sim.requestCount(), 3u);
    std::vector<std::string> order;
    for (const auto& outcome : fx.observer.outcomes())
        order.push_back(outcome.engine);
    // Outcomes come in the engines' listed order, while the success list has IndexNow after Gamma.
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "Beta", "IndexNow", "Gamma"}));
    EXPECT_EQ(fx.observer.success(),
              (std::vector<std::string>{"Alpha", "Beta", "Gamma", "IndexNow"}));
    EXPECT_EQ(fx.observer.outcomes()[2].note, "2 URLs posted");
}

TEST_F(IndexNowRun, ASitemapUrlWithALineBreakIsNeitherPostedNorRemembered) {
    // Remembered as written, the URL would add a line to the memory saying that /never was
    // posted (in the future, so within any resend period).
    const std::string forged = "https://www.site.example/a\r\n9999999999\t" + peer.endpoint() +
                               "\thttps://www.site.example/never";
    // The forged URL is left out, so the lone good URL goes as a GET.
    EXPECT_EQ(run(sitemap({forged, "https://www.site.example/b"})), RunEnd::Completed);
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0].method, "GET");
    EXPECT_NE(peer.requests()[0].target.find("%2Fb&key="), std::string::npos);
    EXPECT_EQ(lastOutcome().note, "1 URL posted; 1 left out, with a blank or a control "
                                  "character, or longer than 2048 characters");
    // Nothing was remembered for /never on the peer's endpoint.
    EXPECT_FALSE(PostMemory(fx.dir).lastPosted(peer.endpoint(), "https://www.site.example/never"));

    // After the reload of the next run, /never goes out.
    EXPECT_EQ(run(sitemap({"https://www.site.example/never"})), RunEnd::Completed);
    ASSERT_EQ(peer.requests().size(), 2u);
    EXPECT_NE(peer.requests()[1].target.find("%2Fnever&key="), std::string::npos);

    // Only such URLs: nothing is sent, and the reason says why.
    EXPECT_EQ(run(sitemap({forged})), RunEnd::Completed);
    EXPECT_EQ(peer.requests().size(), 2u);
    // A run with only left-out URLs is skipped, not failed, and the note counts them.
    EXPECT_EQ(lastOutcome().outcome, Outcome::Skipped);
    EXPECT_EQ(lastOutcome().note, "Nothing sent: 1 sitemap URL with a blank or a control "
                                  "character, or longer than 2048 characters");
}

TEST_F(IndexNowRun, AnEmptyEndpointSettingMeansTheEnginesOwnAction) {
    writeBytes(fx.app.file("data/IndexNow.vlx"),
               crlf({"[SITE]", "KIND=IndexNow", "ACTION=" + peer.endpoint(), "METHOD=POST",
                     "URL=https://www.indexnow.org/"}));
    // An empty string counts as no setting, so the engine file's ACTION is used, which here is the
    // peer.
    fx.settings.endpoints.indexNow["IndexNow"] = "";
    EXPECT_EQ(run(), RunEnd::Completed);
    ASSERT_EQ(peer.requests().size(), 1u);
    // The request reached the peer's own /indexnow path as a GET.
    EXPECT_EQ(peer.requests()[0].target.rfind("/indexnow?url=", 0), 0u);
    EXPECT_EQ(lastOutcome().outcome, Outcome::Posted);
}

class IndexNowRunOverHttps : public IndexNowRun {
protected:
    // The peer serves HTTPS, and its certificate is given as the CA file so verification can
    // succeed.
    IndexNowRunOverHttps() : IndexNowRun(true) { fx.settings.caFile = IndexNowPeer::certificate(); }
};

TEST_F(IndexNowRunOverHttps, PostsToAnHttpsEndpointWhoseCertificateIsVerified) {
    EXPECT_EQ(run(sitemap({"https://www.site.example/a", "https://www.site.example/b"})),
              RunEnd::Completed);
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0].body,
              R"({"host":"www.site.example","key":"abcd1234abcd1234","urlList":)"
              R"(["https://www.site.example/a","https://www.site.example/b"]})");
    EXPECT_EQ(fx.observer.success(), std::vector<std::string>{"IndexNow"});
}

TEST_F(IndexNowRun, AnUntrustedCertificateFailsTheEngine) {
    // A second HTTPS peer, with no CA file set to trust its certificate.
    IndexNowPeer https(true);
    fx.settings.endpoints.indexNow["IndexNow"] = https.endpoint();
    EXPECT_EQ(run(), RunEnd::Completed);
    // The peer gets no request, since the connection fails before one is sent.
    EXPECT_TRUE(https.requests().empty());
    EXPECT_EQ(lastOutcome().outcome, Outcome::Failed);
    EXPECT_EQ(lastOutcome().failureText.rfind("60: ", 0), 0u) << lastOutcome().failureText;
}

} // namespace
} // namespace veltrop::test

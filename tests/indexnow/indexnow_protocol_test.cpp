// The IndexNow protocol pieces: keys, requests, answers, the memory of posts and lastmod.
#include "core/base/app_dir.h"
#include "core/base/files.h"
#include "core/indexnow/indexnow.h"
#include "core/indexnow/indexnow_run.h"
#include "core/indexnow/post_memory.h"
#include "core/submit/indexnow_request.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace veltrop {
namespace {

TEST(IndexNowKey, ValidKeys) {
    const struct {
        std::string key;
        bool valid;
    } cases[] = {
        {"abcd1234", true},
        {std::string(128, 'a'), true},
        {"A-b-C-0-9-zZ", true},
        {"abc1234", false}, // 7
        {std::string(129, 'a'), false},
        {"abcd 1234", false},
        {"abcd_1234", false},
        {"abcd1234\n", false},
        {"äbcd1234", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidIndexNowKey(c.key), c.valid) << c.key;
        EXPECT_EQ(indexNowKeyProblem(c.key).has_value(), !c.valid) << c.key;
    }
}

TEST(IndexNowKey, GeneratedKeysAreValidAndDiffer) {
    std::set<std::string> keys;
    for (int i = 0; i < 50; ++i) {
        const std::string key = generateIndexNowKey();
        EXPECT_TRUE(isValidIndexNowKey(key)) << key;
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 50u);
}

TEST(IndexNowKey, KeyFileUrlIsAtTheHostsRootUnlessALocationIsGiven) {
    EXPECT_EQ(keyFileUrl("https://www.site.example/shop/index.html", "abcd1234", ""),
              "https://www.site.example/abcd1234.txt");
    EXPECT_EQ(keyFileUrl("http://127.0.0.1:8080/", "abcd1234", ""),
              "http://127.0.0.1:8080/abcd1234.txt");
    EXPECT_EQ(
        keyFileUrl("https://www.site.example/", "abcd1234", "https://www.site.example/keys/k.txt"),
        "https://www.site.example/keys/k.txt");
    EXPECT_FALSE(keyFileUrl("www.site.example/", "abcd1234", "").has_value());
    EXPECT_FALSE(keyFileUrl("ftp://www.site.example/", "abcd1234", "").has_value());
}

TEST(IndexNowRequest, UrlParts) {
    const auto p = splitUrl("HTTPS://user:pw@WWW.Site.Example:8443/a?b#c");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->scheme, "https");
    EXPECT_EQ(p->authority, "WWW.Site.Example:8443");
    EXPECT_EQ(p->host, "www.site.example");
    EXPECT_EQ(splitUrl("http://[::1]:80/")->host, "[::1]");
    EXPECT_FALSE(splitUrl("http:///path"));
    EXPECT_FALSE(splitUrl("mailto:a@b"));
}

TEST(IndexNowRequest, JsonBodyIsExact) {
    const IndexNowBatch batch{
        "www.site.example", {"https://www.site.example/a", "https://www.site.example/\"q\"\\\x01"}};
    EXPECT_EQ(indexNowJson(batch, "abcd1234", ""),
              R"({"host":"www.site.example","key":"abcd1234","urlList":[)"
              R"("https://www.site.example/a","https://www.site.example/\"q\"\\\u0001"]})");
    const IndexNowBatch one{"www.site.example", {"https://www.site.example/"}};
    EXPECT_EQ(indexNowJson(one, "abcd1234", "https://www.site.example/k.txt"),
              R"({"host":"www.site.example","key":"abcd1234",)"
              R"("keyLocation":"https://www.site.example/k.txt",)"
              R"("urlList":["https://www.site.example/"]})");
}

TEST(IndexNowRequest, GetUrlEncodesEveryValue) {
    EXPECT_EQ(indexNowGetUrl("https://api.indexnow.org/indexnow", "https://site.example/a b?x=1&y",
                             "abcd1234", ""),
              "https://api.indexnow.org/indexnow?url=https%3A%2F%2Fsite.example%2Fa+b%3Fx%3D1%26y"
              "&key=abcd1234");
    EXPECT_EQ(indexNowGetUrl("http://e.example/in?v=1", "http://s.example/", "abcd1234",
                             "http://s.example/k.txt"),
              "http://e.example/in?v=1&url=http%3A%2F%2Fs.example%2F&key=abcd1234"
              "&keyLocation=http%3A%2F%2Fs.example%2Fk.txt");
}

TEST(IndexNowRequest, BatchesHoldOneHostAndAtMostTheLimit) {
    std::vector<std::string> urls;
    for (int i = 0; i < 10001; ++i)
        urls.push_back("https://www.site.example/p" + std::to_string(i));
    urls.insert(urls.begin() + 5, "https://other.example/x");
    urls.push_back("not a url");
    const auto batches = makeIndexNowBatches(urls);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].host, "www.site.example");
    EXPECT_EQ(batches[0].urls.size(), 10000u);
    EXPECT_EQ(batches[1].host, "www.site.example");
    EXPECT_EQ(batches[1].urls, std::vector<std::string>{"https://www.site.example/p10000"});
    EXPECT_EQ(batches[2].urls, std::vector<std::string>{"https://other.example/x"});
}

TEST(IndexNowAnswers, StatusesMeanWhatTheProtocolSays) {
    EXPECT_TRUE(classifyIndexNowStatus(200).posted);
    EXPECT_EQ(classifyIndexNowStatus(200).note, "");
    EXPECT_EQ(classifyIndexNowStatus(202).note, "key validation pending");
    const struct {
        std::string failure;
        std::string starts;
    } cases[] = {
        {"151: 400 Bad Request", "IndexNow 400: bad request - "},
        {"151: 403 Forbidden", "IndexNow 403: key not valid - "},
        {"151: 422 Unprocessable Entity",
         "IndexNow 422: URLs don't belong to the host or the key does not match - "},
        {"151: 429 Too Many Requests", "IndexNow 429: too many requests - "},
        {"151: 302 Found",
         "IndexNow 302: the endpoint did not accept the request (151: 302 Found)"},
        {"7: Failed to connect to 127.0.0.1 port 9", "7: Failed to connect to 127.0.0.1 port 9"},
    };
    for (const auto& c : cases) {
        const auto answer = classifyIndexNowFailure(c.failure);
        EXPECT_FALSE(answer.posted);
        EXPECT_EQ(answer.failureText.rfind(c.starts, 0), 0u) << answer.failureText;
    }
    EXPECT_EQ(statusOfFailure("151: 429 Too Many Requests"), 429);
    EXPECT_EQ(statusOfFailure("301: Interrupted"), 0);
}

TEST(IndexNowAnswers, RetryAfterIsSecondsOnly) {
    EXPECT_EQ(retryAfterSeconds("5"), 5);
    EXPECT_EQ(retryAfterSeconds(" 120 "), 120);
    EXPECT_FALSE(retryAfterSeconds("Wed, 21 Oct 2026 07:28:00 GMT"));
    EXPECT_FALSE(retryAfterSeconds(""));
    EXPECT_FALSE(retryAfterSeconds("-1"));
}

TEST(Lastmod, W3cDateTimes) {
    EXPECT_EQ(parseW3cDateTime("2026-12-17"), 1797465600);
    EXPECT_EQ(parseW3cDateTime("2026-12"), 1796083200);
    EXPECT_EQ(parseW3cDateTime("2026"), 1767225600);
    EXPECT_EQ(parseW3cDateTime("2026-12-17T10:20Z"), 1797465600 + 10 * 3600 + 20 * 60);
    EXPECT_EQ(parseW3cDateTime("2026-12-17T10:20:30.45+01:00"),
              1797465600 + 9 * 3600 + 20 * 60 + 30);
    EXPECT_EQ(parseW3cDateTime("2026-12-17T10:20:30-02:30"), 1797465600 + 12 * 3600 + 50 * 60 + 30);
    for (const char* bad : {"", "yesterday", "2026-13-01", "2026-12-17T10:20", "2026-12-17 10:20Z",
                            "2026-12-17T25:00Z", "2026-12-17Z"})
        EXPECT_FALSE(parseW3cDateTime(bad)) << bad;
}

TEST(PostMemoryStore, KeepsPostsPerEndpointAcrossReadsAndDropsBrokenLines) {
    test::TempDir app;
    const AppDir dir(app.path());
    {
        PostMemory memory(dir);
        EXPECT_EQ(memory.size(), 0u);
        const std::vector<std::string> urls{"https://s.example/a", "https://s.example/b"};
        memory.record("https://e1.example/indexnow", urls, 1000);
        memory.record("https://e2.example/indexnow", {urls.begin(), 1}, 2000);
        memory.record("https://e1.example/indexnow", {urls.begin(), 1}, 3000);
        memory.save();
    }
    const std::string path = dir.path(kIndexNowMemoryFile);
    test::writeBytes(path, test::readBytes(path) + "garbage\r\nx\tonly-two\r\n");
    const PostMemory memory(dir);
    EXPECT_EQ(memory.size(), 3u);
    EXPECT_EQ(memory.lastPosted("https://e1.example/indexnow", "https://s.example/a"), 3000);
    EXPECT_EQ(memory.lastPosted("https://e1.example/indexnow", "https://s.example/b"), 1000);
    EXPECT_EQ(memory.lastPosted("https://e2.example/indexnow", "https://s.example/a"), 2000);
    EXPECT_FALSE(memory.lastPosted("https://e2.example/indexnow", "https://s.example/b"));
}

TEST(ResendPeriod, HoursFromTheSetting) {
    EXPECT_EQ(resendPeriodSeconds("24"), 86400);
    EXPECT_EQ(resendPeriodSeconds("0"), 0);
    EXPECT_EQ(resendPeriodSeconds(""), 86400);
    EXPECT_EQ(resendPeriodSeconds("-3"), 86400);
    EXPECT_EQ(resendPeriodSeconds("two"), 86400);
}

// Which sitemap URLs go to an endpoint, by lastmod and by the time of their last post.
class Selection : public ::testing::Test {
protected:
    static constexpr std::int64_t kNow = 1'800'000'000;
    static constexpr std::int64_t kDay = 86400;
    const std::string endpoint = "https://e.example/indexnow";

    void SetUp() override {
        memory.record(endpoint, std::vector<std::string>{"https://s.example/old"}, kNow - 3 * kDay);
        memory.record(endpoint, std::vector<std::string>{"https://s.example/recent"}, kNow - 3600);
        inputs.sitemap = std::vector<SitemapUrl>{
            {"https://s.example/new", std::nullopt},
            {"https://s.example/old", kNow - 5 * kDay},     // unchanged since its post
            {"https://s.example/old-changed", kNow - kDay}, // never posted
            {"https://s.example/recent", kNow - 60},        // changed, but posted an hour ago
            {"https://other.example/x", std::nullopt},      // another host
        };
        memory.record(endpoint, std::vector<std::string>{"https://s.example/old-changed"},
                      kNow - 2 * kDay);
    }

    IndexNowSelection select() {
        return selectIndexNowUrls(inputs, "https://s.example/", endpoint, memory, kNow, kDay);
    }

    test::TempDir app;
    PostMemory memory{AppDir(app.path())};
    IndexNowInputs inputs;
};

TEST_F(Selection, NewerLastmodAndPeriodDecide) {
    const auto s = select();
    EXPECT_EQ(s.urls,
              (std::vector<std::string>{"https://s.example/new", "https://s.example/old-changed"}));
    EXPECT_EQ(s.unchanged, 1u);
    EXPECT_EQ(s.recent, 1u);
    EXPECT_EQ(s.otherHost, 1u);
    EXPECT_EQ(postedNote(s, 2, true, kDay),
              "2 URLs posted, key validation pending; 1 left out, posted within the last 24 "
              "hours; 1 left out, unchanged since their last post; 1 left out, of another host");
}

TEST_F(Selection, AllIgnoresLastmodAndForceIgnoresThePeriod) {
    inputs.all = true;
    EXPECT_EQ(select().urls,
              (std::vector<std::string>{"https://s.example/new", "https://s.example/old",
                                        "https://s.example/old-changed"}));
    inputs.force = true;
    EXPECT_EQ(select().urls.size(), 4u);
}

TEST_F(Selection, WithoutASitemapTheSitesOwnUrl) {
    inputs.sitemap.reset();
    auto s = selectIndexNowUrls(inputs, "https://s.example/recent", endpoint, memory, kNow, kDay);
    EXPECT_TRUE(s.urls.empty());
    EXPECT_EQ(nothingToSendReason(s, kDay),
              "Nothing sent: 1 URL posted within the last 24 hours (submit with --force to send "
              "again)");
    s = selectIndexNowUrls(inputs, "https://s.example/recent", endpoint, memory, kNow, 3000);
    EXPECT_EQ(s.urls, std::vector<std::string>{"https://s.example/recent"});
}

} // namespace
} // namespace veltrop

// The IndexNow protocol pieces: keys, requests, answers, the memory of posts and lastmod.
#include "core/base/app_dir.h"
#include "core/base/files.h"
#include "core/indexnow/indexnow.h"
#include "core/indexnow/indexnow_run.h"
#include "core/indexnow/post_memory.h"
#include "core/submit/indexnow_request.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <set>

namespace veltrop {
namespace {

// Keys of 8 to 128 characters made of letters, digits and hyphens are accepted. Seven or 129
// characters, a blank, an underscore, a trailing newline, a non-ASCII letter and the empty string
// are refused.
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
        // The two checks must agree: indexNowKeyProblem returns a problem exactly when
        // isValidIndexNowKey says no.
        EXPECT_EQ(isValidIndexNowKey(c.key), c.valid) << c.key;
        EXPECT_EQ(indexNowKeyProblem(c.key).has_value(), !c.valid) << c.key;
    }
}

// Fifty generated keys must each pass the validity check, and a set of size 50 shows that no two
// of them are equal.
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
    // The key file sits at the root of the site's host and is named after the key plus ".txt"; the
    // page's path is dropped and the port is kept. A given location is returned unchanged. A site
    // URL without a scheme, or with a scheme other than http or https, gives no URL at all.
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
    // The scheme and host come back in lower case. The authority keeps its original case and its
    // port but loses the user information. An IPv6 host keeps its brackets. An empty host, or a
    // URL with no "//", cannot be split.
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

TEST(IndexNowRequest, JsonStringEscapesWhereverTheByteStands) {
    const struct {
        char byte;
        std::string written;
    } cases[] = {
        {'"', "\\\""}, {'\\', "\\\\"},      {'\n', "\\n"},       {'\r', "\\r"},
        {'\t', "\\t"}, {'\x01', "\\u0001"}, {'\x1f', "\\u001f"}, {'\0', "\\u0000"},
        {' ', " "},    {'\x7f', "\x7f"},    {'\xc3', "\xc3"},    {'!', "!"},
    };
    // Before, inside and after the first and second group of eight bytes, at the end.
    for (const auto& c : cases)
        for (std::size_t before = 0; before <= 17; ++before)
            for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{9}}) {
                // The byte is placed at each offset from 0 to 17 with 0, 1 or 9 bytes after it, so
                // it lands at every position around and across two groups of eight.
                const std::string text =
                    std::string(before, 'a') + c.byte + std::string(after, 'b');
                EXPECT_EQ(jsonString(text), '"' + std::string(before, 'a') + c.written +
                                                std::string(after, 'b') + '"')
                    << int(static_cast<unsigned char>(c.byte)) << " after " << before;
            }
    // An empty text still gets its two quotes.
    EXPECT_EQ(jsonString(""), "\"\"");
    EXPECT_EQ(jsonString("a\"b\"\n"), "\"a\\\"b\\\"\\n\"");
}

TEST(IndexNowRequest, GetUrlEncodesEveryValue) {
    // Values are form-encoded: a blank becomes "+", and ':', '/', '?', '=' and '&' are
    // percent-encoded, so the page URL cannot break the query. keyLocation is appended only when
    // one is given. An endpoint that already has a query is extended with '&' instead of '?'.
    EXPECT_EQ(indexNowGetUrl("https://api.indexnow.org/indexnow", "https://site.example/a b?x=1&y",
                             "abcd1234", ""),
              "https://api.indexnow.org/indexnow?url=https%3A%2F%2Fsite.example%2Fa+b%3Fx%3D1%26y"
              "&key=abcd1234");
    EXPECT_EQ(indexNowGetUrl("http://e.example/in?v=1", "http://s.example/", "abcd1234",
                             "http://s.example/k.txt"),
              "http://e.example/in?v=1&url=http%3A%2F%2Fs.example%2F&key=abcd1234"
              "&keyLocation=http%3A%2F%2Fs.example%2Fk.txt");
}

// The 10001 URLs of one host, with one URL of another host inserted at index 5 and an unparsable
// one at the end, must give 3 batches. The first holds p0 to p9999 (10000 URLs), the second holds
// p10000 alone, and the third holds the other host's URL. The unparsable URL is in none of them.
TEST(IndexNowRequest, BatchesHoldOneHostAndAtMostTheLimit) {
    std::vector<std::string> urls;
    // 10002 is the 10001 generated URLs plus the inserted one; "not a url" makes the vector grow
    // once more.
    urls.reserve(10002);
    for (int i = 0; i < 10001; ++i)
        urls.push_back("https://www.site.example/p" + std::to_string(i));
    urls.insert(urls.begin() + 5, "https://other.example/x");
    urls.push_back("not a url");
    const std::vector<std::string_view> views(urls.begin(), urls.end());
    const auto batches = makeIndexNowBatches(views);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].host, "www.site.example");
    EXPECT_EQ(batches[0].urls.size(), 10000u);
    EXPECT_EQ(batches[1].host, "www.site.example");
    EXPECT_EQ(batches[1].urls, std::vector<std::string_view>{"https://www.site.example/p10000"});
    EXPECT_EQ(batches[2].urls, std::vector<std::string_view>{"https://other.example/x"});
}

// With a limit of 2 per batch, hosts are compared without case, and port, user information and the
// http/https scheme make no difference. The ftp URL is dropped. The batches follow the order in
// which each host first appears (b, a, c), and each host's batches stand together. URLs keep the
// spelling they were written with, while the batch host is in lower case.
TEST(IndexNowRequest, BatchesGroupHostsWrittenInAnyCaseInTheOrderTheyFirstAppear) {
    const std::vector<std::string_view> urls{
        "https://b.example/1",     "https://A.example/1", "https://B.EXAMPLE/2",
        "http://a.example:8080/2", "https://b.example/3", "https://user@b.Example/4",
        "https://c.example/1",     "ftp://b.example/5",   "https://a.example/3"};
    const auto batches = makeIndexNowBatches(urls, 2);
    const std::vector<std::pair<std::string, std::vector<std::string_view>>> expected{
        {"b.example", {"https://b.example/1", "https://B.EXAMPLE/2"}},
        {"b.example", {"https://b.example/3", "https://user@b.Example/4"}},
        {"a.example", {"https://A.example/1", "http://a.example:8080/2"}},
        {"a.example", {"https://a.example/3"}},
        {"c.example", {"https://c.example/1"}},
    };
    ASSERT_EQ(batches.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(batches[i].host, expected[i].first) << i;
        EXPECT_EQ(batches[i].urls, expected[i].second) << i;
    }
}

// 200 is posted with no note, and 202 is posted with the note "key validation pending". A failure
// text of the form "151: <status> <reason>" with a known status gets the protocol's meaning in
// front. An unknown status such as 302 gets a generic sentence with the original text in
// parentheses. A failure of any other form passes through unchanged.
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
    // The status is read only from a "151: " failure; any other code gives 0.
    EXPECT_EQ(statusOfFailure("151: 429 Too Many Requests"), 429);
    EXPECT_EQ(statusOfFailure("301: Interrupted"), 0);
}

// For a 422, a given key location is named along with its folder, here "/keys/". Without a
// location, the word "location" must not appear at all.
TEST(IndexNowAnswers, A422NamesTheKeyLocationAndItsFolder) {
    const std::string location = "https://s.example/keys/k1234567.txt";
    const std::string text =
        classifyIndexNowFailure("151: 422 Unprocessable Entity", location).failureText;
    EXPECT_NE(text.find("key location " + location), std::string::npos) << text;
    EXPECT_NE(text.find("folder /keys/"), std::string::npos) << text;
    // Without a key location there is none to name.
    EXPECT_EQ(classifyIndexNowFailure("151: 422 Unprocessable Entity").failureText.find("location"),
              std::string::npos);
}

// An empty location is accepted. Otherwise the location must be an absolute http or https URL
// whose host equals the site's host without regard to case; the scheme and the port may differ. A
// host that only starts with the site's host, a backslash, a port that does not parse and an empty
// site URL are each refused with their own wording.
TEST(KeyLocation, MustBeAFullUrlOnTheSitesHost) {
    const struct {
        std::string_view siteUrl;
        std::string_view location;
        std::string_view says; // empty: accepted
    } cases[] = {
        {"https://s.example/", "", ""},
        {"https://s.example/", "https://s.example/k.txt", ""},
        {"https://s.example/shop/", "http://S.Example/keys/k.txt", ""}, // http, host's case
        {"https://s.example:8443/", "https://s.example/k.txt", ""},     // the port is not the host
        {"https://s.example/", "http://other.example/k.txt", "not on the site's host s.example"},
        {"https://s.example/", "https://s.example.other.example/k.txt", "not on the site's host"},
        {"https://s.example/", "/k.txt", "not an absolute http or https URL"},
        {"https://s.example/", "k.txt", "not an absolute http or https URL"},
        {"https://s.example/", "ftp://s.example/k.txt", "not an absolute http or https URL"},
        {"https://s.example/", "https:///k.txt", "not an absolute http or https URL"},
        {"https://s.example/", "https://other.example\\@s.example/k.txt", "with a backslash"},
        {"https://s.example/", "https://s.example:70000/k.txt", "not a valid URL (Port number"},
        {"", "https://s.example/k.txt", "the site's URL '' is not an http or https address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.siteUrl) + " " + std::string(c.location));
        const auto problem = keyLocationProblem(c.siteUrl, c.location);
        if (c.says.empty()) {
            EXPECT_EQ(problem, std::nullopt);
        } else {
            ASSERT_TRUE(problem.has_value());
            EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
            // Every refusal quotes the location in single quotes, so the user can see which value
            // was wrong.
            EXPECT_NE(problem->find("'" + std::string(c.location) + "'"), std::string::npos);
        }
    }
}

// The folder is the location's path up to its last '/', and a query does not change it, so
// "k.txt?v=1/2" still gives "/keys/". A URL is covered only if its path starts with that folder.
// "/keys" without the slash, "/keysmith" and a folder written in the query are not covered. Dot
// segments, encoded in either case, and backslashes count as outside, while "a..b" and ".well" are
// ordinary names.
TEST(KeyLocation, CoversItsFolderAndBelow) {
    const struct {
        std::string_view location;
        std::string_view url;
        bool covered;
    } cases[] = {
        {"https://s.example/k.txt", "https://s.example/any/page", true},
        {"https://s.example/k.txt", "https://s.example", true},
        {"https://s.example/keys/k.txt", "https://s.example/keys/a.html", true},
        {"https://s.example/keys/k.txt", "https://s.example/keys/deep/a.html", true},
        {"https://s.example/keys/k.txt?v=1/2", "https://s.example/keys/a", true},
        {"https://s.example/keys/k.txt", "https://s.example/a.html", false},
        {"https://s.example/keys/k.txt", "https://s.example/keysmith/a", false},
        {"https://s.example/keys/k.txt", "https://s.example/keys", false},
        {"https://s.example/keys/k.txt", "https://s.example/?q=/keys/", false},
        // Browsers resolve these to paths outside the folder.
        {"https://s.example/keys/k.txt", "https://s.example/keys/../shop/a", false},
        {"https://s.example/keys/k.txt", "https://s.example/keys/%2E%2e/shop/a", false},
        {"https://s.example/keys/k.txt", "https://s.example/keys/.%2E/shop/a", false},
        {"https://s.example/keys/k.txt", "https://s.example/keys/..", false},
        {"https://s.example/keys/k.txt", "https://s.example/keys/./a", false},
        {"https://s.example/keys/k.txt", "https://s.example/keys/..\\shop\\a", false},
        {"https://s.example/keys/k.txt", "https://s.example/keys/a..b/c.html?x=/../", true},
        {"https://s.example/keys/k.txt", "https://s.example/keys/.well/a", true},
        // Not a URL of the host's form: in no folder.
        {"https://s.example/keys/k.txt", "https://s.example\\keys/a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.location) + " " + std::string(c.url));
        EXPECT_EQ(inKeyLocationFolder(c.url, keyLocationFolder(c.location)), c.covered);
    }
}

// The value is either decimal seconds, with blanks around them allowed, or a date in one of HTTP's
// three date forms. The wait is the date minus now and is never below 0. The leap second 23:59:60
// counts as the next midnight, so one second before it gives 1. Two-digit years are read as 2026
// and 1994. A zone other than GMT, a one-digit hour, day 32, unknown names, 24:00, trailing text
// and a short weekday in the dashed form give no wait.
TEST(IndexNowAnswers, RetryAfterIsSecondsOrADate) {
    // 2026-10-21 07:28:00 UTC
    constexpr std::int64_t kDate = 1792567680;
    const struct {
        std::string_view value;
        std::int64_t now;
        std::optional<std::int64_t> wait;
    } cases[] = {
        {"5", kDate, 5},
        {" 120 ", kDate, 120},
        {"Wed, 21 Oct 2026 07:28:00 GMT", kDate - 3, 3},
        {"Wed, 21 Oct 2026 07:28:00 GMT", kDate, 0},
        {"Wed, 21 Oct 2026 07:28:00 GMT", kDate + 3600, 0}, // past: at once
        {"Sat, 29 Feb 2028 23:59:60 GMT", 1835481600 - 1, 1},
        {"Wednesday, 21-Oct-26 07:28:00 GMT", kDate - 7, 7},
        {"Wed Oct 21 07:28:00 2026", kDate - 2, 2},
        {"Thu Jan  1 00:00:10 1970", 0, 10},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777 - 1, 1},
        {"", kDate, std::nullopt},
        {"-1", kDate, std::nullopt},
        {"soon", kDate, std::nullopt},
        {"Wed, 21 Oct 2026 07:28:00 UTC", kDate, std::nullopt},
        {"Wed, 21 Oct 2026 7:28:00 GMT", kDate, std::nullopt},
        {"Wed, 32 Oct 2026 07:28:00 GMT", kDate, std::nullopt},
        {"Wed, 21 Okt 2026 07:28:00 GMT", kDate, std::nullopt},
        {"Wed, 21 Oct 2026 24:00:00 GMT", kDate, std::nullopt},
        {"Xyz, 21 Oct 2026 07:28:00 GMT", kDate, std::nullopt},
        {"Wed, 21 Oct 2026 07:28:00 GMT trailing", kDate, std::nullopt},
        {"Wed Oct 21 07:28:00 26", kDate, std::nullopt},
        {"Wed, 21-Oct-26 07:28:00 GMT", kDate, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(retryAfterWait(c.value, c.now), c.wait);
    }
}

TEST(Lastmod, W3cDateTimes) {
    // A date alone means midnight UTC. A year alone means January 1, and a year with a month means
    // the first of that month.
    EXPECT_EQ(parseW3cDateTime("2026-12-17"), 1797465600);
    EXPECT_EQ(parseW3cDateTime("2026-12"), 1796083200);
    EXPECT_EQ(parseW3cDateTime("2026"), 1767225600);
    EXPECT_EQ(parseW3cDateTime("2026-12-17T10:20Z"), 1797465600 + 10 * 3600 + 20 * 60);
    // The offset is taken back out: 10:20:30 at +01:00 is 09:20:30 UTC, and at -02:30 it is
    // 12:50:30. Fractions of a second are dropped.
    EXPECT_EQ(parseW3cDateTime("2026-12-17T10:20:30.45+01:00"),
              1797465600 + 9 * 3600 + 20 * 60 + 30);
    EXPECT_EQ(parseW3cDateTime("2026-12-17T10:20:30-02:30"), 1797465600 + 12 * 3600 + 50 * 60 + 30);
    // A time must carry a zone, and a zone needs a time. Each part must have its full number of
    // digits. Month and day 0, hour 25, minute 60, offsets without a colon or without minutes,
    // trailing text and a signed year are all refused.
    for (const char* bad :
         {"", "yesterday", "2026-13-01", "2026-12-17T10:20", "2026-12-17 10:20Z",
          "2026-12-17T25:00Z", "2026-12-17Z", "2026-1", "2026-12-1", "2026-00-10", "2026-12-00",
          "2026-12-17T10:20:3Z", "2026-12-17T10:20:30.Z", "2026-12-17T10:20+01",
          "2026-12-17T10:20+0100", "2026-12-17T10:20Zx", "+026-12-17", "2026-12-17T10:60Z"})
        EXPECT_FALSE(parseW3cDateTime(bad)) << bad;
}

// The parser must give what the C library's timegm gives for the same fields. That includes days
// that run past the end of their month, such as February 31 becoming March 3, a second of 60, and
// the years 0 and 9999.
TEST(Lastmod, AgreesWithTheCLibraryOnEveryCalendarCase) {
    const struct {
        const char* text;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {"1970-01-01T00:00Z", 1970, 1, 1, 0, 0, 0},
        {"1969-12-31T23:59:59Z", 1969, 12, 31, 23, 59, 59},
        {"1900-03-01", 1900, 3, 1, 0, 0, 0},
        {"1900-02-29", 1900, 2, 29, 0, 0, 0}, // no leap year: the first of March
        {"2000-02-29", 2000, 2, 29, 0, 0, 0},
        {"2024-02-29T12:00Z", 2024, 2, 29, 12, 0, 0},
        {"2026-02-31", 2026, 2, 31, 0, 0, 0}, // runs on into March
        {"2026-04-31", 2026, 4, 31, 0, 0, 0},
        {"2026-12-31T23:59:60Z", 2026, 12, 31, 23, 59, 60},
        {"0001-01-01", 1, 1, 1, 0, 0, 0},
        {"0000-03-01", 0, 3, 1, 0, 0, 0},
        {"1600-02-29", 1600, 2, 29, 0, 0, 0},
        {"9999-12-31T23:59:59Z", 9999, 12, 31, 23, 59, 59},
    };
    for (const auto& c : cases) {
        std::tm tm{};
        tm.tm_year = c.year - 1900;
        tm.tm_mon = c.month - 1;
        tm.tm_mday = c.day;
        tm.tm_hour = c.hour;
        tm.tm_min = c.minute;
        tm.tm_sec = c.second;
        EXPECT_EQ(parseW3cDateTime(c.text), static_cast<std::int64_t>(timegm(&tm))) << c.text;
    }
    // Every first of the month over four centuries (the leap-year rules repeat every 400).
    for (int year = 1800; year < 2200; ++year)
        for (int month = 1; month <= 12; ++month) {
            // Sixteen bytes hold the ten characters of "YYYY-MM-DD" and the terminating zero.
            char text[16];
            std::snprintf(text, sizeof text, "%04d-%02d-01", year, month);
            std::tm tm{};
            tm.tm_year = year - 1900;
            tm.tm_mon = month - 1;
            tm.tm_mday = 1;
            ASSERT_EQ(parseW3cDateTime(text), static_cast<std::int64_t>(timegm(&tm))) << text;
        }
}

// The setting is in hours: "24" gives 86400 seconds. "0" stays 0, while an empty, negative or
// non-numeric value falls back to 24 hours.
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
    // A fixed now lets every lastmod and post time below be written as an offset from it.
    static constexpr std::int64_t kNow = 1'800'000'000;
    static constexpr std::int64_t kDay = 86400;
    const std::string endpoint = "https://e.example/indexnow";

    // The memory records "old" three days ago, "recent" an hour ago and "old-changed" two days ago
    // for this endpoint; it is kept apart from the sitemap, so the order of these steps makes no
    // difference.
    void SetUp() override {
        record("https://s.example/old", kNow - 3 * kDay);
        record("https://s.example/recent", kNow - 3600);
        inputs.sitemap = std::vector<SitemapUrl>{
            {"https://s.example/new", std::nullopt},
            {"https://s.example/old", kNow - 5 * kDay},     // unchanged since its post
            {"https://s.example/old-changed", kNow - kDay}, // never posted
            {"https://s.example/recent", kNow - 60},        // changed, but posted an hour ago
            {"https://other.example/x", std::nullopt},      // another host
        };
        record("https://s.example/old-changed", kNow - 2 * kDay);
    }

    void record(std::string_view url, std::int64_t when) {
        // A one-element span records a single URL at the given time.
        memory.record(endpoint, std::span<const std::string_view>(&url, 1), when);
    }

    IndexNowSelection select() {
        // Every test selects for the site's root with a resend period of one day, unless it calls
        // selectIndexNowUrls itself.
        return selectIndexNowUrls(inputs, "https://s.example/", endpoint, memory, kNow, kDay);
    }

    // app is declared before memory, so the directory exists before memory is built from its path;
    // putting them the other way round would hand memory a directory that does not exist yet.
    test::TempDir app;
    PostMemory memory{AppDir(app.path())};
    IndexNowInputs inputs;
};

// With the key in /blog/, the URLs under /shop/ and the site root fall outside its folder, and
// both are counted in outsideKeyFolder. When there is no sitemap, the site's own URL is the only
// candidate, and it too is outside.
TEST_F(Selection, AKeyInASubFolderLeavesOutTheUrlsOutsideIt) {
    inputs.sitemap = std::vector<SitemapUrl>{
        {"https://s.example/blog/a", std::nullopt},
        {"https://s.example/shop/b", std::nullopt},
        {"https://s.example/blog/deep/c", std::nullopt},
        {"https://s.example/", std::nullopt},
    };
    const auto s = selectIndexNowUrls(inputs, "https://s.example/", endpoint, memory, kNow, kDay,
                                      "https://s.example/blog/k1234567.txt");
    EXPECT_EQ(s.urls, (std::vector<std::string_view>{"https://s.example/blog/a",
                                                     "https://s.example/blog/deep/c"}));
    EXPECT_EQ(s.outsideKeyFolder, 2u);
    EXPECT_EQ(postedNote(s, 2, false, kDay),
              "2 URLs posted; 2 left out, outside the folder of the key location, which its key "
              "file does not cover");

    // The site's own URL alone, outside the folder: nothing is sent, and the reason says why.
    inputs.sitemap.reset();
    const auto alone = selectIndexNowUrls(inputs, "https://s.example/", endpoint, memory, kNow,
                                          kDay, "https://s.example/blog/k1234567.txt");
    EXPECT_TRUE(alone.urls.empty());
    EXPECT_EQ(nothingToSendReason(alone, kDay),
              "Nothing sent: 1 URL outside the folder of the key location, which its key file "
              "does not cover");
}

// Worked through: "new" has no lastmod and no post, so it is sent. "old" was changed 5 days ago
// and posted 3 days ago, so it is unchanged. "old-changed" was changed 1 day ago, after its post 2
// days ago, which is outside the period, so it is sent. "recent" is held by its post an hour ago.
// The other host is counted separately.
TEST_F(Selection, NewerLastmodAndPeriodDecide) {
    const auto s = select();
    EXPECT_EQ(s.urls, (std::vector<std::string_view>{"https://s.example/new",
                                                     "https://s.example/old-changed"}));
    EXPECT_EQ(s.unchanged, 1u);
    EXPECT_EQ(s.recent, 1u);
    EXPECT_EQ(s.otherHost, 1u);
    EXPECT_EQ(postedNote(s, 2, true, kDay),
              "2 URLs posted, key validation pending; 1 left out, posted within the last 24 "
              "hours; 1 left out, unchanged since its last post; 1 left out, of another host");
}

// all brings back the unchanged "old", but "recent" is still held by the period, which gives 3
// URLs. force lifts the period and adds "recent", which gives 4. The other host is never included.
TEST_F(Selection, AllIgnoresLastmodAndForceIgnoresThePeriod) {
    inputs.all = true;
    EXPECT_EQ(select().urls,
              (std::vector<std::string_view>{"https://s.example/new", "https://s.example/old",
                                             "https://s.example/old-changed"}));
    inputs.force = true;
    EXPECT_EQ(select().urls.size(), 4u);
}

// Without a sitemap, the site URL itself is judged. Posted 3600 seconds ago, it is held by a
// period of one day but sent with a period of 3000 seconds.
TEST_F(Selection, WithoutASitemapTheSitesOwnUrl) {
    inputs.sitemap.reset();
    auto s = selectIndexNowUrls(inputs, "https://s.example/recent", endpoint, memory, kNow, kDay);
    EXPECT_TRUE(s.urls.empty());
    EXPECT_EQ(nothingToSendReason(s, kDay),
              "Nothing sent: 1 URL posted within the last 24 hours (submit with --force to send "
              "again)");
    s = selectIndexNowUrls(inputs, "https://s.example/recent", endpoint, memory, kNow, 3000);
    EXPECT_EQ(s.urls, std::vector<std::string_view>{"https://s.example/recent"});
}

// all and force are both set so that only the URL's form and host decide. User information and
// ports are ignored, the host after '@' counts, and an encoded "%2f" stays inside the user part.
// Percent signs, odd characters or blanks in the host, a bad port, and invalid or overlong UTF-8
// are all faulty. An underscore host and a non-ASCII host are simply other hosts.
TEST_F(Selection, TheHostDecidesWhateverElseTheUrlWrites) {
    // Faulty: left out and listed with why (a backslash where browsers end the host, a port
    // the parser refuses, bytes that are not UTF-8, a blank).
    enum Kind { SameHost, OtherHost, NotFull, Faulty };
    const struct {
        std::string_view siteUrl;
        std::string_view url;
        Kind kind;
    } cases[] = {
        {"https://s.example/", "https://s.example/a", SameHost},
        {"https://s.example/", "https://s.example", SameHost},
        {"https://s.example/", "https://s.example?q", SameHost},
        {"https://s.example/", "https://S.Example/b", SameHost},
        {"https://s.example/", "http://s.example/c", SameHost},
        {"https://s.example/", "https://s.example:8443/d", SameHost},
        {"https://s.example/", "https://user@s.example/e", SameHost},
        {"https://s.example/", "https://s.example.other/f", OtherHost},
        {"https://s.example/", "https://s.examples/g", OtherHost},
        {"https://s.example/", "https://s.example@other.example/h", OtherHost},
        {"https://s.example/", "https://s.example:1@other.example/i", OtherHost},
        {"https://s.example/", "not-a-url", NotFull},
        {"https://s.example/", "/a.html", NotFull},
        {"https://s.example/", "a.html", NotFull},
        {"https://s.example/", "//s.example/a", NotFull},
        {"https://s.example/", "ftp://s.example/a", NotFull},
        {"https://s.example/", "https:///a", NotFull},
        {"https://s.example:8443/x", "https://s.example:8443/y", SameHost},
        {"https://s.example:8443/x", "https://s.example/z", SameHost},
        // Two "@": browsers take the host after the last, the parser refuses it.
        {"https://u@s.example", "https://u@s.example@other.example/", Faulty},
        {"https://u@s.example", "https://s.example/", SameHost},
        {"https://S.EXAMPLE/", "https://s.example/", SameHost},
        // Read as a browser reads them.
        {"https://s.example/", "http://evil.example\\@s.example/", Faulty},
        {"https://s.example/", "https://s.example\\@evil.example/", Faulty},
        {"https://s.example/", "https://s.example\\path", Faulty},
        {"https://s.example/", "https://s.example/a\\@evil.example/", SameHost},
        {"https://s.example/", "https://evil.example%2f@s.example/", SameHost},
        {"https://s.example/", "https://s.example%2f@evil.example/", OtherHost},
        {"https://s.example/", "https://s.example:99999/", Faulty},
        {"https://s.example/", "https://s.example:8x/", Faulty},
        {"https://s.example/", "https://s.ex%ample/", Faulty},
        {"https://s.example/", "https://s.ex%61mple/", Faulty},
        {"https://s.example/", "https://s.ex|ample/", Faulty},
        {"https://s.example/", "https://s_1.example/", OtherHost},
        {"https://s.example/", "https://s.exa mple/", Faulty},
        {"https://s.example/", "https://s.example/\xff", Faulty},
        {"https://s.example/", "https://s.example/\xc3", Faulty},
        {"https://s.example/", "https://s.example/\xed\xa0\x80", Faulty}, // a surrogate
        {"https://s.example/", "https://s.example/\xc0\xaf", Faulty},     // overlong "/"
        {"https://s.example/", "https://s.example/caf\xc3\xa9", SameHost},
        {"https://s.example/", "https://s.example/\xf0\x9f\x98\x80", SameHost},
        {"https://s.example/",
         "https://b\xc3\xbc"
         "cher.example/",
         OtherHost},
    };
    inputs.all = true;
    inputs.force = true;
    for (const auto& c : cases) {
        inputs.sitemap = std::vector<SitemapUrl>{{std::string(c.url), std::nullopt}};
        const auto s = selectIndexNowUrls(inputs, c.siteUrl, endpoint, memory, kNow, kDay);
        EXPECT_EQ(s.urls.size(), c.kind == SameHost ? 1u : 0u) << c.siteUrl << " " << c.url;
        EXPECT_EQ(s.otherHost, c.kind == OtherHost ? 1u : 0u) << c.siteUrl << " " << c.url;
        EXPECT_EQ(s.notFull, c.kind == NotFull ? 1u : 0u) << c.siteUrl << " " << c.url;
        // A URL not of the host's form is listed with why; one of another host is not.
        EXPECT_EQ(s.faulty.size(), c.kind == Faulty || c.kind == NotFull ? 1u : 0u)
            << c.siteUrl << " " << c.url;
    }
}

// The post was three days ago, which is outside the one-day period, so only the lastmod decides. A
// lastmod equal to the post time, or earlier, counts as unchanged, and only a lastmod one second
// later is sent.
TEST_F(Selection, ALastmodEqualToTheLastPostIsUnchanged) {
    const std::int64_t posted = kNow - 3 * kDay; // when "old" was last posted
    const struct {
        std::int64_t lastmod;
        bool sent;
    } cases[] = {{posted - 1, false}, {posted, false}, {posted + 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastmod - posted);
        inputs.sitemap = std::vector<SitemapUrl>{{"https://s.example/old", c.lastmod}};
        const auto s = select();
        EXPECT_EQ(s.urls.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(s.unchanged, c.sent ? 0u : 1u);
    }
}

// The third field of each entry marks a lastmod that could not be read; the note counts only the
// marked URLs that are actually sent. It counts none when all is set, and none when the period
// holds a URL back.
TEST_F(Selection, AnUnreadableLastmodIsTakenAsChangedAndSaidSo) {
    // "old" was posted three days ago: an unreadable lastmod sends it again, as a newer one
    // would, and the note counts it; a readable older one leaves it out.
    const struct {
        std::vector<SitemapUrl> sitemap;
        bool all;
        std::string note;
    } cases[] = {
        {{{"https://s.example/old", std::nullopt, true},
          {"https://s.example/new", std::nullopt, true}},
         false,
         "2 URLs posted; 2 with a lastmod that could not be read, taken as changed"},
        {{{"https://s.example/old", std::nullopt, true},
          {"https://s.example/new", kNow - 5 * kDay, false}},
         false,
         "2 URLs posted; 1 with a lastmod that could not be read, taken as changed"},
        {{{"https://s.example/old", kNow - 5 * kDay, false},
          {"https://s.example/new", std::nullopt, true}},
         false,
         "1 URL posted; 1 left out, unchanged since its last post; 1 with a lastmod that could "
         "not be read, taken as changed"},
        // Every URL whatever its lastmod: the lastmod decides nothing.
        {{{"https://s.example/old", std::nullopt, true}}, true, "1 URL posted"},
        // Held back by the resend period: not sent, so not counted.
        {{{"https://s.example/recent", std::nullopt, true}},
         false,
         "0 URLs posted; 1 left out, posted within the last 24 hours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        inputs.sitemap = c.sitemap;
        inputs.all = c.all;
        const auto s = select();
        EXPECT_EQ(postedNote(s, s.urls.size(), false, kDay), c.note);
    }
}

// 7200 seconds is written as "2 hours" and 3601 seconds as "1 hour". A URL with a blank and a URL
// of another host each get their own clause, with the other host first.
TEST_F(Selection, TheReasonsSayWhatWasLeftOutAndWhy) {
    const struct {
        std::vector<SitemapUrl> sitemap;
        std::int64_t period;
        std::string reason;
    } cases[] = {
        {{}, kDay, "Nothing sent: the sitemap lists no URL"},
        {{{"https://other.example/x", std::nullopt}},
         kDay,
         "Nothing sent: 1 sitemap URL of another host than the site's"},
        {{{"https://s.example/recent", std::nullopt}},
         std::int64_t{3600} * 2,
         "Nothing sent: 1 URL posted within the last 2 hours (submit with --force to send "
         "again)"},
        {{{"https://s.example/recent", std::nullopt}},
         3600 + 1,
         "Nothing sent: 1 URL posted within the last 1 hour (submit with --force to send "
         "again)"},
        {{{"https://s.example/a b", std::nullopt}, {"https://other.example/y", std::nullopt}},
         kDay,
         "Nothing sent: 1 sitemap URL of another host than the site's; 1 sitemap URL with a "
         "blank or a control character, or longer than 2048 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        inputs.sitemap = c.sitemap;
        const auto s =
            selectIndexNowUrls(inputs, "https://s.example/", endpoint, memory, kNow, c.period);
        EXPECT_TRUE(s.urls.empty());
        EXPECT_EQ(nothingToSendReason(s, c.period), c.reason);
    }
    // The note can also be built from a hand-filled selection: two URLs held back by a one-hour
    // period.
    IndexNowSelection s;
    s.recent = 2;
    EXPECT_EQ(postedNote(s, 1, false, 3600),
              "1 URL posted; 2 left out, posted within the last 1 hour");
}

// Each count says one thing in the singular and more in the plural.
TEST_F(Selection, OneOfAKindIsSaidInTheSingular) {
    const struct {
        std::vector<SitemapUrl> sitemap;
        std::string reason; // when nothing goes out
        std::string note;   // when the new URL /n goes out with them
    } cases[] = {
        {{{"https://s.example/old", kNow - 5 * kDay}},
         "Nothing sent: 1 URL unchanged since its last post (submit with --all-urls to send it "
         "anyway)",
         "1 URL posted; 1 left out, unchanged since its last post"},
        {{{"https://s.example/old", kNow - 5 * kDay},
          {"https://s.example/old-changed", kNow - 3 * kDay}},
         "Nothing sent: 2 URLs unchanged since their last post (submit with --all-urls to send "
         "them anyway)",
         "1 URL posted; 2 left out, unchanged since their last post"},
        {{{"/a.html", std::nullopt}},
         "Nothing sent: 1 sitemap URL not a full URL",
         "1 URL posted; 1 left out, not a full URL"},
        {{{"/a.html", std::nullopt}, {"b.html", std::nullopt}},
         "Nothing sent: 2 sitemap URLs not full URLs",
         "1 URL posted; 2 left out, not full URLs"},
        {{{"/a.html", std::nullopt}, {"https://other.example/x", std::nullopt}},
         "Nothing sent: 1 sitemap URL of another host than the site's; 1 sitemap URL not a full "
         "URL",
         "1 URL posted; 1 left out, of another host; 1 left out, not a full URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        inputs.sitemap = c.sitemap;
        auto s = select();
        EXPECT_TRUE(s.urls.empty());
        EXPECT_EQ(nothingToSendReason(s, kDay), c.reason);
        // Adding the never-posted "/n" makes exactly one URL go out, so the same leftovers now
        // appear in the posted note instead of in the reason.
        inputs.sitemap->push_back({"https://s.example/n", std::nullopt});
        s = select();
        EXPECT_EQ(s.urls, std::vector<std::string_view>{"https://s.example/n"});
        EXPECT_EQ(postedNote(s, s.urls.size(), false, kDay), c.note);
    }
}

TEST_F(Selection, UrlsThatCannotBePostedAsWrittenAreLeftOut) {
    const std::string path(2048 - std::string_view("https://s.example/").size(), 'p');
    const struct {
        std::string url;
        bool isPostable;
    } cases[] = {
        {"https://s.example/a\nb", false},
        {"https://s.example/a\r", false},
        {"https://s.example/a\tb", false},
        {"https://s.example/a b", false},
        {std::string("https://s.example/a\0b", 21), false},
        {"https://s.example/a\x01", false},
        {"https://s.example/a\x1f", false},
        {"https://s.example/a\x7f", false},
        {"https://s.example/" + path, true}, // 2048 characters
        {"https://s.example/" + path + "p", false},
        {"https://s.example/caf\xc3\xa9?q=%20", true},
    };
    inputs.all = true;
    inputs.force = true; // nothing the memory says leaves a URL out
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.substr(0, 40));
        // A second, sound URL rides along in every case, to show that refusing the first does not
        // disturb the rest.
        inputs.sitemap = std::vector<SitemapUrl>{{c.url, std::nullopt},
                                                 {"https://s.example/fine", std::nullopt}};
        const auto s = select();
        EXPECT_EQ(s.urls.size(), c.isPostable ? 2u : 1u);
        // The sound URL must stay last, after any postable first URL, so the order of the sitemap
        // is kept.
        EXPECT_EQ(s.urls.back(), "https://s.example/fine");
        EXPECT_EQ(s.malformed, c.isPostable ? 0u : 1u);
        EXPECT_EQ(s.otherHost, 0u);
        if (!c.isPostable) {
            EXPECT_EQ(postedNote(s, 1, false, kDay),
                      "1 URL posted; 1 left out, with a blank or a control character, or longer "
                      "than 2048 characters");
        }
    }
}

} // namespace
} // namespace veltrop

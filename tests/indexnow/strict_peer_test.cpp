// The strict IndexNow endpoint of the tests refuses what the protocol does not allow: the
// run tests trust its verdicts, so each of its checks is shown to catch a wrong request.
#include "core/submit/http_client.h"
#include "tests/support/indexnow_peer.h"

#include <gtest/gtest.h>

namespace veltrop::test {
namespace {

// Each case sends one request to the strict peer and checks two things: the verdict the peer
// records for it begins with the case's expected text, and the status the client sees equals that
// verdict's first three characters.
TEST(StrictIndexNowPeer, RefusesEachWrongFieldWithTheProtocolsStatus) {
    IndexNowPeer peer;
    peer.setStrict();
    const std::string key = "abcd1234abcd1234";
    // The root key file ends in CRLF, yet the first case expects 200 with it, so line ends after
    // the key are accepted; the blog file holds the bare key, and the other folder's file holds a
    // different value for the case "a key file holding another key".
    peer.putFile(key + ".txt", key + "\r\n");
    peer.putFile("blog/" + key + ".txt", key);
    peer.putFile("other/" + key + ".txt", "ffff0000ffff0000");
    const std::string json = "application/json; charset=utf-8";
    // Every body starts with the host, so a case gives only its other fields; these must not end
    // in a comma, because the lambda adds only the closing brace.
    const auto body = [&](const std::string& fields) {
        return R"({"host":"www.site.example",)" + fields + "}";
    };
    const std::string keyField = R"("key":")" + key + R"(",)";
    // The second URL differs in the host's letter case and carries a port, and the first case
    // still expects 200, so the peer matches hosts regardless of case and port.
    const std::string twoUrls =
        R"("urlList":["https://www.site.example/a","https://WWW.site.example:8443/b"])";
    const struct {
        std::string what;
        std::string method;
        // Appended to the endpoint URL as is: empty for a POST, a query string for a GET.
        std::string target; // after the endpoint's path
        std::string contentType;
        std::string body;
        // Only the start is compared, so a case may name just the status and the reason's first
        // words.
        std::string verdict; // its start
    } cases[] = {
        {"a right POST", "POST", "", json, body(keyField + twoUrls), "200"},
        {"a right POST with a key location", "POST", "", json,
         body(keyField + R"("keyLocation":"https://www.site.example/blog/)" + key +
              R"(.txt","urlList":["https://www.site.example/blog/a"])"),
         "200"},
        {"no charset", "POST", "", "application/json", body(keyField + twoUrls),
         "400 content type"},
        {"a body that is not UTF-8", "POST", "", json,
         body(keyField + R"("urlList":["https://www.site.example/caf)" + "\xe9" + R"("])"),
         "400 body is not UTF-8 JSON"},
        {"a body that is not JSON", "POST", "", json, "host=www.site.example",
         "400 body is not UTF-8 JSON"},
        {"a field of no meaning", "POST", "", json, body(keyField + R"("extra":1,)" + twoUrls),
         "400 body is not an object"},
        {"no URL", "POST", "", json, body(keyField + R"("urlList":[])"),
         "400 no host or no urlList"},
        {"a key too short", "POST", "", json, body(R"("key":"abc123",)" + twoUrls),
         "422 key does not match"},
        {"a key with a dot", "POST", "", json, body(R"("key":"abcd1234.abcd",)" + twoUrls),
         "422 key does not match"},
        {"a URL of another host", "POST", "", json,
         body(keyField + R"("urlList":["https://www.site.example/a","https://other.example/"])"),
         "422 URL not of the host"},
        {"a backslash before the path", "POST", "", json,
         body(
             keyField +
             R"("urlList":["https://www.site.example/a","http://evil.example\\@www.site.example/"])"),
         "422 URL not of the host"},
        {"a URL with a blank", "POST", "", json,
         body(keyField + R"("urlList":["https://www.site.example/a b"])"), "400 blank"},
        {"a key location on another host", "POST", "", json,
         body(keyField + R"("keyLocation":"https://other.example/)" + key + R"(.txt",)" + twoUrls),
         "422 key location not on the host"},
        {"a URL outside the key location's folder", "POST", "", json,
         body(keyField + R"("keyLocation":"https://www.site.example/blog/)" + key +
              R"(.txt","urlList":["https://www.site.example/shop/a"])"),
         "422 URL outside the key location's folder"},
        {"a path that leaves the folder", "POST", "", json,
         body(keyField + R"("keyLocation":"https://www.site.example/blog/)" + key +
              R"(.txt","urlList":["https://www.site.example/blog/../shop/a"])"),
         "422 URL outside the key location's folder"},
        {"no key file", "POST", "", json, body(R"("key":"0000aaaa0000aaaa",)" + twoUrls),
         "403 no key file"},
        {"a key file holding another key", "POST", "", json,
         body(keyField + R"("keyLocation":"https://www.site.example/other/)" + key + R"(.txt",)" +
              R"("urlList":["https://www.site.example/other/a"])"),
         "403 the key file"},
        {"a right GET", "GET", "?url=https%3A%2F%2Fwww.site.example%2Fa&key=" + key, "", "", "200"},
        {"a GET whose URL is not UTF-8", "GET",
         "?url=https%3A%2F%2Fwww.site.example%2F%FF&key=" + key, "", "", "400 query"},
        {"a GET without a key", "GET", "?url=https%3A%2F%2Fwww.site.example%2Fa", "", "",
         "400 no url or no key"},
        {"a GET with its key file missing", "GET",
         "?url=https%3A%2F%2Fwww.site.example%2Fa&key=0000aaaa0000aaaa", "", "", "403 no key file"},
    };
    // One client and one peer serve every case; the peer's request list keeps growing, so each
    // case reads only its last entry.
    HttpClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpRequest request;
        request.method = c.method;
        request.url = peer.endpoint() + c.target;
        request.body = c.body;
        request.contentType = c.contentType;
        // A request that raises no HttpError counts as 200; otherwise the status is the first
        // three characters of the error description, which must therefore begin with the status
        // code.
        std::string status = "200";
        try {
            client.perform(request, {});
        } catch (const HttpError& e) {
            status = e.description().substr(0, 3);
        }
        const auto requests = peer.requests();
        // Inside the loop an ASSERT ends the whole test, not just this case, when the peer
        // recorded no request.
        ASSERT_FALSE(requests.empty());
        const std::string verdict = requests.back().verdict;
        // rfind with position 0 looks for a match only at the very start, so this is a starts-with
        // test.
        EXPECT_EQ(verdict.rfind(c.verdict, 0), 0u) << verdict;
        EXPECT_EQ(status, c.verdict.substr(0, 3)); // the answer is the verdict's status
    }
}

} // namespace
} // namespace veltrop::test

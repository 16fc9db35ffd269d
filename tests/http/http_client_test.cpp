/*
 * Exercises HttpClient against EngineSimulator, a local server that records every request it
 * receives, and also through a TinyProxy, into local files and over TLS. Each test builds requests
 * with the fixture's get(), runs them with perform(), then checks the returned HttpResponse or the
 * thrown HttpError together with what the simulator saw. EventLog turns the HttpEvents callbacks
 * into an ordered list of texts, so tests can check which events fired and in what order.
 * performFailing hands back the HttpError so that failure codes and messages can be compared
 * directly.
 */
#include "core/submit/http_client.h"

#include "tests/peers/child_process.h"
#include "tests/peers/engine_simulator.h"
#include "tests/peers/tinyproxy.h"
#include "tests/support/smtp_peer.h"
#include "tests/support/test_support.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace veltrop {
namespace {

using test::EngineSimulator;
using namespace std::chrono_literals;

// What the events reported, in order, as short texts.
struct EventLog {
    // Only connected, header, startOfBody, endOfBody and disconnected add entries here; transfer
    // pieces go to the two fields below, so the order check is not flooded by one entry per chunk.
    std::vector<std::string> events;
    // The running total passed with the latest transfer call; after a full body it equals the
    // total byte count, even when the kept body is capped.
    std::uint64_t lastBytesSoFar = 0;
    // Every piece joined in order, including bytes past maxKeptBytes, so it can be longer than
    // HttpResponse::body.
    std::string bodySeen;

    // The lambdas capture this, so the EventLog must outlive any perform() call that uses the
    // returned hooks.
    HttpEvents hooks() {
        HttpEvents e;
        // On success the code is 0, which gives the entry "connected 0".
        e.connected = [this](int code, const std::string&) {
            events.push_back("connected " + std::to_string(code));
        };
        e.header = [this](const std::string& field, const std::string& value) {
            events.push_back("header " + field + "=" + value);
        };
        e.startOfBody = [this] { events.push_back("start"); };
        e.transfer = [this](std::uint64_t soFar, std::string_view piece) {
            lastBytesSoFar = soFar;
            bodySeen += piece;
        };
        e.endOfBody = [this] { events.push_back("end"); };
        // The code and text are the final outcome: for a 200 answer the entry reads "disconnected
        // 200 200 OK", and for an idle it reads "disconnected 301 Interrupted".
        e.disconnected = [this](int code, const std::string& text) {
            events.push_back("disconnected " + std::to_string(code) + " " + text);
        };
        return e;
    }
};

// Catches only HttpError; any other exception goes on to the test. If perform returns normally, it
// records a non-fatal failure and returns HttpError(0, "none"), so the caller's code checks also
// fail instead of reading an unset error.
HttpError performFailing(HttpClient& client, const HttpRequest& request,
                         const HttpEvents& events = {}) {
    try {
        client.perform(request, events);
    } catch (const HttpError& e) {
        return e;
    }
    ADD_FAILURE() << "no failure for " << request.url;
    return HttpError(0, "none");
}

// Each test gets a fresh simulator and client, so requestCount() starts at 0 and counts only that
// test's requests.
class HttpClientTest : public ::testing::Test {
protected:
    // Only the URL is set; method, user agent, limits and events stay at their defaults, which
    // several tests rely on when they expect a GET with the "Veltrop" agent.
    HttpRequest get(std::string_view path) const {
        HttpRequest r;
        r.url = sim.url(path);
        return r;
    }

    EngineSimulator sim;
    HttpClient client;
};

TEST_F(HttpClientTest, GetSpeaksHttp10WithTheAgentAndReportsEveryEventInOrder) {
    EventLog log;
    const HttpResponse response = client.perform(get("/add?x=1"), log.hooks());

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.reason, "OK");
    EXPECT_EQ(response.body, "<html><body>Thank you for your submission.</body></html>");
    EXPECT_FALSE(response.truncated);
    ASSERT_EQ(response.headers.size(), 2u);
    EXPECT_EQ(response.headers[0],
              std::make_pair(std::string("Content-Type"), std::string("text/html")));
    EXPECT_EQ(log.bodySeen, response.body);
    EXPECT_EQ(log.lastBytesSoFar, response.body.size());
    // Content-Length=56 is the length of the simulator's page: "<html><body>" is 12, the thank-you
    // sentence is 30 and the two closing tags are 14, so 12 + 30 + 14 = 56. "start" comes before
    // "end" with no transfer entries between them.
    const std::vector<std::string> expected = {
        "connected 0", "header Content-Type=text/html", "header Content-Length=56", "start",
        "end",         "disconnected 200 200 OK"};
    EXPECT_EQ(log.events, expected);

    ASSERT_EQ(sim.requestCount(), 1u);
    const auto request = sim.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/add?x=1");
    EXPECT_EQ(request.version, "HTTP/1.0");
    EXPECT_EQ(request.header("User-Agent"), "Veltrop");
    // A GET sends neither a Content-Type nor a body.
    EXPECT_FALSE(request.hasHeader("Content-Type"));
    EXPECT_EQ(request.body, "");
}

TEST_F(HttpClientTest, PostSendsTheBodyAsGivenWithItsContentType) {
    HttpRequest r = get("/submit");
    r.method = "POST";
    r.body = "url=http://www.example.com/&title=My+Site&";
    client.perform(r);

    ASSERT_EQ(sim.requestCount(), 1u);
    const auto request = sim.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.version, "HTTP/1.0");
    EXPECT_EQ(request.body, r.body);
    // POST adds the form content type and a Content-Length equal to the body size, and the client
    // suppresses any Expect header.
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("Content-Length"), std::to_string(r.body.size()));
    EXPECT_FALSE(request.hasHeader("Expect"));
}

TEST_F(HttpClientTest, AnEmptyPostBodyIsSentAsAnEmptyBody) {
    HttpRequest r = get("/submit");
    r.method = "POST";
    client.perform(r);
    ASSERT_EQ(sim.requestCount(), 1u);
    EXPECT_EQ(sim.requests()[0].method, "POST");
    // A POST with an empty body still declares Content-Length 0.
    EXPECT_EQ(sim.requests()[0].header("Content-Length"), "0");
}

TEST_F(HttpClientTest, AnEmptyUserAgentSendsNoAgentHeader) {
    HttpRequest r = get("/");
    r.userAgent.clear();
    client.perform(r);
    ASSERT_EQ(sim.requestCount(), 1u);
    EXPECT_FALSE(sim.requests()[0].hasHeader("User-Agent"));
}

TEST_F(HttpClientTest, AUrlNeverReachesTheWireWithABlankOrLineBreak) {
    HttpRequest r;
    r.url = sim.url("/add?title=My Site\r\nX-Injected: 1&x=2");
    client.perform(r);
    ASSERT_EQ(sim.requestCount(), 1u);
    const auto request = sim.requests()[0];
    // Only the blanks and line breaks are percent-encoded (" " to %20, CR LF to %0D%0A); ":", "&"
    // and "=" pass through, so the would-be header stays part of the target.
    EXPECT_EQ(request.target, "/add?title=My%20Site%0D%0AX-Injected:%201&x=2");
    EXPECT_FALSE(request.hasHeader("X-Injected"));
}

TEST_F(HttpClientTest, HeaderFieldsGoOutAsGivenAndNoneAddsALineOfItsOwn) {
    HttpRequest r = get("/");
    r.headers = {{"X-Subscription-Token", "abc 123"}, {"Accept", "application/json"}};
    client.perform(r);
    ASSERT_EQ(sim.requestCount(), 1u);
    EXPECT_EQ(sim.requests()[0].header("X-Subscription-Token"), "abc 123");
    EXPECT_EQ(sim.requests()[0].header("Accept"), "application/json");

    // Each set is refused before anything is sent: a CR or LF in a value or name, an empty name,
    // and a NUL byte. The NUL case needs the (pointer, length) constructor because a plain literal
    // would end at the NUL.
    const std::vector<std::pair<std::string, std::string>> refused[] = {
        {{"X-Key", "abc\r\nX-Injected: 1"}}, {{"X-Key", "abc\nX-Injected: 1"}},
        {{"X-Key\r\nX-Injected", "1"}},      {{"", "value"}},
        {{"X-Key", std::string("a\0b", 3)}},
    };
    for (const auto& headers : refused) {
        r.headers = headers;
        const HttpError e = performFailing(client, r);
        EXPECT_EQ(e.code(), 43) << headers[0].first;
    }
    // The count of 1 is the accepted request above, so none of the refused sets opened a request.
    EXPECT_EQ(sim.requestCount(), 1u); // none of them went out
}

TEST_F(HttpClientTest, StatusesNotBeginningWith2FailWithCodeAndReasonAsSent) {
    struct Case {
        std::string path;
        std::string failure;
    };
    // The reason phrase comes back exactly as the server sent it, in any case and with a doubled
    // blank kept; the percent-encoded path segments decode into the status and reason that the
    // simulator answers with.
    const Case cases[] = {
        {"/status/302/Found", "151: 302 Found"},
        {"/status/302/Moved%20Temporarily", "151: 302 Moved Temporarily"},
        {"/status/302/Document%20Found", "151: 302 Document Found"},
        {"/status/302/found", "151: 302 found"},
        {"/status/301/Moved%20Permanently", "151: 301 Moved Permanently"},
        {"/status/404/Not%20Found", "151: 404 Not Found"},
        {"/status/500/Internal%20Server%20Error", "151: 500 Internal Server Error"},
        {"/status/404/Not%20%20Here", "151: 404 Not  Here"},
    };
    // Each case must add exactly one request to the simulator's count; a followed redirect would
    // add a second request.
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpError e = performFailing(client, get(c.path));
        EXPECT_EQ(std::string(e.what()), c.failure);
        EXPECT_EQ(e.code(), 151);
        // The description is what() without its five-character "151: " prefix.
        EXPECT_EQ(e.description(), c.failure.substr(5));
        // Redirections are not followed: the server saw this one request only.
        EXPECT_EQ(sim.requestCount(), ++sent);
    }
}

// Any 2xx status counts as success; only statuses outside 2xx raise code 151.
TEST_F(HttpClientTest, TwoHundredStatusesOtherThan200Succeed) {
    const HttpResponse response = client.perform(get("/status/204/No%20Content"));
    EXPECT_EQ(response.status, 204);
    EXPECT_EQ(response.reason, "No Content");
}

TEST_F(HttpClientTest, IdleFromAnotherThreadEndsAStalledRequestAtOnce) {
    EventLog log;
    std::chrono::steady_clock::time_point idledAt;
    std::thread idler([&] {
        // Waiting until the simulator has the request makes sure idle() lands on a running
        // request, not before perform starts.
        ASSERT_TRUE(sim.waitForRequests(1, 5s));
        // This gives the client time to take in the bytes /stall sends before it goes quiet, which
        // the body check below relies on.
        std::this_thread::sleep_for(50ms);
        idledAt = std::chrono::steady_clock::now();
        client.idle();
    });
    const HttpError e = performFailing(client, get("/stall"), log.hooks());
    const auto ended = std::chrono::steady_clock::now();
    idler.join();
    EXPECT_STREQ(e.what(), "301: Interrupted");
    // The client waits up to 5 s between looks at the connection when nothing arrives, so
    // an end this early shows that idle() woke it.
    EXPECT_LT(ended - idledAt, 1s);
    // Half of the body had arrived; the body still ends for the listeners.
    EXPECT_EQ(log.bodySeen, std::string(50, 'x'));
    ASSERT_GE(log.events.size(), 2u);
    // Even an interrupted body reports "end" before "disconnected", in that order.
    EXPECT_EQ(log.events[log.events.size() - 2], "end");
    EXPECT_EQ(log.events.back(), "disconnected 301 Interrupted");
    // The server sees the connection closed.
    EXPECT_TRUE(sim.waitForFinishedConnections(1, 5s));
}

TEST_F(HttpClientTest, IdleEndsARequestThatWaitsForItsAnswer) {
    std::thread idler([&] {
        ASSERT_TRUE(sim.waitForRequests(1, 5s));
        client.idle();
    });
    const HttpError e = performFailing(client, get("/slow/20000"));
    idler.join();
    EXPECT_STREQ(e.what(), "301: Interrupted");
}

// Calling idle() while no request is running does not carry over to the next request.
TEST_F(HttpClientTest, IdleWithoutARunningRequestHasNoEffect) {
    client.idle();
    client.idle();
    EXPECT_EQ(client.perform(get("/")).status, 200);
}

// The caller's work while the answer is awaited: once per request, and a cancel it makes
// ends the request as any other cancel would.
TEST_F(HttpClientTest, TheAwaitingEventComesOnceAndItsCancelEndsTheRequest) {
    int awaited = 0;
    HttpEvents events;
    events.awaiting = [&] { ++awaited; };
    EXPECT_EQ(client.perform(get("/slow/200"), events).status, 200);
    EXPECT_EQ(awaited, 1);

    CancelSignal cancel;
    events.awaiting = [&] {
        ++awaited;
        cancel.cancel();
    };
    // The cancel is signalled through the request's CancelSignal pointer from inside the awaiting
    // event, and it ends the request with the same 301 as idle().
    HttpRequest r = get("/slow/20000");
    r.cancel = &cancel;
    EXPECT_STREQ(performFailing(client, r, events).what(), "301: Interrupted");
    EXPECT_EQ(awaited, 2);
    // The next request on the same client is not touched by the last one's event.
    EXPECT_EQ(client.perform(get("/")).status, 200);
    EXPECT_EQ(awaited, 2);
}

TEST_F(HttpClientTest, IdleCalledFromAnEventEndsTheRequest) {
    HttpEvents events;
    // idle() is called on the client's own thread from inside a callback, once more than 1048576
    // bytes have gone by. The small maxKeptBytes keeps the endless body from filling memory before
    // then.
    events.transfer = [&](std::uint64_t soFar, std::string_view) {
        if (soFar > std::uint64_t{1024} * 1024)
            client.idle();
    };
    HttpRequest r = get("/endless");
    r.maxKeptBytes = 4096;
    const HttpError e = performFailing(client, r, events);
    EXPECT_STREQ(e.what(), "301: Interrupted");
}

TEST_F(HttpClientTest, OnlyTheCappedPartOfALongBodyIsKept) {
    EventLog log;
    HttpRequest r = get("/size/300000");
    r.maxKeptBytes = 1000;
    const HttpResponse response = client.perform(r, log.hooks());
    EXPECT_EQ(response.body, std::string(1000, 's'));
    // 300000 bytes arrive and 1000 are kept, so truncated is set, while the events still saw every
    // byte.
    EXPECT_TRUE(response.truncated);
    EXPECT_EQ(log.lastBytesSoFar, 300000u);
    EXPECT_EQ(log.bodySeen.size(), 300000u);
}

TEST_F(HttpClientTest, TheClientsOwnTimeLimitEndsAnEndlessBody) {
    HttpRequest r = get("/endless");
    // timeoutMs limits the whole request; the endless body keeps the connection busy, so the idle
    // limit alone would never end it.
    r.timeoutMs = 300;
    r.maxKeptBytes = 1024;
    const HttpError e = performFailing(client, r);
    EXPECT_EQ(e.code(), 28); // the transfer library's time-out
}

TEST_F(HttpClientTest, BrokenAnswersFailWithTheLibrarysCodes) {
    struct Case {
        std::string path;
        int code;
    };
    const Case cases[] = {
        {"/nostatus", 1},            // no status line: not HTTP
        {"/reset", 56},              // connection reset before an answer
        {"/closemid", 18},           // closed half-way through the body
        {"/bigheader/10485760", 27}, // a 10 MB header line: refused, not kept
    };
    // What the server did, not the transfer library's "Out of memory".
    EXPECT_EQ(performFailing(client, get("/bigheader/10485760")).description(),
              "the server sent a header line longer than 102400 bytes");
    // For every failure, what() has the form "code: description".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpError e = performFailing(client, get(c.path));
        EXPECT_EQ(e.code(), c.code) << e.what();
        EXPECT_FALSE(e.description().empty());
        EXPECT_EQ(std::string(e.what()), std::to_string(c.code) + ": " + e.description());
    }
    // The client is still usable afterwards.
    EXPECT_EQ(client.perform(get("/")).status, 200);
}

// A response whose first header line is folded (begins with a blank) is refused, also
// after earlier responses on the same client: it must never be joined to a header line of
// an earlier response (the transfer library read such a line after freeing it when the
// handle was used again; the sanitizer build reports that read).
TEST_F(HttpClientTest, AFoldedFirstHeaderLineIsRefusedAfterEarlierResponses) {
    // The raw answer's first header line starts with a blank. Alternating it with a normal answer
    // that has header lines means the reused client always has an earlier response's headers
    // behind it.
    sim.setRawAnswer("/folded", "HTTP/1.0 200 OK\r\n Folded: value\r\nContent-Length: 2\r\n\r\nok");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(client.perform(get("/manyheaders/2")).status, 200);
        const HttpError e = performFailing(client, get("/folded"));
        EXPECT_EQ(e.code(), 43) << e.what();
    }
}

TEST_F(HttpClientTest, ARefusedConnectionAndAForeignSchemeFail) {
    HttpRequest r;
    // Nothing listens on this port, so the connection is refused (code 7). The file: scheme is
    // refused outright with code 1.
    r.url = "http://127.0.0.1:" + std::to_string(test::freeLoopbackPort()) + "/";
    EXPECT_EQ(performFailing(client, r).code(), 7);
    r.url = "file:///etc/passwd";
    EXPECT_EQ(performFailing(client, r).code(), 1);
}

TEST_F(HttpClientTest, HeadersAreKeptOnlyUpToTheCap) {
    // One long header within the transfer library's own line limit is kept whole.
    HttpResponse response = client.perform(get("/bigheader/60000"));
    ASSERT_FALSE(response.headers.empty());
    EXPECT_EQ(response.headers[0].first, "X-Big");
    EXPECT_EQ(response.headers[0].second.size(), 60000u);
    EXPECT_FALSE(response.headersTruncated);

    // Many of them (the transfer library refuses more than 300 KB in all): every one reaches
    // the event, the kept ones stop at the cap.
    std::size_t seen = 0;
    HttpEvents events;
    events.header = [&](const std::string&, const std::string&) { ++seen; };
    response = client.perform(get("/manyheaders/280"), events);
    // The header event fires for every header line of the answer, 281 in all, including those past
    // the cap that are not kept.
    EXPECT_EQ(seen, 281u);
    EXPECT_TRUE(response.headersTruncated);
    std::size_t kept = 0;
    for (const auto& [field, value] : response.headers)
        kept += field.size() + value.size();
    // Field plus value sizes stay within kMaxKeptHeaderBytes but fill more than half of it, so
    // keeping stopped near the cap and did not stop early.
    EXPECT_LE(kept, kMaxKeptHeaderBytes);
    EXPECT_GT(kept, kMaxKeptHeaderBytes / 2);
    // Truncated headers do not affect the body, which still arrives in full.
    EXPECT_EQ(response.body, "<html><body>Thank you for your submission.</body></html>");
}

TEST_F(HttpClientTest, AnExceptionFromAnEventEndsTheRequestAndReachesTheCaller) {
    struct Stop {};
    const std::string path = "/size/100000";
    HttpEvents events;
    // An exception from transfer, header or startOfBody comes out of perform as itself, not
    // wrapped in an HttpError. startOfBody fires even for a 204 answer with no body, and the
    // client still works after all three.
    events.transfer = [](std::uint64_t, std::string_view) { throw Stop{}; };
    EXPECT_THROW(client.perform(get(path), events), Stop);
    events = {};
    events.header = [](const std::string&, const std::string&) { throw Stop{}; };
    EXPECT_THROW(client.perform(get(path), events), Stop);
    events = {};
    events.startOfBody = [] { throw Stop{}; };
    EXPECT_THROW(client.perform(get("/status/204/No%20Content"), events), Stop);
    EXPECT_EQ(client.perform(get("/")).status, 200);
}

class LocalFileTest : public HttpClientTest {
protected:
    test::TempDir dir;
};

TEST_F(LocalFileTest, ASuccessfulBodyGoesToTheFile) {
    HttpRequest r = get("/size/70000");
    r.localFile = dir.file("archive.zip");
    // maxKeptBytes limits only the in-memory body; the file receives all 70000 bytes.
    r.maxKeptBytes = 10;
    client.perform(r);
    EXPECT_EQ(test::readBytes(r.localFile), std::string(70000, 's'));
}

TEST_F(LocalFileTest, AFailedRequestLeavesNoFile) {
    for (const std::string path : {"/status/404/Not%20Found", "/closemid"}) {
        SCOPED_TRACE(path);
        HttpRequest r = get(path);
        r.localFile = dir.file("archive.zip");
        test::writeBytes(r.localFile, "old");
        performFailing(client, r);
        // A failure status never touches the file; a broken body removes what was started.
        if (path.starts_with("/status"))
            EXPECT_EQ(test::readBytes(r.localFile), "old");
        else
            EXPECT_FALSE(test::exists(r.localFile));
    }
}

TEST_F(LocalFileTest, AFileThatCannotBeWrittenFailsTheRequest) {
    HttpRequest r = get("/");
    // The folder does not exist, so the file cannot be opened: code 23, with the path and the
    // system's error text in the description.
    r.localFile = dir.file("missing-folder/archive.zip");
    const HttpError e = performFailing(client, r);
    EXPECT_EQ(e.code(), 23);
    EXPECT_EQ(e.description(), "Cannot write " + r.localFile + ": No such file or directory");
}

class ProxyTest : public HttpClientTest {
protected:
    test::TinyProxy proxy;
};

TEST_F(ProxyTest, RequestsGoThroughTheProxyWhenItsServerIsSet) {
    HttpRequest r = get("/via-proxy");
    r.method = "POST";
    r.body = "a=1&";
    // Setting proxyServer and proxyPort routes the request through TinyProxy; the Via header
    // naming it and the path in its log together show the request went that way.
    r.proxyServer = "127.0.0.1";
    r.proxyPort = proxy.port();
    EXPECT_EQ(client.perform(r).status, 200);

    ASSERT_EQ(sim.requestCount(), 1u);
    const auto request = sim.requests()[0];
    EXPECT_EQ(request.body, "a=1&");
    EXPECT_EQ(request.header("User-Agent"), "Veltrop");
    EXPECT_NE(request.header("Via").find("tinyproxy"), std::string::npos);
    EXPECT_NE(proxy.log().find("/via-proxy"), std::string::npos);

    // A failure status comes back through the proxy unchanged.
    r.url = sim.url("/status/302/Moved%20Temporarily");
    EXPECT_STREQ(performFailing(client, r).what(), "151: 302 Moved Temporarily");
}

TEST_F(ProxyTest, AnEmptyProxyServerMeansADirectConnection) {
    // http_proxy points at the running proxy, yet with proxyServer empty the request goes direct,
    // so the environment variable is ignored. It is removed right after so later tests do not see
    // it.
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    client.perform(get("/direct"));
    unsetenv("http_proxy");
    ASSERT_EQ(sim.requestCount(), 1u);
    EXPECT_FALSE(sim.requests()[0].hasHeader("Via"));
    EXPECT_EQ(proxy.log().find("/direct"), std::string::npos);
}

TEST_F(ProxyTest, AProxyThatCannotBeReachedIsNamedInTheFailure) {
    // Nothing listens on the proxy's port; the engine itself is up.
    HttpRequest r = get("/via-proxy");
    r.proxyServer = "127.0.0.1";
    // unusedPort() returns a wider integer; the cast fits it into the uint16_t port field.
    r.proxyPort = static_cast<std::uint16_t>(test::unusedPort());
    const HttpError e = performFailing(client, r);
    const std::string expected =
        "the proxy 127.0.0.1:" + std::to_string(r.proxyPort) + " could not be reached: ";
    EXPECT_TRUE(e.description().starts_with(expected)) << e.description();
    // The simulator saw no request because the failure happened while connecting to the proxy.
    EXPECT_EQ(sim.requestCount(), 0u);

    // Without a proxy, a refused connection names no proxy.
    HttpRequest direct;
    direct.url = "http://127.0.0.1:" + std::to_string(test::unusedPort()) + "/";
    // A refused direct connection must not mention a proxy in its description.
    EXPECT_EQ(performFailing(client, direct).description().find("proxy"), std::string::npos);
}

TEST_F(ProxyTest, IdleEndsARequestStalledBehindTheProxy) {
    HttpRequest r = get("/stall");
    r.proxyServer = "127.0.0.1";
    r.proxyPort = proxy.port();
    std::thread idler([&] {
        ASSERT_TRUE(sim.waitForRequests(1, 5s));
        client.idle();
    });
    EXPECT_STREQ(performFailing(client, r).what(), "301: Interrupted");
    idler.join();
}

TEST(HttpsTest, HttpsActionUrlsAreSentOverTls) {
    const std::string peers = test::sourceDir() + "/tests/peers/";
    // The child TLS server prints its port as its first output line, which is read below to build
    // the URL.
    test::ChildProcess server({"/usr/bin/python3", peers + "tls_server.py", peers + "tls_cert.pem",
                               peers + "tls_key.pem"});
    HttpClient client;
    HttpRequest r;
    r.url = "https://127.0.0.1:" + server.firstLine() + "/add";
    r.method = "POST";
    r.body = "url=x&";

    // The server's certificate is not one the system trusts: refused.
    EXPECT_EQ(performFailing(client, r).code(), 60);

    // Adding the server's own certificate as a "CAFile" entry makes its chain trusted, so the same
    // POST then succeeds.
    r.extraCertificates = {{peers + "tls_cert.pem", "CAFile"}};
    const HttpResponse response = client.perform(r);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "<html><body>secure POST url=x&</body></html>");
}

} // namespace
} // namespace veltrop

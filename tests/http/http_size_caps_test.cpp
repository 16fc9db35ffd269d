// The body cap of a request at its edges: a body or an announced length of exactly the cap
// is taken, one byte more is refused; a length that is not a number, or too large for any
// number, leaves the decision to the body itself. Also folded header lines and the end of
// a set of transfers with requests still in flight.
#include "core/submit/http_client.h"

#include "tests/peers/scripted_peer.h"
#include "tests/support/test_support.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>

namespace veltrop {
namespace {

using namespace std::chrono_literals;
using test::PeerConnection;
using test::ScriptedPeer;

constexpr std::uint64_t kCap = 1000;

// A peer answering every request with the head given, then the body, then a close.
ScriptedPeer::Script answer(std::string head, std::string body) {
    return [head, body](PeerConnection& c) {
        if (c.readUntil("") && c.send("HTTP/1.0 200 OK\r\n" + head + "\r\n"))
            c.send(body);
    };
}

struct CapCase {
    const char* what;
    std::string head; // header lines, each ending in CR LF
    std::size_t bodyBytes;
    int code; // 0: the body is taken whole
    // The start of the failure's description.
    std::string refusal;
};

TEST(HttpSizeCaps, ABodyOrLengthAtTheCapIsTakenAndOneByteMoreIsRefused) {
    const std::string announcedOver = "the server announced a body of ";
    const std::string sentOver =
        "the server sent a body of more than the " + std::to_string(kCap) + " bytes allowed";
    constexpr int kTooLarge = 63; // the transfer library's "file too large"
    const CapCase cases[] = {
        {"length at the cap", "Content-Length: 1000\r\n", kCap, 0, ""},
        {"length one over", "Content-Length: 1001\r\n", kCap + 1, kTooLarge,
         announcedOver + "1001 bytes, more than the 1000 bytes allowed"},
        // Refused on the header alone, before any body byte arrives.
        {"length one over, no body", "Content-Length: 1001\r\n", 0, kTooLarge,
         announcedOver + "1001 bytes"},
        {"no length, body at the cap", "", kCap, 0, ""},
        {"no length, body one over", "", kCap + 1, kTooLarge, sentOver},
        {"field name in lower case, one over", "content-length: 1001\r\n", kCap + 1, kTooLarge,
         announcedOver + "1001 bytes"},
        // Beyond any 64-bit number: as large as can be, so refused.
        {"overflowing length", "Content-Length: 99999999999999999999999999\r\n", 10, kTooLarge,
         announcedOver + "99999999999999999999999999 bytes"},
        {"2^64", "Content-Length: 18446744073709551616\r\n", 10, kTooLarge,
         announcedOver + "18446744073709551616 bytes"},
        {"largest 64-bit length", "Content-Length: 18446744073709551615\r\n", 10, kTooLarge,
         announcedOver + "18446744073709551615 bytes"},
        // A length the client cannot read as a number announces nothing: the body's own
        // size decides (the transfer library reads "+1001" as 1001 and waits for it).
        {"signed length, body at the cap", "Content-Length: +1000\r\n", kCap, 0, ""},
        {"signed length, body one over", "Content-Length: +1001\r\n", kCap + 1, kTooLarge,
         sentOver},
        // A length that is no number at all is the transfer library's to refuse, as the
        // answer of a server that does not speak HTTP: not as a size.
        {"text for a length", "Content-Length: many\r\n", 10, 8, "Invalid Content-Length"},
        {"negative length", "Content-Length: -5\r\n", 10, 8, "Invalid Content-Length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer peer(answer(c.head, std::string(c.bodyBytes, 'b')));
        HttpClient client;
        HttpRequest request;
        request.url = peer.url("/");
        request.idleTimeoutMs = 5000;
        request.maxBodyBytes = kCap;
        std::uint64_t bodySeen = 0;
        HttpEvents events;
        events.transfer = [&](std::uint64_t soFar, std::string_view) { bodySeen = soFar; };
        try {
            const HttpResponse response = client.perform(request, events);
            EXPECT_EQ(c.code, 0) << "taken";
            EXPECT_EQ(response.body.size(), c.bodyBytes);
        } catch (const HttpError& e) {
            EXPECT_EQ(e.code(), c.code) << e.what();
            EXPECT_EQ(e.description().rfind(c.refusal, 0), 0u) << e.what();
            EXPECT_LE(bodySeen, kCap);
        }
    }
}

// A header line beginning with a blank continues the one before it (an obsolete folding
// that servers still send): its text joins that header's value instead of making a header
// of its own, and it counts against the kept header bytes.
TEST(HttpSizeCaps, AFoldedHeaderLineContinuesTheHeaderBeforeIt) {
    ScriptedPeer peer(answer("X-Folded: first\r\n  second\r\n\tthird\r\nX-Next: plain\r\n", "ok"));
    HttpClient client;
    HttpRequest request;
    request.url = peer.url("/");
    const HttpResponse response = client.perform(request);
    ASSERT_EQ(response.headers.size(), 2u);
    EXPECT_EQ(response.headers[0].first, "X-Folded");
    EXPECT_NE(response.headers[0].second.find("first"), std::string::npos);
    EXPECT_NE(response.headers[0].second.find("second"), std::string::npos);
    EXPECT_NE(response.headers[0].second.find("third"), std::string::npos);
    EXPECT_EQ(response.headers[1], (std::pair<std::string, std::string>("X-Next", "plain")));
    EXPECT_FALSE(response.headersTruncated);
    EXPECT_EQ(response.body, "ok");

    // Continuations past the kept bytes are dropped, and the response says so.
    std::string head = "X-Long: start\r\n";
    const std::string piece(50000, 'f');
    for (std::size_t kept = 0; kept <= kMaxKeptHeaderBytes; kept += piece.size() + 1)
        head += " " + piece + "\r\n";
    ScriptedPeer longPeer(answer(head, "ok"));
    request.url = longPeer.url("/");
    const HttpResponse longResponse = client.perform(request);
    ASSERT_EQ(longResponse.headers.size(), 1u);
    EXPECT_TRUE(longResponse.headersTruncated);
    EXPECT_LE(longResponse.headers[0].second.size(), kMaxKeptHeaderBytes);
    EXPECT_GT(longResponse.headers[0].second.size(), kMaxKeptHeaderBytes / 2);
}

// Destroying the transfers while requests are in flight ends them all: no event is called
// any more, every connection is closed, and a body being written to a local file leaves
// no part of it behind.
TEST(HttpSizeCaps, DestroyingTheTransfersEndsEveryRequestInFlight) {
    std::atomic<int> closed{0};
    const auto stalling = [&](PeerConnection& c) {
        if (!c.readUntil(""))
            return;
        if (c.send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(500, 'p')))
            c.waitForClose();
        ++closed;
    };
    // One peer for each request: a peer serves its connections one after another.
    ScriptedPeer peers[] = {ScriptedPeer(stalling), ScriptedPeer(stalling), ScriptedPeer(stalling)};
    test::TempDir dir;
    const std::string localFile = dir.path() + "/partial.bin";
    std::atomic<int> eventsAfterEnd{0};
    bool ended = false;
    {
        HttpTransfers transfers;
        HttpEvents events;
        std::uint64_t bodySeen = 0;
        events.transfer = [&](std::uint64_t soFar, std::string_view) {
            if (ended)
                ++eventsAfterEnd;
            bodySeen = soFar;
        };
        events.disconnected = [&](int, const std::string&) {
            if (ended)
                ++eventsAfterEnd;
        };
        HttpRequest request;
        request.idleTimeoutMs = 10000;
        for (const auto& peer : peers) {
            request.url = peer.url("/");
            if (&peer == &peers[2])
                request.localFile = localFile;
            transfers.start(request, events);
        }
        // Until every request has its first body bytes (the local file then exists).
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while ((bodySeen == 0 || !test::exists(localFile)) &&
               std::chrono::steady_clock::now() < deadline)
            EXPECT_TRUE(transfers.wait(100).empty());
        ASSERT_TRUE(test::exists(localFile));
        EXPECT_EQ(transfers.inFlight(), 3u);
        ended = true;
    }
    EXPECT_EQ(eventsAfterEnd.load(), 0);
    EXPECT_FALSE(test::exists(localFile));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (closed.load() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(closed.load(), 3);
}

} // namespace
} // namespace veltrop

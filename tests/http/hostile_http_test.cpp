// The HTTP client against servers that misbehave on purpose: each request ends within its
// time-out with a message that says what the server did, and the client's memory stays
// bounded (the body it keeps is capped, the header lines it keeps too).
#include "core/submit/http_client.h"

#include "tests/peers/engine_simulator.h"
#include "tests/peers/scripted_peer.h"
#include "tests/support/bounded_case.h"
#include "tests/support/test_support.h"

#include <chrono>
#include <gtest/gtest.h>

namespace veltrop {
namespace {

using namespace std::chrono_literals;
using test::PeerConnection;
using test::ScriptedPeer;

// Growth of this process's peak memory allowed for one hostile answer: the kept body
// (maxKeptBytes below), the kept headers (kMaxKeptHeaderBytes) and the transfer library's
// own header buffer (kMaxHeaderLine, about 300 KB for all header lines) fit well within it.
constexpr long kMemoryBoundKb = 16 * 1024;

ScriptedPeer::Script answering(std::function<void(PeerConnection&)> answer) {
    return [answer](PeerConnection& c) {
        if (c.readUntil(""))
            answer(c);
    };
}

struct HostileCase {
    const char* what;
    ScriptedPeer::Script script;
    int code;
    const char* description; // the start of the failure's description
};

TEST(HostileHttp, EachMisbehaviourEndsInTimeWithItsMessageAndBoundedMemory) {
    const std::string endlessHeader = "HTTP/1.0 200 OK\r\nX-Endless: ";
    HostileCase cases[] = {
        {"endless header line", answering([&](PeerConnection& c) {
             if (!c.send(endlessHeader))
                 return;
             const std::string piece(16384, 'h');
             while (c.send(piece)) {
             }
         }),
         27, "the server sent a header line longer than 102400 bytes"},
        {"endless headers", answering([](PeerConnection& c) {
             if (!c.send("HTTP/1.0 200 OK\r\n"))
                 return;
             for (int i = 0;
                  c.send("X-Many-" + std::to_string(i) + ": " + std::string(1000, 'm') + "\r\n");
                  ++i) {
             }
         }),
         56, "the server sent more than 307200 bytes of header lines"},
        {"endless body without length", answering([](PeerConnection& c) {
             if (!c.send("HTTP/1.0 200 OK\r\n\r\n"))
                 return;
             const std::string piece(65536, 'b');
             while (c.send(piece)) {
             }
         }),
         63, "the server sent a body of more than the 8388608 bytes allowed"},
        {"endless body with a length", answering([](PeerConnection& c) {
             if (!c.send("HTTP/1.0 200 OK\r\nContent-Length: 999999999999\r\n\r\n"))
                 return;
             const std::string piece(65536, 'b');
             while (c.send(piece)) {
             }
         }),
         63, "the server announced a body of 999999999999 bytes, more than the 8388608"},
        {"one byte a second", answering([](PeerConnection& c) {
             if (!c.send("HTTP/1.0 200 OK\r\n\r\n"))
                 return;
             while (c.send("x") && c.pause(1s)) {
             }
         }),
         28, "the server sent less than 512 bytes a second for 2 seconds"},
        {"silent", answering([](PeerConnection& c) { c.waitForClose(); }), 28,
         "the server sent less than 512 bytes a second for 2 seconds"},
        {"garbage status", answering([](PeerConnection& c) {
             c.send("\x16\x03\x01 garbage \x00\xff\r\n\r\nmore garbage");
         }),
         1, ""},
        {"status without a number",
         answering([](PeerConnection& c) { c.send("HTTP/1.0 abc Nonsense\r\n\r\nbody"); }), 1, ""},
        {"reset in the body", answering([](PeerConnection& c) {
             c.send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(5000, 'r'));
             c.pause(100ms);
             c.reset();
         }),
         56, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer peer(c.script);
        HttpClient client;
        HttpRequest request;
        request.url = peer.url("/");
        request.idleTimeoutMs = 2000;
        request.maxBodyBytes = 8 << 20;
        request.maxKeptBytes = 1 << 20;
        test::expectBoundedCase(c.what, 8.0, kMemoryBoundKb, [&] {
            try {
                client.perform(request);
                ADD_FAILURE() << "no failure";
            } catch (const HttpError& e) {
                EXPECT_EQ(e.code(), c.code) << e.what();
                EXPECT_EQ(e.description().rfind(c.description, 0), 0u) << e.what();
                EXPECT_FALSE(e.description().empty());
            }
        });
    }
}

} // namespace
} // namespace veltrop

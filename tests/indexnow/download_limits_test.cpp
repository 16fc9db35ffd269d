// Downloads and files that never end: a sitemap or a key file from a server that keeps
// sending, and a sitemap "file" that is a pipe or a device, each stop one byte past their
// limit with a message naming what was read and the limit.
#include "core/app/indexnow_web.h"
#include "core/indexnow/sitemap.h"
#include "core/submit/web_fetch.h"

#include "tests/peers/scripted_peer.h"
#include "tests/support/bounded_case.h"
#include "tests/support/fifo_writer.h"
#include "tests/support/test_support.h"

#include <functional>
#include <gtest/gtest.h>

namespace veltrop {
namespace {

using test::PeerConnection;
using test::ScriptedPeer;

// Growth of this process's peak memory allowed for one refusal: a few times the 1 MB
// sitemap limit of these tests.
constexpr long kMemoryBoundKb = 16 * 1024;

// Answers every request with a body that never ends (with or without a length that
// admits it).
ScriptedPeer::Script endless(std::string head) {
    return [head](PeerConnection& c) {
        if (!c.readUntil("") || !c.send("HTTP/1.0 200 OK\r\n" + head + "\r\n"))
            return;
        const std::string piece(65536, '<');
        while (c.send(piece)) {
        }
    };
}

struct EndlessCase {
    const char* what;
    std::function<std::string()> run; // the message the program gives
    std::string says;                 // part of that message
};

TEST(DownloadLimits, AnEndlessSourceStopsAtItsLimitWithAMessage) {
    SitemapLimits limits;
    limits.maxBytes = 1 << 20;
    ScriptedPeer bare(endless(""));
    ScriptedPeer announced(endless("Content-Length: 100000000000\r\n"));
    const test::TempDir dir;
    std::unique_ptr<test::FifoWriter> fifo;
    HttpRequest base;
    base.idleTimeoutMs = 20000;
    auto sitemapError = [&](const std::string& source) {
        try {
            readSitemap(source, httpSitemapFetch(base), limits);
        } catch (const SitemapError& e) {
            return std::string(e.what());
        }
        return std::string("read");
    };
    const EndlessCase cases[] = {
        {"sitemap download", [&] { return sitemapError(bare.url("/sitemap.xml")); },
         "The sitemap " + bare.url("/sitemap.xml") + " is larger than 1 MB"},
        {"sitemap download announced too large",
         [&] { return sitemapError(announced.url("/sitemap.xml")); },
         "The sitemap " + announced.url("/sitemap.xml") + " is larger than 1 MB"},
        {"sitemap from an endless pipe",
         [&] {
             fifo = std::make_unique<test::FifoWriter>(dir.file("sitemap.xml"));
             return sitemapError(dir.file("sitemap.xml"));
         },
         "The sitemap " + dir.file("sitemap.xml") + " is larger than 1 MB"},
        {"sitemap from /dev/zero", [&] { return sitemapError("/dev/zero"); },
         "The sitemap /dev/zero is larger than 1 MB"},
        {"key file download",
         [&] { return checkIndexNowKey(bare.url("/"), "0123456789abcdef", "", base).message; },
         "The key file " + bare.url("/0123456789abcdef.txt") +
             " could not be fetched (63: the server sent a body of more than the 4096 bytes "
             "allowed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::expectBoundedCase(c.what, 30.0, kMemoryBoundKb, [&] {
            const std::string message = c.run();
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
        });
        fifo.reset();
    }
}

// At the limit a sitemap is still read; one byte more is refused, from a file and from a
// server alike.
TEST(DownloadLimits, ASitemapOfExactlyTheLimitIsRead) {
    const std::string head = "<urlset><url><loc>https://s.example/</loc></url></urlset>";
    const test::TempDir dir;
    std::string atLimit = head;
    atLimit.insert(8, std::string(4096 - head.size(), ' '));
    ASSERT_EQ(atLimit.size(), 4096u);
    test::writeBytes(dir.file("at.xml"), atLimit);
    test::writeBytes(dir.file("over.xml"), atLimit + " ");
    auto serving = [](std::string body) {
        return [body](PeerConnection& c) {
            if (c.readUntil(""))
                c.send("HTTP/1.0 200 OK\r\n\r\n" + body);
        };
    };
    ScriptedPeer atPeer(serving(atLimit));
    ScriptedPeer overPeer(serving(atLimit + " "));
    SitemapLimits limits;
    limits.maxBytes = 4096;
    const HttpRequest base;
    for (const std::string& source : {dir.file("at.xml"), atPeer.url("/s.xml")}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(readSitemap(source, httpSitemapFetch(base), limits).size(), 1u);
    }
    for (const std::string& source : {dir.file("over.xml"), overPeer.url("/s.xml")}) {
        SCOPED_TRACE(source);
        try {
            readSitemap(source, httpSitemapFetch(base), limits);
            ADD_FAILURE() << "read";
        } catch (const SitemapError& e) {
            EXPECT_NE(std::string(e.what()).find(source + " is larger than 4 KB"),
                      std::string::npos)
                << e.what();
        }
    }
}

} // namespace
} // namespace veltrop

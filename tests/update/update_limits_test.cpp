// A data update against servers that stall, trickle or never stop sending: the download
// ends within its idle time-out or at its size cap, says why, and leaves nothing behind.
#include "core/base/app_dir.h"
#include "core/submit/http_client.h"
#include "core/update/data_update.h"
#include "tests/peers/engine_simulator.h"
#include "tests/peers/scripted_peer.h"
#include "tests/support/bounded_case.h"
#include "tests/support/content_encoding.h"
#include "tests/support/test_support.h"
#include "tests/update/update_settings.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/time.h>

namespace veltrop {
namespace {

using namespace std::chrono_literals;
using test::EngineSimulator;
using test::PeerConnection;
using test::ScriptedPeer;
using test::TempDir;

// Growth of this process's peak memory allowed for one hostile server: the download goes
// to the file, never into memory.
constexpr long kMemoryBoundKb = 16L * 1024;

// A peer that reads the request, then does what the case says.
ScriptedPeer::Script afterRequest(const std::function<void(PeerConnection&)>& then) {
    return [then](PeerConnection& c) {
        if (c.readUntil(""))
            then(c);
    };
}

class UpdateLimits : public ::testing::Test {
protected:
    TempDir dir;
    test::UpdateMessages platform;
    HttpClient client;

    void SetUp() override { test::writeBytes(dir.file("data/sites.vlx"), "old index\r\n"); }

    // Runs the update with a 1-second idle time-out and a 1 MB cap; it must end within
    // 10 seconds and the memory bound.
    UpdateResult run(const std::string& url, const std::string& what = "update") {
        DataUpdate update(AppDir(dir.path()), test::updateSettings(url), platform);
        update.idleTimeoutMs = 1000;
        update.limits.maxTotalBytes = 1 << 20;
        UpdateResult result;
        test::expectBoundedCase(what, 10.0, kMemoryBoundKb, [&] { result = update.start(client); });
        return result;
    }
    void expectNothingLeft() {
        EXPECT_FALSE(test::exists(dir.file("vleng.zip")));
        EXPECT_EQ(test::readBytes(dir.file("data/sites.vlx")), "old index\r\n");
    }
};

TEST_F(UpdateLimits, ASilentOrTricklingServerEndsTheDownloadAtTheIdleTimeOut) {
    struct Case {
        const char* what;
        ScriptedPeer::Script script;
    } cases[] = {
        {"silent after the request", afterRequest([](PeerConnection& c) { c.waitForClose(); })},
        {"silent after the headers", afterRequest([](PeerConnection& c) {
             c.send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n");
             c.waitForClose();
         })},
        {"one byte a second", afterRequest([](PeerConnection& c) {
             c.send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n");
             while (c.send("x") && c.pause(1s)) {
             }
         })},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform.messages.clear();
        ScriptedPeer peer(c.script);
        const auto result = run(peer.url("/vleng.zip"), c.what);
        EXPECT_EQ(result.outcome, UpdateOutcome::DownloadFailed);
        EXPECT_EQ(result.failure, "28: the server sent less than 512 bytes a second for 1 seconds");
        EXPECT_EQ(platform.messages, std::vector<std::string>{result.failure});
        expectNothingLeft();
    }
}

TEST_F(UpdateLimits, ABodyBeyondTheCapIsRefusedWhileItArrivesOrBeforeItStarts) {
    EngineSimulator server;
    server.setRawAnswer("/huge", EngineSimulator::rawResponse(
                                     "200 OK", {{"Content-Length", "999999999999"}}, "PK"));
    // A few kilobytes on the wire that decode to 8 MB: the cap counts the decoded bytes.
    const std::string bomb = test::contentEncoded("gzip", std::string(8 << 20, '\0'));
    server.setRawAnswer(
        "/gzip-bomb",
        EngineSimulator::rawResponse(
            "200 OK",
            {{"Content-Encoding", "gzip"}, {"Content-Length", std::to_string(bomb.size())}}, bomb));
    struct Case {
        const char* path;
        const char* failure;
    } cases[] = {
        {"/endless", "63: the server sent a body of more than the 1048576 bytes allowed"},
        {"/size/2000000", "63: the server announced a body of 2000000 bytes, more than the "
                          "1048576 bytes allowed"},
        {"/huge", "63: the server announced a body of 999999999999 bytes, more than the "
                  "1048576 bytes allowed"},
        {"/gzip-bomb", "63: the server sent a body of more than the 1048576 bytes allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = run(server.url(c.path), c.path);
        EXPECT_EQ(result.outcome, UpdateOutcome::DownloadFailed);
        EXPECT_EQ(result.failure, c.failure);
        expectNothingLeft();
    }
    // Exactly at the cap is still an archive (here a refused one: it is no ZIP).
    const auto atCap = run(server.url("/size/1048576"));
    EXPECT_EQ(atCap.outcome, UpdateOutcome::ExtractionFailed) << atCap.failure;
}

// The update's time-out is a setting, and veltrop-cli update --timeout overrides it.
TEST_F(UpdateLimits, TheCommandLineTakesTheTimeOutFromTheSettingOrItsOption) {
    ScriptedPeer peer(afterRequest([](PeerConnection& c) { c.waitForClose(); }));
    ASSERT_EQ(test::runCliIn(dir, {"settings", "set", "UpdateURL=" + peer.url("/vleng.zip"),
                                   "UpdateTimeOut=1"})
                  .exitCode,
              0);
    for (const auto& args : {std::vector<std::string>{"update"},
                             std::vector<std::string>{"update", "--timeout", "2"}}) {
        const auto start = std::chrono::steady_clock::now();
        const auto r = test::runCliIn(dir, args);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.exitCode, 1);
        const std::string limit = args.size() == 1 ? "1" : "2";
        EXPECT_NE(r.err.find("28: the server sent less than 512 bytes a second for " + limit +
                             " seconds"),
                  std::string::npos)
            << r.err;
        EXPECT_LT(took, 15.0);
    }
    EXPECT_NE(test::runCliIn(dir, {"update", "--timeout", "0"}).exitCode, 0);
}

// What an update killed half-way left (a partial archive, a staging folder) goes before
// the next download starts.
TEST_F(UpdateLimits, TheLeftoversOfAKilledUpdateGoBeforeTheNextOne) {
    test::writeBytes(dir.file("vleng.zip"), "half an archive");
    test::writeBytes(dir.file("data/.update-Ab12Cd/sites.vlx"), "staged");
    test::makeDirs(dir.file("data/.update-keep"));
    EngineSimulator server;
    server.setRawAnswer("/vleng.zip", EngineSimulator::rawResponse("404 Not Found", {}, "gone"));
    // The files must be older than this process: give them an old time.
    const timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimes(dir.file("vleng.zip").c_str(), old);
    ::utimes(dir.file("data/.update-Ab12Cd").c_str(), old);
    EXPECT_EQ(run(server.url("/vleng.zip")).outcome, UpdateOutcome::DownloadFailed);
    EXPECT_FALSE(test::exists(dir.file("vleng.zip")));
    EXPECT_FALSE(test::exists(dir.file("data/.update-Ab12Cd/sites.vlx")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("data/.update-keep")));
}

} // namespace
} // namespace veltrop

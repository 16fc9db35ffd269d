/*
 * Tests DataUpdate, which downloads the engine data archive and unpacks it into data/. The first
 * fixture calls its event methods directly and checks the log, status, percent and bar they
 * produce. The second runs the whole update through HttpClient against a local EngineSimulator, or
 * against an HTTPS TlsWebPeer. It then checks the installed files, update.log, the messages shown
 * and the requests the server saw. Each case starts from a known data/ folder and log, so
 * dataUnchanged can tell whether a failure touched anything. The last test covers rebuilding the
 * engine list after the window closes.
 */
#include "core/app/app_state.h"
#include "core/app/engine_choice.h"
#include "core/submit/http_client.h"
#include "core/update/data_update.h"
#include "tests/peers/engine_simulator.h"
#include "tests/support/content_encoding.h"
#include "tests/support/test_authority.h"
#include "tests/support/test_support.h"
#include "tests/support/tls_web_peer.h"
#include "tests/update/update_settings.h"
#include "tests/update/zip_builder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace veltrop {
namespace {

using test::crlf;
using test::EngineSimulator;
using test::TempDir;
using test::updateSettings;

// The simulator serves the archive at this path. The tests also check that no vleng.zip is left in
// the application folder afterwards.
constexpr const char* kArchivePath = "/veltrop/engines/vleng.zip";

// Records every status, percent and bar change in order. messages, which holds what was shown to
// the user, comes from test::UpdateMessages.
struct Recorder : test::UpdateMessages {
    std::vector<std::string> statuses;
    std::vector<int> percents;
    std::vector<ProgressBar> bars;
    void statusChanged(const std::string& text) override { statuses.push_back(text); }
    void percentChanged(int p) override { percents.push_back(p); }
    void progressChanged(const ProgressBar& bar) override { bars.push_back(bar); }
};

// Builds an expected bar so that EXPECT_EQ can compare whole ProgressBar values.
ProgressBar bar(std::int64_t min, std::int64_t max, std::int64_t position) {
    ProgressBar b;
    b.min = min;
    b.max = max;
    b.position = position;
    return b;
}

class UpdateEvents : public ::testing::Test {
protected:
    TempDir dir;
    Recorder recorder;
    // The loopback address with port 9 is never contacted here, because these tests call the event
    // methods by hand; the URL only has to be well formed.
    DataUpdate update{AppDir(dir.path()), updateSettings("http://127.0.0.1:9/vleng.zip"), recorder};
};

TEST_F(UpdateEvents, ContentLengthInAnyLetterCaseSetsTheExpectedSize) {
    update.header("Content-Type", "application/zip");
    // Before any Content-Length the expected size is 2147483647, the largest signed 32-bit value,
    // and the bar's maximum follows it.
    EXPECT_EQ(update.expectedSize(), 2147483647);
    EXPECT_EQ(update.bar().max, 2147483647);
    update.header("content-length", "102400");
    EXPECT_EQ(update.expectedSize(), 102400);
    // A value that is not a number leaves the size as it was, though the header is still logged.
    update.header("CONTENT-LENGTH", "many");
    EXPECT_EQ(update.expectedSize(), 102400);
    EXPECT_EQ(update.bar().max, 102400);
    EXPECT_EQ(update.log(), (std::vector<std::string>{"Header: Content-Type:application/zip",
                                                      "Header: content-length:102400",
                                                      "Header: CONTENT-LENGTH:many"}));
}

TEST_F(UpdateEvents, TransferReportsReplaceTheLastLogLine) {
    update.connected(0, "Connected to 127.0.0.1 port 9");
    update.header("Content-Length", "102400");
    // 51200 of 102400 bytes is shown as 50K of 100K, after division by 1024, and gives 50 percent.
    update.transfer(51200);
    EXPECT_EQ(update.status(), "Received 50K of 100K");
    EXPECT_EQ(update.percent(), 50);
    EXPECT_EQ(update.bar().position, 51200);
    update.transfer(102400);
    // Only one transfer line remains: the report for 102400 replaced the one for 51200.
    EXPECT_EQ(update.log(), (std::vector<std::string>{"Connected: Connected to 127.0.0.1 port 9",
                                                      "102400 bytes written"}));
    EXPECT_EQ(update.percent(), 100);
    // More than was announced: the bar and the counter stay at their ends.
    update.transfer(300000);
    EXPECT_EQ(update.percent(), 100);
    EXPECT_EQ(update.bar().position, 102400);
    update.disconnected(200, "200 OK");
    EXPECT_EQ(update.log().back(), "Disconnected: 200 OK");
}

TEST_F(UpdateEvents, WithoutContentLengthTheTotalIsTheLargestSizeAndTheCounterStaysAtZero) {
    update.transfer(3000000);
    // Without a length the total is 2147483647 bytes, shown as 2097151K. 3000000 bytes shows as
    // 2929K, with each figure divided by 1024 and rounded down. The percent stays at 0.
    EXPECT_EQ(update.status(), "Received 2929K of 2097151K");
    EXPECT_EQ(update.percent(), 0);
    // A large download does not overflow the share.
    update.header("Content-Length", "2000000000");
    // 1500000000 times 100 is 150000000000, beyond a 32-bit int, so the share has to be computed
    // in wider arithmetic. The result is 75.
    update.transfer(1500000000);
    EXPECT_EQ(update.percent(), 75);
}

TEST_F(UpdateEvents, ExtractionEventsMoveTheBarAsTheWindowShowsThem) {
    update.fileStarted(1000); // one step, at once at its end
    EXPECT_EQ(update.bar(), bar(1, 1, 1));
    update.fileStarted(100000); // 100000 div 32768
    EXPECT_EQ(update.bar(), bar(1, 3, 1));
    for (int i = 0; i < 3; ++i)
        update.progressStep();
    EXPECT_EQ(update.bar(), bar(1, 3, 3));
    // 65536 is exactly two steps of 32768 bytes, so the bar runs from 1 to 2.
    update.fileStarted(65536);
    EXPECT_EQ(update.bar(), bar(1, 2, 1));
    // After a batch ends, the bar switches to a scale from 1 to 10.
    update.batchEnded();
    EXPECT_EQ(update.bar(), bar(1, 10, 1));

    // A message with code 0 sets the status and moves the batch bar one step without showing
    // anything.
    update.message(0, "Unzipped sites.vlx");
    EXPECT_EQ(update.status(), "Unzipped sites.vlx");
    EXPECT_EQ(update.bar().position, 2);
    EXPECT_TRUE(recorder.messages.empty());
    // Code 3, unlike 0, is shown to the user with the prefix. Both messages go to the log as their
    // bare text.
    update.message(3, "bad entry");
    EXPECT_EQ(recorder.messages, std::vector<std::string>{"Error Msg from DLL: bad entry"});
    update.directoryUpdated();
    EXPECT_EQ(update.log(),
              (std::vector<std::string>{"Unzipped sites.vlx", "bad entry", "Dir Update"}));
}

// The whole update against a local server.
class UpdateOverHttp : public ::testing::Test {
protected:
    TempDir dir;
    EngineSimulator server;
    Recorder recorder;
    HttpClient client;
    // A folder entry, a small index and a 70000-byte file that spans several 32768-byte extraction
    // steps.
    std::string archive = test::zipBytes({{"engines/", "", true},
                                          {"engines/sites.vlx", "Lycos\r\nYahoo\r\n"},
                                          {"Yahoo.vlx", test::noise(70000)}});

    // data/ starts with an old index and a file the archive does not hold, and update.log starts
    // with one line. Tests can then see whether the update replaced, kept or rewrote each of them.
    void SetUp() override {
        test::writeBytes(dir.file("data/sites.vlx"), "old index\r\n");
        test::writeBytes(dir.file("data/Excite.vlx"), "excite\r\n");
        test::writeBytes(dir.file("update.log"), "previous log\r\n");
    }
    // Each call builds a fresh DataUpdate against the simulator and keeps its last status, for
    // checks after the update is gone.
    UpdateResult run() {
        DataUpdate update(AppDir(dir.path()), updateSettings(server.url(kArchivePath)), recorder);
        auto result = update.start(client);
        finalStatus = update.status();
        return result;
    }
    std::string connectedLine() const {
        return "Connected: Connected to 127.0.0.1 port " + std::to_string(server.port());
    }
    // True while data/ is as SetUp left it: the old index, and no Yahoo.vlx from the archive.
    bool dataUnchanged() const {
        return test::readBytes(dir.file("data/sites.vlx")) == "old index\r\n" &&
               !test::exists(dir.file("data/Yahoo.vlx"));
    }
    std::string finalStatus;
};

TEST_F(UpdateOverHttp, AGoodArchiveIsInstalledAndLogged) {
    const std::string size = std::to_string(archive.size());
    // The exact length is announced so that the percent can reach 100 and the received line shows
    // both sizes the same.
    server.setRawAnswer(
        kArchivePath,
        EngineSimulator::rawResponse(
            "200 OK", {{"Content-Type", "application/zip"}, {"Content-Length", size}}, archive));

    const auto result = run();

    EXPECT_EQ(result.outcome, UpdateOutcome::Complete);
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(test::readBytes(dir.file("data/sites.vlx")), "Lycos\r\nYahoo\r\n");
    EXPECT_EQ(test::readBytes(dir.file("data/Yahoo.vlx")), test::noise(70000));
    // Files that are not in the archive are left in place.
    EXPECT_EQ(test::readBytes(dir.file("data/Excite.vlx")), "excite\r\n");
    // The downloaded archive is deleted once it has been extracted.
    EXPECT_FALSE(test::exists(dir.file("vleng.zip")));
    // On success the log file is rewritten with CR LF lines, and the previous content is gone.
    EXPECT_EQ(test::readBytes(dir.file("update.log")),
              crlf({"Starting Update", "About to Get file", connectedLine(),
                    "Header: Content-Type:application/zip", size + " bytes written",
                    "Disconnected: 200 OK", "Got File", "About to Unzip", "Unzipped sites.vlx",
                    "Unzipped Yahoo.vlx", "Dir Update"}));
    EXPECT_EQ(recorder.messages, std::vector<std::string>{"Data File Update Complete"});
    EXPECT_EQ(finalStatus, "Data Update Complete");
    // Kilobytes are rounded down, and once the whole archive has arrived the same figure stands on
    // both sides of the received line.
    const std::string kb = std::to_string(archive.size() / 1024);
    ASSERT_GE(recorder.statuses.size(), 6u);
    EXPECT_EQ(recorder.statuses.front(), "Logging in to Norvane Server");
    // Only the first status and the last five are checked as they stand; the ones in between are
    // looked for by content.
    const std::vector<std::string> tail(recorder.statuses.end() - 5, recorder.statuses.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Unzipping Data Files...", "Unzipped sites.vlx",
                                              "Unzipped Yahoo.vlx", "Deleting Archive...",
                                              "Data Update Complete"}));
    EXPECT_NE(std::find(recorder.statuses.begin(), recorder.statuses.end(),
                        "Received " + kb + "K of " + kb + "K"),
              recorder.statuses.end());
    EXPECT_EQ(recorder.percents.back(), 100);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, kArchivePath);
    // The update names itself with this User-Agent in its single GET.
    EXPECT_EQ(requests[0].header("User-Agent"), "Veltrop");
}

TEST_F(UpdateOverHttp, TheSizeIsFoundWithoutContentLengthOrWithALowerCaseOne) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> headers;
        // Without a length the total is the largest size, so the percent stays at 0 even after the
        // whole archive arrived. A lower-case length gives 100.
        int percent;
    } cases[] = {
        {"none", {{"Content-Type", "application/zip"}}, 0},
        {"lower case", {{"content-length", std::to_string(archive.size())}}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset so that percents.back() holds this case's last value.
        recorder = {};
        server.setRawAnswer(kArchivePath,
                            EngineSimulator::rawResponse("200 OK", c.headers, archive));
        EXPECT_EQ(run().outcome, UpdateOutcome::Complete);
        EXPECT_EQ(recorder.percents.back(), c.percent);
        EXPECT_EQ(test::readBytes(dir.file("data/sites.vlx")), "Lycos\r\nYahoo\r\n");
        const auto log = test::readBytes(dir.file("update.log"));
        EXPECT_NE(log.find(std::to_string(archive.size()) + " bytes written\r\n"),
                  std::string::npos);
        // Puts the old index back so that the next case starts from the same data.
        test::writeBytes(dir.file("data/sites.vlx"), "old index\r\n");
    }
}

// A server may send the archive gzip- or deflate-encoded, asked or not: it is decoded as it
// arrives and installed as a plain one is.
TEST_F(UpdateOverHttp, AnArchiveSentWithAContentEncodingIsDecodedAndInstalled) {
    // Each encoding gets a fresh old index, so each case shows its own installation.
    for (const char* encoding : {"gzip", "deflate"}) {
        SCOPED_TRACE(encoding);
        test::writeBytes(dir.file("data/sites.vlx"), "old index\r\n");
        server.setRawAnswer(kArchivePath,
                            EngineSimulator::rawResponse("200 OK",
                                                         {{"Content-Type", "application/zip"},
                                                          {"Content-Encoding", encoding}},
                                                         test::contentEncoded(encoding, archive)));
        const auto result = run();
        EXPECT_EQ(result.outcome, UpdateOutcome::Complete) << result.failure;
        EXPECT_EQ(test::readBytes(dir.file("data/sites.vlx")), "Lycos\r\nYahoo\r\n");
        EXPECT_EQ(test::readBytes(dir.file("data/Yahoo.vlx")), test::noise(70000));
        EXPECT_FALSE(test::exists(dir.file("vleng.zip")));
    }
}

TEST_F(UpdateOverHttp, AFailedDownloadIsShownAndExtractsNothing) {
    const std::string size = std::to_string(archive.size());
    struct Case {
        const char* what;
        std::string response;
        const char* message; // empty: any text from the client
    } cases[] = {
        {"error status", EngineSimulator::rawResponse("404 Not Found", {}, "<html>gone</html>"),
         "151: 404 Not Found"},
        {"redirect",
         EngineSimulator::rawResponse("302 Found", {{"Location", "http://127.0.0.1:9/"}}, ""),
         "151: 302 Found"},
        {"cut short",
         EngineSimulator::rawResponse("200 OK", {{"Content-Length", size}},
                                      archive.substr(0, archive.size() / 2)),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.messages.clear();
        server.setRawAnswer(kArchivePath, c.response);
        const auto result = run();
        EXPECT_EQ(result.outcome, UpdateOutcome::DownloadFailed);
        ASSERT_EQ(recorder.messages.size(), 1u);
        // An empty expected message skips the exact comparison.
        if (*c.message) {
            EXPECT_EQ(recorder.messages[0], c.message);
        }
        EXPECT_EQ(result.failure, recorder.messages[0]);
        EXPECT_TRUE(dataUnchanged());
        // A failed download leaves update.log as it was.
        EXPECT_EQ(test::readBytes(dir.file("update.log")), "previous log\r\n");
    }
}

TEST_F(UpdateOverHttp, ARefusedArchiveLeavesTheDataAsItWasAndSaysWhy) {
    std::string corrupt = test::zipBytes(
        {{"sites.vlx", "new index"}, {"Yahoo.vlx", test::noise(5000), false, 0, true}});
    // Flips bits 100 bytes past the end of the 9-character name Yahoo.vlx, inside that entry's
    // stored content, so the archive stays readable and the damage is found only in the data.
    corrupt[corrupt.find("Yahoo.vlx") + 9 + 100] ^= 0x5a; // inside the stored data
    struct Case {
        const char* what;
        std::string body;
        const char* reason;
    } cases[] = {
        {"corrupt", corrupt, "is damaged"},
        {"truncated", archive.substr(0, archive.size() - 30), "not a readable ZIP archive"},
        {"parent folder", test::zipBytes({{"sites.vlx", "new"}, {"../sites.vlx", "evil"}}),
         "names a parent folder"},
        {"absolute", test::zipBytes({{"sites.vlx", "new"}, {"/tmp/x.vlx", "evil"}}),
         "absolute name"},
        {"link",
         test::zipBytes({{"sites.vlx", "new"}, {"Yahoo.vlx", "/etc/passwd", false, S_IFLNK}}),
         "is a link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.messages.clear();
        server.setRawAnswer(
            kArchivePath,
            EngineSimulator::rawResponse(
                "200 OK", {{"Content-Length", std::to_string(c.body.size())}}, c.body));
        const auto result = run();
        EXPECT_EQ(result.outcome, UpdateOutcome::ExtractionFailed);
        EXPECT_NE(result.failure.find(c.reason), std::string::npos) << result.failure;
        // Every refusal starts with this prefix, and the final status is the same text.
        EXPECT_EQ(result.failure.rfind("Data files were not updated: ", 0), 0u);
        EXPECT_EQ(finalStatus, result.failure);
        ASSERT_EQ(recorder.messages.size(), 1u);
        // The message shown carries the prefix and the same reason.
        EXPECT_EQ(recorder.messages[0].rfind("Error Msg from DLL: ", 0), 0u);
        EXPECT_NE(recorder.messages[0].find(c.reason), std::string::npos);
        EXPECT_TRUE(dataUnchanged());
        EXPECT_FALSE(test::exists(dir.file("vleng.zip")));
        EXPECT_EQ(test::readBytes(dir.file("update.log")), "previous log\r\n");
    }
}

// Closing the window cancels the update from the GUI thread: a download that never ends
// stops long before any time-out, an extraction stops before data/ is touched, and neither
// shows a message or writes the log.
TEST_F(UpdateOverHttp, CancelFromAnotherThreadEndsTheDownload) {
    // The stall path is one whose download never ends, as the comment above the test says.
    DataUpdate update(AppDir(dir.path()), updateSettings(server.url("/stall")), recorder);
    UpdateResult result;
    // start blocks until the update ends, so it runs on a worker thread while this thread cancels.
    std::thread worker([&] { result = update.start(client); });
    // Waiting for the request to reach the server makes the cancel fall during the download and
    // not before it starts.
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(5)));
    const auto pressed = std::chrono::steady_clock::now();
    update.cancel();
    worker.join();
    // Five seconds is far below any time-out, so meeting it shows that the cancel cut the transfer
    // short.
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(5));
    EXPECT_EQ(result.outcome, UpdateOutcome::Cancelled);
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_TRUE(dataUnchanged());
    EXPECT_FALSE(test::exists(dir.file("vleng.zip")));
    EXPECT_EQ(test::readBytes(dir.file("update.log")), "previous log\r\n");
    // Once cancelled, the update does not start again.
    EXPECT_EQ(update.start(client).outcome, UpdateOutcome::Cancelled);
    // The second start sent no request.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(UpdateOverHttp, CancelDuringTheExtractionLeavesTheDataAsItWas) {
    // Cancels from inside the status callback, the moment extraction begins, on the thread that
    // runs start.
    struct CancelAtUnzip : Recorder {
        DataUpdate* update = nullptr;
        void statusChanged(const std::string& text) override {
            Recorder::statusChanged(text);
            if (text == "Unzipping Data Files...")
                update->cancel();
        }
    } cancelling;
    // No Content-Length is sent here, so the download ends with the stream.
    server.setRawAnswer(kArchivePath, EngineSimulator::rawResponse("200 OK", {}, archive));
    DataUpdate update(AppDir(dir.path()), updateSettings(server.url(kArchivePath)), cancelling);
    // Set after construction, because the update needs the recorder first.
    cancelling.update = &update;
    EXPECT_EQ(update.start(client).outcome, UpdateOutcome::Cancelled);
    EXPECT_TRUE(cancelling.messages.empty());
    EXPECT_TRUE(dataUnchanged());
    EXPECT_FALSE(test::exists(dir.file("vleng.zip")));
    EXPECT_EQ(test::readBytes(dir.file("update.log")), "previous log\r\n");
}

TEST_F(UpdateOverHttp, TheSettingsProxyCarriesTheDownload) {
    EngineSimulator proxy;
    proxy.setRawAnswer("/vleng.zip", EngineSimulator::rawResponse("200 OK", {}, archive));
    // The host and port given to updateSettings make the proxy carry the request to the server's
    // URL.
    DataUpdate update(AppDir(dir.path()),
                      updateSettings(server.url("/vleng.zip"), "127.0.0.1", proxy.port()),
                      recorder);
    EXPECT_EQ(update.start(client).outcome, UpdateOutcome::Complete);
    ASSERT_EQ(proxy.requests().size(), 1u);
    // The proxy receives the absolute URL as its request target, and the real server sees no
    // request.
    EXPECT_EQ(proxy.requests()[0].target, server.url("/vleng.zip"));
    EXPECT_TRUE(server.requests().empty());
}

// An update server whose certificate comes from a private authority: the archive arrives
// (gzip-encoded here) once the CAFile setting names the authority, and a file that cannot be
// read is named with its setting.
TEST_F(UpdateOverHttp, AnHttpsServerOfAPrivateAuthorityIsTrustedThroughTheCertificateFile) {
    const test::TestAuthority authority;
    test::TlsWebPeer secure(authority.server());
    // Served gzip-encoded, so the same runs also check decoding over TLS.
    secure.putFile("vleng.zip", archive, test::TlsWebPeer::Encoding::Gzip);
    struct Case {
        const char* what;
        std::string caFile;
        UpdateOutcome outcome;
        std::string message; // the start of the message shown
    } cases[] = {
        {"no setting", "", UpdateOutcome::DownloadFailed, "60: SSL certificate problem"},
        {"a file that cannot be read", "/nonexistent/authority.pem", UpdateOutcome::DownloadFailed,
         "77: the certificate file named by the setting CAFile cannot be read "
         "(/nonexistent/authority.pem: No such file or directory)"},
        {"the server's authority", authority.certificate(), UpdateOutcome::Complete,
         "Data File Update Complete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.messages.clear();
        // A plain Settings, so only the URL and CAFile differ between the cases.
        auto settings = std::make_shared<Settings>();
        settings->endpoints.updateUrl = secure.url("/vleng.zip");
        settings->caFile = c.caFile;
        DataUpdate update(AppDir(dir.path()), settings, recorder);
        const UpdateResult result = update.start(client);
        EXPECT_EQ(result.outcome, c.outcome) << result.failure;
        ASSERT_EQ(recorder.messages.size(), 1u);
        EXPECT_EQ(recorder.messages[0].rfind(c.message, 0), 0u) << recorder.messages[0];
        // Data changes only in the case that completes.
        EXPECT_EQ(dataUnchanged(), c.outcome != UpdateOutcome::Complete);
    }
}

TEST(UpdateWindow, ClosingReloadsTheIndexWithoutTheCustomEngines) {
    TempDir dir;
    test::writeBytes(dir.file("data/sites.vlx"), crlf({"Yahoo", "excite", "Alta Vista"}));
    AppState state;
    state.dir = AppDir(dir.path());
    state.availableEngines = {"Custom One", "Old"};
    // The names are read from data/sites.vlx, and the custom and old entries are dropped. The
    // order is case-insensitive: a plain byte order would put "Yahoo" before "excite".
    reloadEnginesAfterUpdate(state);
    EXPECT_EQ(state.availableEngines, (std::vector<std::string>{"Alta Vista", "excite", "Yahoo"}));
    // The heading counts the three names read from the file.
    EXPECT_EQ(state.availableHeading, "3 Search Engines Available");
}

} // namespace
} // namespace veltrop

/*
 * Runs the command-line program's update command against a local engine simulator and checks what
 * it prints, logs and writes. The fixture points the UpdateURL setting at the simulator and seeds
 * two data files; each test then sets the simulator's raw answer before running the command. The
 * success test pins exact stdout and update.log lines; the failure test checks a non-zero exit,
 * the error text on stderr and an unchanged data file.
 */
#include "tests/peers/engine_simulator.h"
#include "tests/support/test_support.h"
#include "tests/update/zip_builder.h"

#include <gtest/gtest.h>

namespace veltrop {
namespace {

using test::EngineSimulator;
using test::TempDir;

class UpdateCli : public ::testing::Test {
protected:
    TempDir dir;
    EngineSimulator server;
    test::CliResult run(const std::vector<std::string>& args) const {
        return test::runCliIn(dir, args);
    }
    void SetUp() override {
        ASSERT_EQ(
            run({"settings", "set", "UpdateURL=" + server.url("/engines/vleng.zip")}).exitCode, 0);
        test::writeBytes(dir.file("data/sites.vlx"), "old\r\n");
        test::writeBytes(dir.file("data/custeng.vlx"), "Mine\r\n");
    }
};

TEST_F(UpdateCli, PrintsTheLogAndTheCompletion) {
    const std::string archive = test::zipBytes({{"sites.vlx", "Yahoo\r\nLycos\r\n"}});
    server.setRawAnswer(
        "/engines/vleng.zip",
        EngineSimulator::rawResponse("200 OK", {{"Content-Length", std::to_string(archive.size())}},
                                     archive));
    const auto r = run({"update"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The reported count equals the archive's size, the same value sent as Content-Length.
    const std::string bytes = std::to_string(archive.size()) + " bytes written";
    const std::string connected =
        "Connected: Connected to 127.0.0.1 port " + std::to_string(server.port());
    EXPECT_EQ(r.out, "Starting Update\nAbout to Get file\n" + connected + "\n" + bytes +
                         "\nDisconnected: 200 OK\nGot File\nAbout to Unzip\nUnzipped sites.vlx\n"
                         "Dir Update\nData File Update Complete\n2 Search Engines Available\n");
    // The log holds the same lines as stdout up to "Dir Update", each ending in CRLF; the
    // completion and engine-count lines are printed but not logged.
    EXPECT_EQ(test::readBytes(dir.file("update.log")),
              test::crlf({"Starting Update", "About to Get file", connected, bytes,
                          "Disconnected: 200 OK", "Got File", "About to Unzip",
                          "Unzipped sites.vlx", "Dir Update"}));
    EXPECT_EQ(test::readBytes(dir.file("data/sites.vlx")), "Yahoo\r\nLycos\r\n");
}

TEST_F(UpdateCli, FailuresEndWithAnErrorCode) {
    server.setRawAnswer("/engines/vleng.zip",
                        EngineSimulator::rawResponse("500 Internal Server Error", {}, "oops"));
    auto r = run({"update"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("151: 500 Internal Server Error"), std::string::npos);
    EXPECT_EQ(r.out.find("Data File Update Complete"), std::string::npos);

    // The second run reuses the same folder: an archive naming a parent folder is refused at
    // extraction, so stderr carries both error prefixes and sites.vlx keeps its old bytes.
    const std::string hostile = test::zipBytes({{"../sites.vlx", "evil"}});
    server.setRawAnswer("/engines/vleng.zip", EngineSimulator::rawResponse("200 OK", {}, hostile));
    r = run({"update"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("Error Msg from DLL: "), std::string::npos);
    EXPECT_NE(r.err.find("Data files were not updated: "), std::string::npos);
    EXPECT_EQ(r.out.find("Data File Update Complete"), std::string::npos);
    EXPECT_EQ(test::readBytes(dir.file("data/sites.vlx")), "old\r\n");
}

} // namespace
} // namespace veltrop

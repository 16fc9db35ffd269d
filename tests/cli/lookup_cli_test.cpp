/*
 * Tests the lookup command, which builds a search URL from an engine name and search words, prints
 * it, and with --open passes it to xdg-open found on PATH. FakeOpener puts a recording script
 * first on PATH for one test and restores PATH when destroyed; the fixture points the HotBot
 * lookup at a local base before each test. The engine name matches with or without its space and
 * in any case.
 */
#include "tests/support/test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace veltrop {
namespace {

using test::runCli;
using test::TempDir;

// Puts a stand-in for the desktop's URL opener first on PATH: it records its argument
// and exits with the given code.
class FakeOpener {
public:
    // The script writes its first argument without a newline to "opened", so opened() can compare
    // it exactly, then exits with the given code.
    explicit FakeOpener(int exitCode) {
        const std::string script = bin_.file("xdg-open");
        test::writeBytes(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + bin_.file("opened") +
                                     "'\nexit " + std::to_string(exitCode) + "\n");
        ::chmod(script.c_str(), 0755);
        // An unset PATH is saved as empty and restored as an empty PATH.
        const char* old = std::getenv("PATH");
        oldPath_ = old ? old : "";
        ::setenv("PATH", (bin_.path() + ":" + oldPath_).c_str(), 1);
    }
    ~FakeOpener() { ::setenv("PATH", oldPath_.c_str(), 1); }
    // Empty when the script never ran.
    std::string opened() const {
        return test::exists(bin_.file("opened")) ? test::readBytes(bin_.file("opened")) : "";
    }

private:
    TempDir bin_;
    std::string oldPath_;
};

class LookupCli : public ::testing::Test {
protected:
    TempDir dir;
    test::CliResult run(const std::vector<std::string>& args) const {
        return test::runCliIn(dir, args);
    }
    void SetUp() override {
        ASSERT_EQ(run({"settings", "set", "Lookup.HotBot=http://127.0.0.1:9"}).exitCode, 0);
    }
};

// The search words "blue widgets" appear in MT as blue+widgets; the rest comes from the engine's
// lookup definition.
constexpr const char* kHotBotUrl =
    "http://127.0.0.1:9/hResult.html/?SM=MC&MT=blue+widgets&DV=7&RG=.com&DC=10&DE=2"
    "&OPs=MDRTP&_v=2&DU=days&SW=web&search.x=20&search.y=9";

TEST_F(LookupCli, PrintsTheUrlAndOpensItOnRequest) {
    FakeOpener opener(0);
    auto r = run({"lookup", "hot bot", "blue widgets"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::string(kHotBotUrl) + "\n");
    // Without --open nothing is launched.
    EXPECT_EQ(opener.opened(), "");

    r = run({"lookup", "HotBot", "blue widgets", "--open"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(opener.opened(), kHotBotUrl);
}

TEST_F(LookupCli, ABrowserThatFailsAndAnUnknownEngineAreReported) {
    // Exit code 3 from the opener must surface as a failed lookup.
    FakeOpener opener(3);
    auto r = run({"lookup", "Hot Bot", "blue widgets", "--open"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("Couldn't launch default browser"), std::string::npos);

    r = run({"lookup", "Gopher", "x"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("Unknown engine 'Gopher'"), std::string::npos);
}

} // namespace
} // namespace veltrop

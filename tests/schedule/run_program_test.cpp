#include "core/schedule/scheduler.h"

#include "tests/support/test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace veltrop {
namespace {

TEST(RunProgram, OutputsExitCodesAndInput) {
    struct Case {
        std::vector<std::string> argv;
        std::optional<std::string> input;
        int exitCode;
        std::string out;
        std::string err;
    };
    // More than a pipe holds, so that both sides must be served at once.
    const std::string big(300000, 'x');
    const Case cases[] = {
        {{"sh", "-c", "printf out; printf err >&2; exit 3"}, std::nullopt, 3, "out", "err"},
        {{"sh", "-c", "cat; echo done >&2"},
         std::string("line 1\nline 2"),
         0,
         "line 1\nline 2",
         "done\n"},
        {{"sh", "-c", "cat"}, big, 0, big, ""},
        {{"sh", "-c", "cat >/dev/null; head -c 300000 /dev/zero | tr '\\0' x >&2"},
         big,
         0,
         "",
         big},
        // No input given: the program reads an empty standard input, never the caller's.
        {{"sh", "-c", "cat; echo end"}, std::nullopt, 0, "end\n", ""},
        {{"sh", "-c", "kill -TERM $$"}, std::nullopt, 128 + 15, "", ""},
        {{"veltrop-no-such-program"}, std::nullopt, 127, "", ""},
    };
    for (const auto& c : cases) {
        const ProgramResult result = runProgram(c.argv, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.argv.back();
        EXPECT_EQ(result.out, c.out) << c.argv.back();
        if (c.exitCode == 127)
            EXPECT_NE(result.err.find("cannot run veltrop-no-such-program"), std::string::npos)
                << result.err;
        else
            EXPECT_EQ(result.err, c.err) << c.argv.back();
    }
}

TEST(RunProgram, AProgramThatLeavesItsInputUnreadDoesNotEndTheCaller) {
    // The writes after the program has gone fail; this process goes on (a SIGPIPE would
    // end the whole test program here).
    const ProgramResult result = runProgram({"true"}, std::string(1 << 20, 'x'));
    EXPECT_EQ(result.exitCode, 0);
    const ProgramResult next =
        runProgram({"sh", "-c", "head -c 1 >/dev/null; exit 4"}, std::string(1 << 20, 'y'));
    EXPECT_EQ(next.exitCode, 4);
}

} // namespace
} // namespace veltrop

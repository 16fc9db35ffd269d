/*
 * Tests the error log: entries are added only to a file that already exists, clearing creates the
 * file with a single header line, and viewing reads it back as lines or tells the platform there
 * is none. Every line ends in CRLF, each entry is preceded by a 58-character separator line, and a
 * path that cannot be written makes both clearing and logging fail.
 */
#include "core/submit/error_log.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace veltrop {
namespace {

// Each test gets a fresh temporary directory, and the log points at error.log inside it, which
// does not exist until a test clears it.
class ErrorLogTest : public ::testing::Test {
protected:
    test::TempDir dir;
    ErrorLog log{dir.file("error.log")};
    test::FakePlatform platform;
};

TEST_F(ErrorLogTest, WithoutAFileNothingIsWrittenAndThereIsNothingToView) {
    log.logFailure("151: 404 Not Found", "Engine", "http://home/", "POST", "http://action/");
    log.logSkip("Engine");
    log.logTimeOut("Engine");
    // Logging to a missing file is not an error, and the file stays absent.
    EXPECT_FALSE(test::exists(log.path()));
    EXPECT_FALSE(viewErrorLog(log, platform).has_value());
    EXPECT_EQ(platform.messages, std::vector<std::string>{"There is no error log to view"});
}

TEST_F(ErrorLogTest, ClearCreatesTheFileWithItsOneLineAndEntriesFollowIt) {
    EXPECT_TRUE(clearErrorLog(log, platform));
    EXPECT_EQ(platform.messages, std::vector<std::string>{"Error Log Cleared"});
    EXPECT_EQ(test::readBytes(log.path()), "Veltrop Error Log...\r\n");

    log.logTimeOut("Slow One");
    log.logSkip("Skipped One");
    // A failure entry puts the failure text and the engine name on one line, then the home URL,
    // the method and the action on three more lines.
    log.logFailure("151: 302 found", "Bad One", "http://home.example/", "GET",
                   "http://add.example/?u=1");
    const std::string separator = "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";
    ASSERT_EQ(separator.size(), 58u);
    const std::vector<std::string> lines = {"Veltrop Error Log...",
                                            separator,
                                            "Engine Timed Out: Slow One",
                                            separator,
                                            "User Skipped Engine: Skipped One",
                                            separator,
                                            "Error   : 151: 302 found Site Name: Bad One",
                                            "URL     : http://home.example/",
                                            "Method  : GET",
                                            "Action  : http://add.example/?u=1"};
    EXPECT_EQ(test::readBytes(log.path()), test::crlf(lines));
    EXPECT_EQ(viewErrorLog(log, platform), lines);

    // Clearing again leaves the one line.
    EXPECT_TRUE(clearErrorLog(log, platform));
    EXPECT_EQ(viewErrorLog(log, platform), std::vector<std::string>{"Veltrop Error Log..."});
}

TEST_F(ErrorLogTest, ALogThatCannotBeWrittenReportsTheInputOutputError) {
    test::makeDirs(log.path()); // a folder where the file should be
    // Opening the directory as the file fails, so clearing returns false.
    EXPECT_FALSE(clearErrorLog(log, platform));
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_NE(platform.messages[0], "Error Log Cleared");
    EXPECT_NE(platform.messages[0].find("error.log"), std::string::npos);
    // Unlike a missing file, a path that exists but cannot be written makes logging throw.
    EXPECT_THROW(log.logSkip("Engine"), std::runtime_error);
}

TEST_F(ErrorLogTest, TheBareNameIsTheFileInTheCurrentDirectory) {
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    // A default-constructed log names the bare file error.log in the current directory.
    const ErrorLog bare;
    bare.clear();
    bare.logSkip("Here");
    // The previous directory is restored before the file is checked, so later tests do not run
    // inside the temporary directory.
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(test::readBytes(dir.file("error.log")),
              test::crlf({"Veltrop Error Log...",
                          "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-",
                          "User Skipped Engine: Here"}));
}

} // namespace
} // namespace veltrop

// A run with no person at its input never waits for one: a mail password kept in a locked
// desktop keyring is not asked for (the desktop would show a prompt to unlock the keyring
// and wait for it), and the run says why it has no password.
#include "core/reports/mail_password.h"

#include "tests/support/private_keyring.h"
#include "tests/support/test_support.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace veltrop {
namespace {

using test::TempDir;

constexpr const char* kServer = "mail.site.test";
constexpr const char* kUser = "ann";

struct Lookup {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The keyring lookup in a process of its own, as a run with no person at its input makes
// it, or (attended) as the window makes it.
Lookup lookUp(bool attended) {
    TempDir scratch;
    std::string command = std::string("'") + VELTROP_KEYRING_LOOKUP_PATH + "' " + kServer + " " +
                          kUser + (attended ? "" : " --no-unlock-prompt") + " >'" +
                          scratch.file("out") + "' 2>'" + scratch.file("err") + "' </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::readBytes(scratch.file("out")),
            test::readBytes(scratch.file("err"))};
}

int run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// The calls made to the Secret Service on the session bus, as dbus-monitor prints them.
class SecretServiceCalls {
public:
    SecretServiceCalls() {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(file_.file("calls").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::execlp("dbus-monitor", "dbus-monitor", "--session",
                     "interface='org.freedesktop.Secret.Service'", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Watching once the monitor has taken its place on the bus.
        ready_ = waitFor("member=NameLost");
    }
    ~SecretServiceCalls() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return ready_; }

    // Everything seen up to now: a search for a marker, made after the calls of interest
    // and delivered after them, is waited for.
    std::string untilNow(const std::string& marker) {
        run("gdbus call --session --dest org.freedesktop.secrets --object-path "
            "/org/freedesktop/secrets --method org.freedesktop.Secret.Service.SearchItems "
            "\"{'marker': '" +
            marker + "'}\"");
        waitFor(marker);
        return text();
    }

private:
    std::string text() const {
        return test::exists(file_.file("calls")) ? test::readBytes(file_.file("calls"))
                                                 : std::string();
    }
    bool waitFor(const std::string& what) const {
        for (int i = 0; i < 1000; ++i) {
            if (text().find(what) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    TempDir file_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

TEST(UnattendedKeyring, ALockedKeyringIsReportedWithoutAskingToUnlockIt) {
    ::unsetenv(kMailPasswordVariable);
    test::PrivateKeyring keyring;
    if (!keyring.missing.empty())
        GTEST_SKIP() << keyring.missing;
    if (run("command -v gdbus >/dev/null && command -v dbus-monitor") != 0)
        GTEST_SKIP() << "gdbus or dbus-monitor is not installed";

    TempDir app;
    ASSERT_EQ(test::runCliIn(app, {"settings", "set", std::string("SMTPServer=") + kServer,
                                   std::string("SMTPUser=") + kUser})
                  .exitCode,
              0);
    const int input = test::pipeHolding("Kept-Secret\n");
    const auto stored = test::runCli(
        {"--appdir", app.path(), "--settings", app.file("settings.ini"), "settings", "password"},
        {}, {}, input);
    ::close(input);
    ASSERT_EQ(stored.exitCode, 0) << stored.err;

    // Unlocked, the lookup without a prompt finds the password as the other does.
    auto found = lookUp(false);
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_EQ(found.out, "Kept-Secret");

    ASSERT_EQ(run("gdbus call --session --dest org.freedesktop.secrets --object-path "
                  "/org/freedesktop/secrets --method org.freedesktop.Secret.Service.Lock "
                  "\"['/org/freedesktop/secrets/collection/login']\""),
              0);
    SecretServiceCalls calls;
    ASSERT_TRUE(calls.ready());

    found = lookUp(false);
    EXPECT_EQ(found.exitCode, 1);
    EXPECT_NE(found.err.find("the keyring that holds the password for ann at mail.site.test is "
                             "locked, and a run with no person at its input does not ask to "
                             "unlock it"),
              std::string::npos)
        << found.err;
    std::string seen = calls.untilNow("after-unattended");
    EXPECT_NE(seen.find("member=SearchItems"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("member=Unlock"), std::string::npos) << seen;

    // The window's lookup asks to unlock it (here no prompt can be shown, so it ends): what
    // the monitor would have seen.
    lookUp(true);
    seen = calls.untilNow("after-attended");
    EXPECT_NE(seen.find("member=Unlock"), std::string::npos) << seen;
}

} // namespace
} // namespace veltrop

// veltrop-cli settings password: the mail password typed at a terminal without echo, or
// one line from a pipe, into the keyring; nothing read when no keyring can take it.
#include "core/reports/mail_password.h"
#include "tests/support/private_keyring.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace veltrop {
namespace {

using namespace std::chrono_literals;

constexpr const char* kServer = "mail.test:587";
constexpr const char* kUser = "webmaster";
// Must match the server and user that SetUp stores as SMTPServer and SMTPUser.
constexpr const char* kPrompt = "Password for webmaster at mail.test:587: ";

// veltrop-cli at a pseudo-terminal of the test's: the terminal is its standard input,
// output and error and its controlling terminal. The test keeps the terminal's far side
// open, so its settings can be read after the program has gone.
class CliAtTerminal {
public:
    // Opens a pseudo-terminal pair and forks; the child makes the slave side its controlling
    // terminal and its standard streams before it runs the program, while the parent keeps both
    // ends.
    explicit CliAtTerminal(const std::vector<std::string>& args) {
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        // setsid gives the child a new session with no controlling terminal, which TIOCSCTTY needs
        // before it can adopt the slave side.
        if (pid_ == 0) {
            ::setsid();
            ::ioctl(slave_, TIOCSCTTY, 0);
            // File descriptors 0, 1 and 2 all point at the slave side.
            for (int fd = 0; fd < 3; ++fd)
                ::dup2(slave_, fd);
            ::close(master_);
            ::close(slave_);
            // execv needs mutable char pointers, so the arguments are copied and their data() is
            // used; program doubles as argv[0], and the list ends with nullptr as execv requires.
            std::vector<std::string> copies = args;
            std::string program = VELTROP_CLI_PATH;
            std::vector<char*> argv{program.data()};
            for (auto& a : copies)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
    }
    // Kills and reaps the child unless exitCode already reaped it and set pid_ to -1, so a failing
    // test leaves no process behind; both terminal ends are closed.
    ~CliAtTerminal() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(master_);
        ::close(slave_);
    }
    // The object owns descriptors and a child process, so a copy would close and kill them twice.
    CliAtTerminal(const CliAtTerminal&) = delete;
    CliAtTerminal& operator=(const CliAtTerminal&) = delete;

    // Reads what the program shows until text is among it (true), or for 20 s.
    bool waitFor(const std::string& text) {
        // Each readFor(100) waits at most 100 ms, so the deadline is checked at least that often.
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (output.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            readFor(100);
        }
        return true;
    }
    // Bytes written to the master side reach the program as keyboard input.
    void type(const std::string& keys) {
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    void signal(int number) { ::kill(pid_, number); }
    // Whether the terminal echoes what is typed.
    bool echoes() const {
        termios t{};
        ::tcgetattr(slave_, &t);
        return (t.c_lflag & ECHO) != 0;
    }
    // Reads what the program shows until it ends (up to 20 s): its exit code, or 128 + the
    // signal that ended it.
    int exitCode() {
        const auto end = std::chrono::steady_clock::now() + 20s;
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child still runs; output is drained in the
        // meantime so the program does not stall writing to a full terminal. A timeout returns -1
        // and leaves pid_ set, so the destructor kills the child.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end)
                return -1;
            readFor(50);
        }
        // Marks the child as reaped so the destructor does not signal a pid that may be reused.
        pid_ = -1;
        // readFor(0) collects what is already buffered without waiting.
        readFor(0);
        // For example, an end by SIGINT (2) gives 130.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string output; // everything the terminal showed

private:
    // Only the first poll waits; once data arrives milliseconds becomes 0, so the loop reads
    // everything buffered and returns as soon as nothing more is ready. A read of 0 or an error
    // also ends it.
    void readFor(int milliseconds) {
        pollfd p{master_, POLLIN, 0};
        while (::poll(&p, 1, milliseconds) > 0 && (p.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                return;
            output.append(buffer, static_cast<std::size_t>(n));
            milliseconds = 0;
        }
    }
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
};

// A pipe holding text, its writing end closed: what the program leaves unread stays in it.
class FilledPipe {
public:
    // The text is written before any reader exists, so it must fit in the pipe buffer or write
    // would block; closing the write end lets the reader see end of file after the text.
    explicit FilledPipe(const std::string& text) {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        read_ = fds[0];
        if (::write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("pipe write failed");
        ::close(fds[1]);
    }
    ~FilledPipe() { ::close(read_); }
    FilledPipe(const FilledPipe&) = delete;
    FilledPipe& operator=(const FilledPipe&) = delete;
    int fd() const { return read_; }
    // Returns what the program left in the pipe; the tests compare it to show how much was
    // consumed.
    std::string unread() const {
        ::fcntl(read_, F_SETFL, O_NONBLOCK);
        std::string out;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(read_, buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        return out;
    }

private:
    int read_ = -1;
};

class SettingsPassword : public ::testing::Test {
protected:
    // Clears the variable named by kMailPasswordVariable in the test process, and the child
    // inherits that environment; then it stores the server and user that the prompt names.
    void SetUp() override {
        ::unsetenv(kMailPasswordVariable);
        const auto r = test::runCliIn(
            app, {"settings", "set", std::string("SMTPServer=") + kServer, "SMTPUser=webmaster"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // The program gets the application directory and settings.ini inside it, followed by the
    // subcommand.
    std::vector<std::string> args() const {
        return {"--appdir", app.path(), "--settings", app.file("settings.ini"),
                "settings", "password"};
    }
    test::TempDir app;
};

TEST_F(SettingsPassword, AtATerminalItPromptsWithoutEchoAndStoresWhatIsTyped) {
    const std::string password = "Typed-At-The-Terminal-7781";
    // PrivateKeyring sets up a keyring for this test; missing is non-empty when that is not
    // possible, and the test is then skipped.
    test::PrivateKeyring keyring;
    if (!keyring.missing.empty())
        GTEST_SKIP() << keyring.missing;
    CliAtTerminal cli(args());
    ASSERT_TRUE(cli.waitFor(kPrompt)) << cli.output;
    // Echo must be off while the prompt waits for input.
    EXPECT_FALSE(cli.echoes());
    // A carriage return is what the Enter key sends at a terminal.
    cli.type(password + "\r"); // Enter
    EXPECT_EQ(cli.exitCode(), 0) << cli.output;
    // The typed password must not appear anywhere in what the terminal showed.
    EXPECT_EQ(cli.output.find(password), std::string::npos) << cli.output;
    EXPECT_NE(cli.output.find("Password stored in the keyring for webmaster at mail.test:587."),
              std::string::npos)
        << cli.output;
    // Echo is on again after the program has ended.
    EXPECT_TRUE(cli.echoes());
    EXPECT_EQ(keyring.password(kServer, kUser), password);
}

TEST_F(SettingsPassword, ASignalAtThePromptGivesTheTerminalItsEchoBack) {
    test::PrivateKeyring keyring;
    if (!keyring.missing.empty())
        GTEST_SKIP() << keyring.missing;
    // Ctrl-C is typed as the byte 0x03, which the terminal turns into SIGINT for the program; the
    // other two signals are sent with kill.
    const struct {
        const char* what;
        std::optional<std::string> keys; // typed; the signal is sent otherwise
        int signal;
    } cases[] = {
        {"Ctrl-C", "half-typed\x03", SIGINT},
        {"kill", std::nullopt, SIGTERM},
        {"hang-up", std::nullopt, SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CliAtTerminal cli(args());
        ASSERT_TRUE(cli.waitFor(kPrompt)) << cli.output;
        EXPECT_FALSE(cli.echoes());
        if (c.keys)
            cli.type(*c.keys);
        else
            cli.signal(c.signal);
        // Each case must end by its own signal; SIGTERM, for example, gives 128 + 15 = 143.
        EXPECT_EQ(cli.exitCode(), 128 + c.signal) << cli.output;
        EXPECT_TRUE(cli.echoes());
        // The half-typed text was not echoed back.
        EXPECT_EQ(cli.output.find("half-typed"), std::string::npos) << cli.output;
    }
    // None of the interrupted cases stored a password.
    EXPECT_EQ(keyring.password(kServer, kUser), std::nullopt);
}

TEST_F(SettingsPassword, FromAPipeItReadsOneLineWithoutAPrompt) {
    test::PrivateKeyring keyring;
    if (!keyring.missing.empty())
        GTEST_SKIP() << keyring.missing;
    // Two lines, the first ending in CRLF: only the first is taken, its CR dropped, and the second
    // stays in the pipe.
    FilledPipe in("Piped-Secret-3303\r\nthe next line\n");
    // The pipe's read end is passed as the program's input.
    const auto r = test::runCli(args(), {}, {}, in.fd());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "Password stored in the keyring for webmaster at mail.test:587.\n");
    EXPECT_EQ(in.unread(), "the next line\n");
    EXPECT_EQ(keyring.password(kServer, kUser), "Piped-Secret-3303");

    // An empty pipe gives end of file at once: exit 1, and the password stored earlier is
    // unchanged.
    FilledPipe empty("");
    const auto none = test::runCli(args(), {}, {}, empty.fd());
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "No password was given.\n");
    EXPECT_EQ(keyring.password(kServer, kUser), "Piped-Secret-3303");
}

TEST_F(SettingsPassword, WithoutAKeyringItSaysSoBeforeReadingAnything) {
    // The cases change the bus variable in this process, so its value is saved here and restored
    // after the loop.
    const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> saved =
        before ? std::optional<std::string>(before) : std::nullopt;
    const struct {
        const char* what;
        std::optional<std::string> bus;
        const char* reason;
    } cases[] = {
        {"no session bus", std::nullopt, "(no session bus)"},
        {"a bus address where nothing listens", "unix:path=" + app.file("no-bus"), "(Could not"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bus)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", c.bus->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Text that must still be in the pipe afterwards, showing the program read nothing before
        // it gave up.
        FilledPipe in("Never-Read-1\n");
        const auto r = test::runCli(args(), {}, {}, in.fd());
        EXPECT_EQ(r.exitCode, 1);
        // rfind starting at position 0 checks that the message begins with that text.
        EXPECT_EQ(r.err.rfind("No desktop keyring can be reached ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // The message names the environment variable as another way to supply the password.
        EXPECT_NE(r.err.find("VELTROP_SMTP_PASSWORD"), std::string::npos) << r.err;
        EXPECT_EQ(in.unread(), "Never-Read-1\n");
    }
    // Restores the bus address so later tests see the environment as it was before this test.
    if (saved)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace
} // namespace veltrop

#include "cli/secret_input.h"

#include <cerrno>
#include <csignal>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace veltrop::cli {

namespace {

// What the signal handlers need to give the terminal its echo back.
termios gSavedTerminal{};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction gEarlierActions[std::size(kEndingSignals)];

extern "C" void restoreTerminalAndResend(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
        if (kEndingSignals[i] == signal)
            ::sigaction(signal, &gEarlierActions[i], nullptr);
    // Delivered once this handler returns, with the action the program had before.
    ::raise(signal);
}

// Echo off for as long as the object lives, the signals that end the program included.
class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0)
            return;
        struct sigaction action {};
        action.sa_handler = restoreTerminalAndResend;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            ::sigaction(kEndingSignals[i], &action, &gEarlierActions[i]);
        termios quiet = gSavedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
        active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
        if (!active_)
            restoreSignals();
    }
    ~EchoOff() {
        if (!active_)
            return;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
        restoreSignals();
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    static void restoreSignals() {
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            ::sigaction(kEndingSignals[i], &gEarlierActions[i], nullptr);
    }
    bool active_ = false;
};

void writeAllTo(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// Byte by byte, so that nothing after the line is taken from a pipe.
std::optional<std::string> readLine() {
    std::string line;
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        any = true;
        if (c == '\n')
            break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (!any)
        return std::nullopt;
    return line;
}

} // namespace

std::optional<std::string> readSecretLine(const std::string& prompt) {
    if (!::isatty(STDIN_FILENO))
        return readLine();
    std::optional<std::string> line;
    {
        EchoOff quiet;
        writeAllTo(STDERR_FILENO, prompt);
        line = readLine();
    }
    // The line end typed was not echoed either.
    writeAllTo(STDERR_FILENO, "\n");
    return line;
}

} // namespace veltrop::cli

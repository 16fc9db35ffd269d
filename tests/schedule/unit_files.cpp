/*
 * Reads back what systemd and cron read from a schedule entry, and runs the result the way those
 * schedulers would. unitValue takes the raw text of one setting. execStartArgv splits an
 * ExecStart= value into words, using unescapeAt for C escapes, withoutSpecifiers for '%', and its
 * own pass for '$'. cronCommand drops a crontab line's time fields and undoes cron's "\%".
 * runAsService and runAsCron fork a child, exec it, and share waitExit to turn the wait status
 * into a single exit code. writeScript makes the executable scripts those runs call.
 */
#include "tests/schedule/unit_files.h"

#include "tests/support/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veltrop::test {

namespace {

// Only space and tab separate words, so a newline inside a value stays part of a word.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The value of one hex digit in either case, or -1 so that unescapeAt rejects the escape; for
// example 'B' gives 11.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One C escape at text[i] (after the backslash); false when it is not one.
bool unescapeAt(const std::string& text, std::size_t& i, std::string& out) {
    // On entry i points just past the backslash, so a value that ends in a lone backslash has
    // nothing here and fails.
    if (i >= text.size())
        return false;
    switch (text[i]) {
    case '\\':
    case '"':
    case '\'':
        out += text[i];
        return true;
    case 'n':
        out += '\n';
        return true;
    case 't':
        out += '\t';
        return true;
    case 'r':
        out += '\r';
        return true;
    // "\x" needs two hex digits. i is left on the last digit, and the caller's loop increment then
    // steps past it, so "\x41" moves i forward by 2 in total here.
    case 'x': {
        if (i + 2 >= text.size())
            return false;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
        return true;
    }
    // Any other letter after the backslash, including octal digits, counts as no escape, and the
    // whole value is then refused.
    default:
        return false;
    }
}

// A child killed by a signal is reported as 128 plus the signal number, as a shell reports it;
// SIGTERM gives 143.
int waitExit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// Scans one line at a time from the top and returns what follows "key=" on the first line that
// starts with it. Including the '=' in the match keeps "ExecStart" from matching an
// "ExecStartPre=" line. Lines with leading blanks never match.
std::optional<std::string> unitValue(const std::string& unitText, const std::string& key) {
    std::size_t start = 0;
    while (start < unitText.size()) {
        std::size_t end = unitText.find('\n', start);
        if (end == std::string::npos)
            end = unitText.size();
        const std::string line = unitText.substr(start, end - start);
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
        start = end + 1;
    }
    return std::nullopt;
}

// Each '%' must be followed by a second '%', and the pair becomes one '%'. "50%%" gives "50%",
// while "%h" or a '%' at the end gives nothing.
std::optional<std::string> withoutSpecifiers(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        if (i + 1 >= value.size() || value[i + 1] != '%')
            return std::nullopt;
        out += '%';
        ++i;
    }
    return out;
}

// Each pass skips blanks, reads one quoted or bare word, then resolves '%' and '$'. An empty or
// all-blank value gives an empty vector.
std::optional<std::vector<std::string>> execStartArgv(const std::string& value) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (true) {
        while (i < value.size() && isBlank(value[i]))
            ++i;
        if (i >= value.size())
            break;
        std::string word;
        // One character of the word at value[i], a C escape taken whole; false when the
        // escape is none.
        const auto take = [&value, &i, &word] {
            if (value[i] != '\\') {
                word += value[i];
                return true;
            }
            // i moves onto the escape letter. unescapeAt may move it further for "\x", and the
            // enclosing loop's ++i then steps past the last character used.
            ++i;
            return unescapeAt(value, i, word);
        };
        // A quote opens a quoted word only at the word's start; inside a bare word such as ab"c
        // the quote is kept as a plain character.
        if (value[i] == '"' || value[i] == '\'') {
            const char quote = value[i++];
            bool closed = false;
            for (; i < value.size(); ++i) {
                if (value[i] == quote) {
                    closed = true;
                    ++i;
                    break;
                }
                if (!take())
                    return std::nullopt;
            }
            // The closing quote ends the word.
            if (!closed || (i < value.size() && !isBlank(value[i])))
                return std::nullopt;
        } else {
            for (; i < value.size() && !isBlank(value[i]); ++i)
                if (!take())
                    return std::nullopt;
            // Only a bare ';' is refused. A quoted ";" stays an ordinary argument because this
            // check sits in the unquoted branch.
            if (word == ";")
                return std::nullopt; // a second command
        }
        // Specifiers are resolved after unescaping, so a '%' produced by an escape still has to be
        // doubled.
        auto resolved = withoutSpecifiers(word);
        if (!resolved)
            return std::nullopt;
        std::string plain;
        for (std::size_t k = 0; k < resolved->size(); ++k) {
            if ((*resolved)[k] != '$') {
                plain += (*resolved)[k];
                continue;
            }
            // A lone '$' is where systemd would substitute a variable, so it fails; "a$$b" becomes
            // "a$b".
            if (k + 1 >= resolved->size() || (*resolved)[k + 1] != '$')
                return std::nullopt;
            plain += '$';
            ++k;
        }
        words.push_back(plain);
    }
    return words;
}

// The five fields are skipped without any check. A line with fewer fields leaves at at the end and
// gives an empty command.
std::optional<std::string> cronCommand(const std::string& line) {
    std::size_t at = 0;
    for (int field = 0; field < 5; ++field) {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        while (at < line.size() && !isBlank(line[at]))
            ++at;
    }
    while (at < line.size() && isBlank(line[at]))
        ++at;
    std::string command;
    bool escaped = false;
    // "\%" becomes '%'. Any other backslash is kept together with the character after it, so
    // "a\\b" stays as written.
    for (; at < line.size(); ++at) {
        const char c = line[at];
        if (escaped) {
            if (c != '%')
                command += '\\';
            command += c;
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '%') {
            // cron would end the command at an unescaped '%' and pass the rest as input, so the
            // line is refused.
            return std::nullopt;
        } else {
            command += c;
        }
    }
    // A lone backslash at the end of the line is kept as written.
    if (escaped)
        command += '\\';
    return command;
}

int runAsService(const std::vector<std::string>& argv, const std::string& folder,
                 const std::string& log) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        // 126 marks a failed setup in the child (input, log or folder), which keeps it apart from
        // 127 for a failed exec.
        if (in < 0 || out < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        // execv takes mutable char pointers, so the child points into its own copies, and the
        // trailing nullptr ends the list. args[0] is the path used as is, with no PATH search.
        std::vector<std::string> copies = argv;
        std::vector<char*> args;
        args.reserve(copies.size() + 1);
        for (auto& a : copies)
            args.push_back(a.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return waitExit(pid);
}

// The shell inherits the test's own environment and descriptors, unlike runAsService, which
// redirects them.
int runAsCron(const std::string& command) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return waitExit(pid);
}

// The shebang lets the file be exec'd directly. The 0755 mode is set only after the file is
// written.
void writeScript(const std::string& path, const std::string& body) {
    writeBytes(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

} // namespace veltrop::test

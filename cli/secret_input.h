// Reading a password from the user without showing it.
#pragma once

#include <optional>
#include <string>

namespace veltrop::cli {

// One line from standard input, without its line end (LF or CR LF). When standard input is
// a terminal, prompt is written to standard error first and the terminal does not echo
// what is typed; echo comes back after the line, and also when SIGINT, SIGTERM, SIGHUP or
// SIGQUIT ends the program at the prompt. From a pipe or a file, no prompt: exactly one
// line is read, the rest stays unread. Nothing when the input ends before a byte.
std::optional<std::string> readSecretLine(const std::string& prompt);

} // namespace veltrop::cli

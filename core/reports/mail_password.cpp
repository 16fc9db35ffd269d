/*
 * Finds and stores the password of the SMTP login. mailPassword tries three sources in a fixed
 * order: a user-named command (the first line of its output), then the environment variable, then
 * the keyring item for this server and user. Each source that yields nothing passes on to the
 * next, and when all are empty it throws MailError, which names the login step and where a
 * password can be given. storeMailPassword checks keyringUnreachable first, so a missing keyring
 * yields advice about the other two sources. Lookup and store both build the keyring item through
 * mailItem, so they always address the same item.
 */
#include "core/reports/mail_password.h"

#include "core/base/settings.h"
#include "core/reports/keyring.h"
#include "core/reports/smtp_mail.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace veltrop {

namespace {

// The schema and both attributes must match exactly between store and lookup, so another spelling
// of the server or user names a different item.
KeyringItem mailItem(std::string_view server, std::string_view user) {
    return {"org.norvane.Veltrop.Smtp",
            {{"server", std::string(server)}, {"user", std::string(user)}}};
}

std::string where(const Settings& settings, std::string_view server) {
    return settings.smtpUser + " at " + std::string(server);
}

// The first line the command prints; MailError when it fails or prints nothing.
std::string commandPassword(const Settings& settings, std::string_view server) {
    const std::string failed =
        "The login step failed: the password command for " + where(settings, server);
    // popen runs the setting through the shell, so it may hold arguments and pipes.
    std::FILE* pipe = ::popen(settings.smtpPasswordCommand.c_str(), "r");
    if (pipe == nullptr)
        throw MailError(failed + " could not be started");
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    // Read to the end even past the cap: a command blocked on a full pipe would never exit.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (out.size() < 65536)
            out.append(buffer, n);
    const int status = ::pclose(pipe);
    if (status == -1)
        throw MailError(failed + " could not be waited for");
    // A command killed by a signal is refused even if it printed a password first.
    if (WIFSIGNALED(status))
        throw MailError(failed + " was ended by signal " + std::to_string(WTERMSIG(status)));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        throw MailError(failed + " ended with status " + std::to_string(WEXITSTATUS(status)));
    // Keeps the text before the first CR or LF: "pw\r\nx" gives "pw", while output that begins
    // with a line end gives an empty string, refused below. With no line end at all, npos keeps
    // the whole text.
    out = out.substr(0, out.find_first_of("\r\n"));
    if (out.empty())
        throw MailError(failed + " printed no password");
    return out;
}

} // namespace

std::optional<std::string> keyringMailPassword(std::string_view server, std::string_view user) {
    return keyringSecret(mailItem(server, user));
}

std::optional<std::string> keyringUnreachable() {
    const auto why = keyringProblem();
    if (!why)
        return std::nullopt;
    return "No desktop keyring can be reached (" + *why +
           "). Give the password in the environment variable " + kMailPasswordVariable +
           " or name a command that prints it (veltrop-cli settings set "
           "SMTPPasswordCommand=...).";
}

std::optional<std::string> storeMailPassword(std::string_view server, std::string_view user,
                                             const std::string& password) {
    // Without this check the keyring's own failure text would be returned, which does not mention
    // the environment variable or the command.
    if (auto problem = keyringUnreachable())
        return problem;
    return storeKeyringSecret(mailItem(server, user),
                              "Veltrop mail login " + std::string(user) + " at " +
                                  std::string(server),
                              password, "the password");
}

std::string mailPassword(const Settings& settings, std::string_view server) {
    if (!settings.smtpPasswordCommand.empty())
        return commandPassword(settings, server);
    // An empty variable counts as unset, so the lookup falls through to the keyring.
    if (const char* env = std::getenv(kMailPasswordVariable); env != nullptr && *env != '\0')
        return env;
    const KeyringAnswer stored = keyringLookup(mailItem(server, settings.smtpUser));
    if (stored.secret)
        return *stored.secret;
    // keyring.h reports locked when unlock prompts are turned off and the matching item sits in a
    // locked keyring.
    if (stored.locked)
        throw MailError("The login step failed: the keyring that holds the password for " +
                        where(settings, server) +
                        " is locked, and a run with no person at its input does not ask to "
                        "unlock it. Unlock the keyring (log in to the desktop), set " +
                        kMailPasswordVariable +
                        " or name a command that prints it (SMTPPasswordCommand).");
    throw MailError("The login step failed: there is no password for " + where(settings, server) +
                    ". Store it in the keyring (veltrop-cli settings password), set " +
                    kMailPasswordVariable +
                    " or name a command that prints it (SMTPPasswordCommand).");
}

} // namespace veltrop

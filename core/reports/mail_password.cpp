#include "core/reports/mail_password.h"

#include "core/base/settings.h"
#include "core/reports/smtp_mail.h"

#include <libsecret/secret.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace veltrop {

namespace {

const SecretSchema* schema() {
    static const SecretSchema s = {"org.norvane.Veltrop.Smtp",
                                   SECRET_SCHEMA_NONE,
                                   {{"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

std::string where(const Settings& settings, std::string_view server) {
    return settings.smtpUser + " at " + std::string(server);
}

// The first line the command prints; MailError when it fails or prints nothing.
std::string commandPassword(const Settings& settings, std::string_view server) {
    const std::string failed =
        "The login step failed: the password command for " + where(settings, server);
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
    if (WIFSIGNALED(status))
        throw MailError(failed + " was ended by signal " + std::to_string(WTERMSIG(status)));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        throw MailError(failed + " ended with status " + std::to_string(WEXITSTATUS(status)));
    out = out.substr(0, out.find_first_of("\r\n"));
    if (out.empty())
        throw MailError(failed + " printed no password");
    return out;
}

} // namespace

bool keyringAvailable() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return bus != nullptr && *bus != '\0';
}

std::optional<std::string> keyringMailPassword(std::string_view server, std::string_view user) {
    if (!keyringAvailable())
        return std::nullopt;
    const std::string s(server), u(user);
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "server", s.c_str(),
                                               "user", u.c_str(), static_cast<char*>(nullptr));
    if (error != nullptr)
        g_error_free(error);
    if (found == nullptr)
        return std::nullopt;
    std::string password(found);
    secret_password_free(found);
    return password;
}

std::optional<std::string> keyringUnreachable() {
    std::string why = "no session bus";
    if (keyringAvailable()) {
        // Opening a session makes the keyring answer, not only the bus.
        GError* error = nullptr;
        SecretService* service =
            secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        if (service != nullptr)
            g_object_unref(service);
        if (error == nullptr)
            return std::nullopt;
        why = error->message;
        g_error_free(error);
    }
    return "No desktop keyring can be reached (" + why +
           "). Give the password in the environment variable " + kMailPasswordVariable +
           " or name a command that prints it (veltrop-cli settings set "
           "SMTPPasswordCommand=...).";
}

std::optional<std::string> storeMailPassword(std::string_view server, std::string_view user,
                                             const std::string& password) {
    if (auto problem = keyringUnreachable())
        return problem;
    const std::string s(server), u(user);
    const std::string label = "Veltrop mail login " + u + " at " + s;
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(), nullptr, &error,
        "server", s.c_str(), "user", u.c_str(), static_cast<char*>(nullptr));
    if (error != nullptr) {
        std::string reason = "The keyring did not store the password: ";
        reason += error->message;
        g_error_free(error);
        return reason;
    }
    if (!stored)
        return std::string("The keyring did not store the password");
    return std::nullopt;
}

std::string mailPassword(const Settings& settings, std::string_view server) {
    if (!settings.smtpPasswordCommand.empty())
        return commandPassword(settings, server);
    if (const char* env = std::getenv(kMailPasswordVariable); env != nullptr && *env != '\0')
        return env;
    if (auto stored = keyringMailPassword(server, settings.smtpUser))
        return *stored;
    throw MailError("The login step failed: there is no password for " + where(settings, server) +
                    ". Store it in the keyring (veltrop-cli settings password), set " +
                    kMailPasswordVariable +
                    " or name a command that prints it (SMTPPasswordCommand).");
}

} // namespace veltrop

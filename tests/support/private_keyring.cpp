/*
 * Sets up, for as long as one object lives, either no session bus at all or a private dbus-daemon,
 * with or without gnome-keyring-daemon on it, and then puts the environment back. The constructor
 * first saves the three bus variables into saved_. Then, by Kind, it either unsets the bus address
 * or starts the daemons and points the variables at the temporary home. The destructor restores
 * saved_. When a program is absent or the keyring does not start, the constructor fills missing
 * and returns rather than throwing. password asks a separate lookup program through a shell pipe
 * and maps its exit status to a value, to none, or to an exception.
 */
#include "tests/support/private_keyring.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace veltrop::test {

PrivateKeyring::PrivateKeyring(Kind kind) {
    // The variables are saved before any change, even for NoBus and the early returns, so the
    // destructor always has the values to restore; an unset variable is kept as nullopt and unset
    // again later.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const char* value = std::getenv(name);
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    if (kind == Kind::NoBus) {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        return;
    }
    const bool secretService =
        kind == Kind::SecretService || kind == Kind::SecretServiceWithoutKeyring;
    // BusWithoutSecretService needs only dbus-daemon; the keyring daemon's presence is checked
    // only for the two Secret Service kinds.
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0 ||
        (secretService && ::access("/usr/bin/gnome-keyring-daemon", X_OK) != 0)) {
        missing = "dbus-daemon or gnome-keyring-daemon is not installed (scripts/setup)";
        return;
    }
    makeDirs(home_.file("data"));
    makeDirs(home_.file("run"));
    // owner_all replaces the folder's mode with owner-only access (0700).
    std::filesystem::permissions(home_.file("run"), std::filesystem::perms::owner_all);
    ::setenv("XDG_DATA_HOME", home_.file("data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home_.file("run").c_str(), 1);
    std::vector<std::string> argv{"dbus-daemon", "--nofork", "--print-address=1"};
    if (secretService) {
        argv.push_back("--session");
    } else {
        // The system's session configuration would start a keyring on the first call to
        // it; this bus knows no service to start.
        writeBytes(home_.file("bus.conf"),
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\"\n \"http://www.freedesktop.org/standards/dbus/1.0/"
                   "busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" +
                       home_.file("run") +
                       "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        argv.push_back("--config-file=" + home_.file("bus.conf"));
    }
    // --print-address=1 makes dbus-daemon print its address as its first line, and the keyring
    // daemon started below finds the bus through the variable set from it.
    bus_ = std::make_unique<ChildProcess>(argv);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->firstLine().c_str(), 1);
    // Unlocking with a password creates the login keyring; a daemon only started has none.
    const char* start =
        kind == Kind::SecretService
            ? "printf unlock-pw | gnome-keyring-daemon --unlock --components=secrets "
              ">/dev/null 2>&1"
            : "gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1";
    // The keyring command runs through the shell only for the Secret Service kinds, after the new
    // DBUS_SESSION_BUS_ADDRESS is in place.
    if (secretService && std::system(start) != 0)
        missing = "gnome-keyring-daemon did not start on the private bus";
}

PrivateKeyring::~PrivateKeyring() {
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
}

std::optional<std::string> PrivateKeyring::password(const std::string& server,
                                                    const std::string& user) const {
    const std::string command =
        std::string("'") + VELTROP_KEYRING_LOOKUP_PATH + "' '" + server + "' '" + user + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot start " + command);
    std::string out;
    char buffer[256];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    // Exit 0 means a password was printed and exit 1 means the keyring holds none. Any higher exit
    // code, or an end by a signal, is an error.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        throw std::runtime_error(command + " failed");
    if (WEXITSTATUS(status) == 1)
        return std::nullopt;
    return out;
}

} // namespace veltrop::test

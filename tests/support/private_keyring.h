// A Secret Service of the test's own: a private session bus (dbus-daemon) and
// gnome-keyring-daemon on it, unlocked with a throwaway password, keeping its keyrings in a
// temporary folder. The keyring daemon leaves when its bus goes, with this object.
#pragma once

#include "tests/peers/child_process.h"
#include "tests/support/test_support.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltrop::test {

class PrivateKeyring {
public:
    // Points DBUS_SESSION_BUS_ADDRESS, XDG_DATA_HOME and XDG_RUNTIME_DIR of this process
    // (and of the programs it starts) at the private keyring.
    PrivateKeyring();
    // Gives the three variables their earlier values back.
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // The mail password the keyring holds for user at server, read by a process of its
    // own: the test process keeps its connection to the first bus it reached, so its own
    // lookups go nowhere once a second keyring has started.
    std::optional<std::string> password(const std::string& server, const std::string& user) const;

    std::string missing; // why there is no keyring; empty when there is one

private:
    std::vector<std::pair<const char*, std::optional<std::string>>>
        saved_; // the environment before
    TempDir home_;
    std::unique_ptr<ChildProcess> bus_;
};

} // namespace veltrop::test

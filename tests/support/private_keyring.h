// A desktop keyring of the test's own, or the lack of one, for as long as the object
// lives: the session-bus variables are set for it and given back afterwards.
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
    enum class Kind {
        // A private session bus (dbus-daemon) with gnome-keyring-daemon on it, unlocked with
        // a throwaway password, keeping its keyrings in a temporary folder. The keyring
        // daemon leaves when its bus goes, with this object.
        SecretService,
        // The same without a keyring to keep passwords in: the service answers, and every
        // store is refused.
        SecretServiceWithoutKeyring,
        // A private session bus where no Secret Service runs or can be started.
        BusWithoutSecretService,
        // No session bus at all.
        NoBus,
    };
    explicit PrivateKeyring(Kind kind = Kind::SecretService);
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // The mail password the keyring holds for user at server, read by a process of its
    // own: the test process keeps its connection to the first bus it reached, so its own
    // lookups go nowhere once a second keyring has started.
    std::optional<std::string> password(const std::string& server, const std::string& user) const;

    std::string missing; // why the kind asked for could not be set up; empty when it was

private:
    std::vector<std::pair<const char*, std::optional<std::string>>>
        saved_; // the environment before
    TempDir home_;
    std::unique_ptr<ChildProcess> bus_;
};

} // namespace veltrop::test

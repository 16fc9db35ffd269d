// Secrets kept in the desktop's keyring (Secret Service): the mail server's password and
// the keys of the ranking sources. An item is found by its schema's name and attributes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltrop {

struct KeyringItem {
    std::string schema;                                          // "org.norvane.Veltrop.Smtp", ...
    std::vector<std::pair<std::string, std::string>> attributes; // name, value
};

// Whether a Secret Service keyring can be reached (a desktop session bus is there).
bool keyringAvailable();
// Why no secret can be stored now (no session bus, or no keyring answering on it);
// nothing when the keyring answers.
std::optional<std::string> keyringProblem();
// Whether a lookup may ask the desktop to unlock a locked keyring: a prompt that waits for a
// person. Allowed until turned off; the command line turns it off when no person is at its
// input (a scheduled run): a secret in a locked keyring is then not found, and the answer
// says the keyring is locked.
void allowKeyringUnlockPrompt(bool allowed);

struct KeyringAnswer {
    std::optional<std::string> secret;
    bool locked = false; // a matching item is there, in a locked keyring, and was not unlocked
};
// The keyring's secret for the item, if it holds one (nothing without a session bus).
KeyringAnswer keyringLookup(const KeyringItem& item);
std::optional<std::string> keyringSecret(const KeyringItem& item);
// Stores the secret for the item under label, replacing the one kept before; the reason
// when it cannot ("The keyring did not store <what>...").
std::optional<std::string> storeKeyringSecret(const KeyringItem& item, const std::string& label,
                                              const std::string& secret, const std::string& what);

} // namespace veltrop

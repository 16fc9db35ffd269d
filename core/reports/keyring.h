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
// The keyring's secret for the item, if it holds one (nothing without a session bus).
std::optional<std::string> keyringSecret(const KeyringItem& item);
// Stores the secret for the item under label, replacing the one kept before; the reason
// when it cannot ("The keyring did not store <what>...").
std::optional<std::string> storeKeyringSecret(const KeyringItem& item, const std::string& label,
                                              const std::string& secret, const std::string& what);

} // namespace veltrop

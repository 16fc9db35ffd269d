// The password of the mail server's login. It is never a setting and never written by the
// program: it lives in the desktop's keyring (Secret Service), or comes from the
// environment variable VELTROP_SMTP_PASSWORD or from a command the user names, whose first
// line of output is the password.
#pragma once

#include "core/reports/keyring.h"

#include <optional>
#include <string>
#include <string_view>

namespace veltrop {

struct Settings;

inline constexpr const char* kMailPasswordVariable = "VELTROP_SMTP_PASSWORD";

// The password for the settings' SMTP user at server: the password command when one is
// set, otherwise the environment variable when it is set, otherwise the keyring. Throws
// MailError (naming the login step and where a password can be given) when none has one.
std::string mailPassword(const Settings& settings, std::string_view server);

// Why a password cannot be stored now, saying where else it can be given: no session bus,
// or no keyring answering on it. Nothing when the keyring answers. Asked before the user
// types the password.
std::optional<std::string> keyringUnreachable();
// Stores the password in the keyring for user at server; the reason when it cannot.
std::optional<std::string> storeMailPassword(std::string_view server, std::string_view user,
                                             const std::string& password);
// The keyring's password for user at server, if it holds one.
std::optional<std::string> keyringMailPassword(std::string_view server, std::string_view user);

} // namespace veltrop

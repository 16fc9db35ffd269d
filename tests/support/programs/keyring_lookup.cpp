// keyring_lookup SERVER USER [--no-unlock-prompt]: prints the keyring's mail password for
// USER at SERVER and exits with 0, or exits with 1 when the keyring holds none. A test
// process asks the keyring through it: the process's own connection stays with the first
// bus it used. With --no-unlock-prompt the lookup is that of a run with no person at its
// input, and the message of a password that cannot be had goes to standard error.
#include "core/base/settings.h"
#include "core/reports/mail_password.h"
#include "core/reports/smtp_mail.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[3], "--no-unlock-prompt") == 0) {
        veltrop::allowKeyringUnlockPrompt(false);
        veltrop::Settings settings;
        settings.smtpUser = argv[2];
        try {
            std::fputs(veltrop::mailPassword(settings, argv[1]).c_str(), stdout);
            return 0;
        } catch (const veltrop::MailError& e) {
            std::fputs(e.what(), stderr);
            return 1;
        }
    }
    if (argc != 3)
        return 2;
    const auto password = veltrop::keyringMailPassword(argv[1], argv[2]);
    if (!password)
        return 1;
    std::fputs(password->c_str(), stdout);
    return 0;
}

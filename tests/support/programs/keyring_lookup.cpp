// keyring_lookup SERVER USER: prints the keyring's mail password for USER at SERVER and
// exits with 0, or exits with 1 when the keyring holds none. A test process asks the
// keyring through it: the process's own connection stays with the first bus it used.
#include "core/reports/mail_password.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const auto password = veltrop::keyringMailPassword(argv[1], argv[2]);
    if (!password)
        return 1;
    std::fputs(password->c_str(), stdout);
    return 0;
}

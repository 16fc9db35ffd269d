/*
 * Builds a throwaway certificate authority and a server certificate. It writes a shell script into
 * a fresh temporary folder and runs it there with the openssl command. Because of set -e the
 * script stops at its first failing command, and the constructor then throws with the output of
 * all the commands, taken from make.log.
 */
#include "tests/support/test_authority.h"

#include <cstdlib>
#include <stdexcept>

namespace veltrop::test {

namespace {

// Elliptic-curve keys: made at once, where RSA keys would take a while.
constexpr const char* kScript =
    "set -e\n"
    "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
    " -keyout authority.key -out authority.pem -days 30 -subj '/CN=Veltrop Test Authority'"
    " -addext 'basicConstraints=critical,CA:TRUE'"
    " -addext 'keyUsage=critical,keyCertSign,cRLSign'\n"
    "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
    " -keyout server.key -out server.csr -subj '/CN=127.0.0.1'\n"
    "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nbasicConstraints=CA:FALSE\\n"
    "extendedKeyUsage=serverAuth\\n' > server.ext\n"
    "openssl x509 -req -in server.csr -CA authority.pem -CAkey authority.key -set_serial 2"
    " -days 30 -extfile server.ext -out server.pem\n";

} // namespace

TestAuthority::TestAuthority() : dir_("veltrop-authority-") {
    writeBytes(dir_.file("make.sh"), kScript);
    // Running inside the folder lets the script use bare file names, which the header's accessors
    // then look up in dir_.
    const std::string command = "cd '" + dir_.path() + "' && /bin/sh make.sh > make.log 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("the test authority could not be made: " +
                                 readBytes(dir_.file("make.log")));
}

} // namespace veltrop::test

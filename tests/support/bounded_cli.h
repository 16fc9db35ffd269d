// veltrop-cli run with a bound on its time and memory, for the tests of the size limits:
// a limit that does not hold must end the test with a failure, not run the machine out
// of memory or never end.
#pragma once

#include "tests/support/test_support.h"

#include <string>
#include <vector>

namespace veltrop::test {

struct BoundedCliResult : CliResult {
    double seconds = 0;
    bool killed = false; // it ran past the time given and was ended
};

// A program built with AddressSanitizer or ThreadSanitizer reserves terabytes of address
// space for its shadow memory at start, so no limit on its address space can be set, and
// it uses several times the memory of a plain build: memory bounds grow by this factor.
#if defined(__SANITIZE_THREAD__)
inline constexpr long kSanitizerMemoryFactor = 8;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr long kSanitizerMemoryFactor = 4;
#else
inline constexpr long kSanitizerMemoryFactor = 1;
#endif

// Runs veltrop-cli with the arguments in workingDir (XDG_CONFIG_HOME set to configHome),
// its address space limited to maxMemoryMb (not under a sanitizer); ends it after
// maxSeconds.
BoundedCliResult runCliBounded(const std::vector<std::string>& args, const std::string& configHome,
                               const std::string& workingDir, double maxSeconds, long maxMemoryMb);

} // namespace veltrop::test

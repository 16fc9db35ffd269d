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

// Runs veltrop-cli with the arguments in workingDir (XDG_CONFIG_HOME set to configHome),
// its address space limited to maxMemoryMb; ends it after maxSeconds.
BoundedCliResult runCliBounded(const std::vector<std::string>& args, const std::string& configHome,
                               const std::string& workingDir, double maxSeconds, long maxMemoryMb);

} // namespace veltrop::test

// The measure of the hostile-peer tests: each case must end in time and within a bound
// on memory.
#pragma once

#include <functional>
#include <string>

namespace veltrop::test {

// Runs one hostile case and prints its figures ("[ figures  ] what: seconds, peak memory
// +growth"): how long it took and how far the process's peak memory grew beyond the peak
// before it. Fails the test when it took maxSeconds or more or the growth reached
// maxGrowthKb.
void expectBoundedCase(const std::string& what, double maxSeconds, long maxGrowthKb,
                       const std::function<void()>& body);

} // namespace veltrop::test

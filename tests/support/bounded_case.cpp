/*
 * Runs one test body on the steady clock and measures how far the process's peak memory rose
 * across it. It then checks both figures against the given bounds and prints them.
 */
#include "tests/support/bounded_case.h"

#include "tests/support/test_support.h"

#include <chrono>
#include <gtest/gtest.h>
#include <iostream>

namespace veltrop::test {

void expectBoundedCase(const std::string& what, double maxSeconds, long maxGrowthKb,
                       const std::function<void()>& body) {
    const long before = peakMemoryKb();
    const auto start = std::chrono::steady_clock::now();
    body();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long grown = peakMemoryKb() - before;
    // Both checks are non-fatal EXPECTs, so a case that ran over still reaches the figures line
    // below and shows how far over it went.
    EXPECT_LT(seconds, maxSeconds) << what;
    EXPECT_LT(grown, maxGrowthKb) << what;
    std::cout << "[ figures  ] " << what << ": " << seconds << " s, peak memory +" << grown
              << " KB\n";
}

} // namespace veltrop::test

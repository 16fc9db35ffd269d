// Where a benchmark makes its scratch folders, and the executable's own scratch folder.
#pragma once

#include "testkit/testkit.h"

#include <cstdlib>
#include <string>

namespace veltrop::bench {

// VELTROP_BENCH_DIR when it is set, fallback otherwise (empty: the system's temporary
// folder).
inline std::string benchFolderBase(const std::string& fallback = {}) {
    const char* base = std::getenv("VELTROP_BENCH_DIR");
    return base != nullptr && *base != '\0' ? std::string(base) : fallback;
}

// The executable's scratch folder: made on first use, removed with everything in it when
// the executable ends.
inline const std::string& scratchFolder() {
    static const test::TempDir folder("veltrop-bench-", benchFolderBase());
    return folder.path();
}

} // namespace veltrop::bench

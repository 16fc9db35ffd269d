// The engine data archive comes from outside: any bytes must extract into the target
// folder alone, or be refused with the target as it was, without a crash.
#include "core/update/extract.h"
#include "testkit/testkit.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace veltrop;

const fs::path& workDir() {
    static const test::TempDir folder("veltrop-fuzz-");
    static const fs::path dir(folder.path());
    return dir;
}

struct Quiet : ExtractObserver {};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& work = workDir();
    fs::remove_all(work);
    fs::create_directories(work / "data");
    {
        std::ofstream out(work / "vleng.zip", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::ofstream(work / "data" / "keep.vlx") << "kept";

    ExtractLimits limits;
    limits.maxEntryBytes = 1 << 20;
    limits.maxTotalBytes = 4 << 20;
    Quiet quiet;
    bool accepted = true;
    try {
        const auto result =
            extractFlat((work / "vleng.zip").string(), (work / "data").string(), quiet, limits);
        for (const auto& name : result.files)
            if (name.empty() || name == "." || name == ".." ||
                name.find_first_of("/\\") != std::string::npos ||
                !fs::is_regular_file(fs::symlink_status(work / "data" / name)))
                std::abort();
    } catch (const ExtractError&) {
        accepted = false;
    }
    // Nothing may appear beside the archive and the data folder, nor stay behind in it.
    for (const auto& entry : fs::directory_iterator(work))
        if (entry.path().filename() != "vleng.zip" && entry.path().filename() != "data")
            std::abort();
    for (const auto& entry : fs::directory_iterator(work / "data")) {
        if (!entry.is_regular_file() || entry.path().filename().string().rfind(".update-", 0) == 0)
            std::abort();
        if (!accepted && entry.path().filename() != "keep.vlx")
            std::abort();
    }
    return 0;
}

// The scratch folder of a benchmark executable: created on first use under the system's
// temporary folder (VELTROP_BENCH_DIR chooses another), removed with everything in it when
// the executable ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace veltrop::bench {

class ScratchFolder {
public:
    ScratchFolder() {
        const char* base = std::getenv("VELTROP_BENCH_DIR");
        std::string tmpl =
            (base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
            "veltrop-bench-XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        path_ = tmpl;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The executable's scratch folder.
inline const std::string& scratchFolder() {
    static const ScratchFolder folder;
    return folder.path();
}

} // namespace veltrop::bench

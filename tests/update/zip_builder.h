// Builds real ZIP archives for the update tests, hostile ones included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltrop::test {

struct ZipEntry {
    std::string name;
    std::string data;
    bool folder = false;
    // The Unix file type its attributes give (S_IFLNK, S_IFIFO, ...); 0: a folder entry
    // none, a file entry an ordinary file's.
    std::uint32_t type = 0;
    bool stored = false; // no compression
};

// Writes the entries to path as a ZIP archive, names exactly as given.
void writeZip(const std::string& path, const std::vector<ZipEntry>& entries);
// The archive as bytes.
std::string zipBytes(const std::vector<ZipEntry>& entries);

// Rewrites the uncompressed size of every entry, in its local and central headers.
void setDeclaredSizes(std::string& archive, std::uint32_t size);
// Offset of the first entry's data (after its local header).
std::size_t firstDataOffset(const std::string& archive);

// Deterministic bytes that do not compress.
std::string noise(std::size_t size, std::uint32_t seed = 1);

} // namespace veltrop::test

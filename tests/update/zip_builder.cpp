/*
 * Builds ZIP archives through libzip for the update tests and provides raw byte helpers to tamper
 * with them. writeZip sets each entry's Unix type and compression, and zipBytes returns the
 * written file's bytes. setDeclaredSizes and firstDataOffset then read or patch little-endian
 * header fields in those bytes, and noise supplies deterministic filler.
 */
#include "tests/update/zip_builder.h"

#include "tests/support/test_support.h"

#include <stdexcept>
#include <sys/stat.h>
#include <zip.h>

namespace veltrop::test {

namespace {

// Little-endian, as every ZIP header field is; the caller must leave four bytes from at.
std::uint32_t read32(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}
std::uint16_t read16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                      static_cast<unsigned char>(s[at + 1]) << 8);
}
void write32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

} // namespace

void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (za == nullptr)
        throw std::runtime_error("cannot create " + path);
    for (const auto& e : entries) {
        zip_int64_t index;
        if (e.folder) {
            index = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // The final 0 keeps ownership with the entry, whose data must stay alive until
            // zip_close writes it.
            zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
            index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
            // A failed add leaves the source with this code, so it is freed here.
            if (index < 0)
                zip_source_free(src);
        }
        if (index < 0)
            throw std::runtime_error("cannot add " + e.name + ": " + zip_strerror(za));
        const auto i = static_cast<zip_uint64_t>(index);
        // An explicit type wins; otherwise a folder gets no attributes and a file gets S_IFREG.
        const std::uint32_t type = e.type != 0 ? e.type : e.folder ? 0 : S_IFREG;
        // The Unix mode sits in the upper 16 bits, e.g. S_IFREG|0644 = 0100644 shifted left 16.
        if (type != 0)
            zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(type | 0644) << 16);
        if (e.stored)
            zip_set_file_compression(za, i, ZIP_CM_STORE, 0);
    }
    if (zip_close(za) != 0)
        throw std::runtime_error("cannot write " + path + ": " + zip_strerror(za));
}

std::string zipBytes(const std::vector<ZipEntry>& entries) {
    TempDir dir;
    writeZip(dir.file("a.zip"), entries);
    return readBytes(dir.file("a.zip"));
}

void setDeclaredSizes(std::string& archive, std::uint32_t size) {
    // Scans every offset with 46 bytes left for a local (0x04034b50) or central (0x02014b50)
    // signature, whose uncompressed-size fields lie at 22 and 24.
    for (std::size_t at = 0; at + 46 <= archive.size(); ++at) {
        const std::uint32_t sig = read32(archive, at);
        if (sig == 0x04034b50)
            write32(archive, at + 22, size);
        else if (sig == 0x02014b50)
            write32(archive, at + 24, size);
    }
}

std::size_t firstDataOffset(const std::string& archive) {
    if (read32(archive, 0) != 0x04034b50)
        throw std::runtime_error("not a local header");
    // Fixed 30-byte header plus the name and extra lengths, e.g. "a.txt" with no extra gives 35.
    return 30 + read16(archive, 26) + read16(archive, 28);
}

std::string noise(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    // Xorshift state, with each output byte taken from its low 8 bits.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xff);
    }
    return out;
}

} // namespace veltrop::test

/*
 * Compresses a whole body in a single deflate call at best compression. The window bits choose
 * between a gzip member and a zlib stream. It throws for an unknown encoding or for a stream that
 * did not finish.
 */
#include "tests/support/content_encoding.h"

#include <stdexcept>
#include <zlib.h>

namespace veltrop::test {

std::string contentEncoded(std::string_view encoding, std::string_view bytes) {
    // Window bits 15 give the zlib stream of "deflate", 15 + 16 a gzip member.
    int windowBits = 0;
    if (encoding == "gzip")
        windowBits = 15 + 16;
    else if (encoding == "deflate")
        windowBits = 15;
    else
        throw std::invalid_argument("no such content encoding: " + std::string(encoding));
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound gives the worst-case output size for these settings, so one Z_FINISH call has
    // room to end the stream. The string is then cut to total_out.
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    return out;
}

} // namespace veltrop::test

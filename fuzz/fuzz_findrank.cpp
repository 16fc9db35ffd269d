// Result pages come from outside: the scan must never fail, and its fast search must give
// the same answer as the scan written out step by step on plain strings.
#include "core/rank/find_rank.h"
#include "core/rank/rank_engines.h"
#include "tests/support/findrank_reference.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// Input: one byte choosing an engine's markers (or, past the eight, markers taken from
// the input), the site up to the first NUL, then the transcript.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto take = [&in]() {
        const std::size_t nul = in.find('\0');
        const std::string_view piece = in.substr(0, nul);
        in = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);
        return std::string(piece);
    };
    std::string start;
    std::string end;
    const std::size_t choice = data[0] % 10;
    if (choice < veltrop::kRankEngineCount) {
        const auto& e = veltrop::rankEngines()[choice];
        start = std::string(e.startMarker);
        end = std::string(e.endMarker);
    } else {
        start = take();
        end = take();
    }
    const std::string site = take();
    const std::string transcript(in);
    const int got = veltrop::findRank(transcript, start, end, site);
    if (got != veltrop::test::findRankReference(transcript, start, end, site))
        std::abort();
    return 0;
}

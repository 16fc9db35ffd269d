// Result pages come from outside: the scan must never fail, and its fast search must give
// the same answer as the scan written out step by step on plain strings.
#include "core/rank/findrank.h"
#include "core/rank/rank_engines.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string lowerAZ(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The scan step by step: cut the text from the front, as the program has always done.
int reference(std::string text, const std::string& start, const std::string& end,
              const std::string& site) {
    if (start.empty() || site.empty())
        return 0;
    std::size_t at = text.find(start);
    if (at == std::string::npos)
        return 0;
    const std::string wanted = lowerAZ(site);
    int entry = 0;
    for (;;) {
        text.erase(0, at + start.size());
        const std::size_t scheme = text.find("http:");
        if (scheme == std::string::npos)
            return 0;
        text.erase(0, scheme);
        const std::size_t stop = end.empty() ? std::string::npos : text.find(end);
        const std::string entryText = stop == std::string::npos ? text : text.substr(0, stop);
        ++entry;
        if (lowerAZ(entryText).find(wanted) != std::string::npos)
            return entry;
        text.erase(0, entryText.size());
        if (text.empty())
            return 0;
        at = text.find(start);
        if (at == std::string::npos)
            return 0;
    }
}

} // namespace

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
    const int got = veltrop::findrank(transcript, start, end, site);
    if (got != reference(transcript, start, end, site))
        std::abort();
    return 0;
}

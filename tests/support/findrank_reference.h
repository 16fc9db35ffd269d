// The result-page scan written out step by step on plain strings, cutting the text from
// the front as the program has always done. The tests and the fuzzer hold the fast scan
// to its answers.
#pragma once

#include "core/base/text.h"

#include <string>

namespace veltrop::test {

inline int findRankReference(std::string text, const std::string& start, const std::string& end,
                             const std::string& site) {
    if (start.empty() || site.empty())
        return 0;
    std::size_t at = text.find(start);
    if (at == std::string::npos)
        return 0;
    const std::string wanted = asciiLower(site);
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
        if (asciiLower(entryText).find(wanted) != std::string::npos)
            return entry;
        text.erase(0, entryText.size());
        if (text.empty())
            return 0;
        at = text.find(start);
        if (at == std::string::npos)
            return 0;
    }
}

} // namespace veltrop::test

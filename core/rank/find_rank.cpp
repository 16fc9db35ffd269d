#include "core/rank/find_rank.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veltrop {

namespace {

constexpr std::string_view kScheme = "http:";
constexpr std::size_t npos = std::string_view::npos;

unsigned char lowerAZ(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool isLowerLetter(unsigned char c) {
    return c >= 'a' && c <= 'z';
}

// The first occurrence of byte c among the n bytes at p, or nullptr. The parts of one
// result entry lie close together, so the first places are tested one load at a time,
// the rest four loads at a time; a rest shorter than one load is tested by a last load
// that ends at p + n. Searching inline spares a call for the many short searches.
const unsigned char* findByte(const unsigned char* p, std::size_t n, unsigned char c) {
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi8(static_cast<char>(c));
    const auto equal = [&](std::size_t k) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), v);
    };
    const auto mask = [&](std::size_t k) {
        return static_cast<unsigned>(_mm_movemask_epi8(equal(k)));
    };
    std::size_t k = 0;
    for (; k + 16 <= n && k < 32; k += 16)
        if (const unsigned m = mask(k); m != 0)
            return p + k + static_cast<std::size_t>(__builtin_ctz(m));
    for (; k + 64 <= n; k += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(equal(k), equal(k + 16)),
                                         _mm_or_si128(equal(k + 32), equal(k + 48)));
        if (_mm_movemask_epi8(any) != 0)
            break;
    }
    for (; k + 16 <= n; k += 16)
        if (const unsigned m = mask(k); m != 0)
            return p + k + static_cast<std::size_t>(__builtin_ctz(m));
    if (k < n && n >= 16) {
        // The places before k in this load were tested already and hold no c.
        const unsigned m = mask(n - 16);
        return m != 0 ? p + n - 16 + static_cast<std::size_t>(__builtin_ctz(m)) : nullptr;
    }
    return static_cast<const unsigned char*>(std::memchr(p + k, c, n - k));
#else
    return static_cast<const unsigned char*>(std::memchr(p, c, n));
#endif
}

// How often a byte turns up in result pages, roughly: the byte of a needle with the
// lowest rank is the one to look for first.
unsigned char byteRank(unsigned char c) {
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t')
        return 250;
    if (std::strchr("etaoinsrhl", c) != nullptr && c != 0)
        return 240;
    if ((c >= 'a' && c <= 'z') || std::strchr("<>\"=/.", c) != nullptr)
        return 200;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr(",:-_'()", c) != nullptr)
        return 150;
    if (c >= 0x80)
        return 100;
    return 50; // rare punctuation and control bytes
}

// Finds one needle in a text, either exactly or with the letters A to Z compared without
// regard to case. The search first jumps with memchr to the needle's rarest byte (with
// case folded, its rarest byte other than a letter); it then tests the needle's first and last byte
// at sixteen places at once. Each of these compares the rest of the needle only where they point,
// and hands over to the next method once comparing costs more than the bytes it passed; the last is
// memmem, or Knuth-Morris-Pratt when case is folded, both linear in the worst case. An empty needle
// is never found.
class Finder {
public:
    Finder(std::string_view needle, bool foldCase)
        : needle_(needle), fold_(foldCase), fail_(foldCase ? needle.size() : 0, 0) {
        if (fold_) {
            for (char& c : needle_)
                c = static_cast<char>(lowerAZ(static_cast<unsigned char>(c)));
            std::size_t k = 0;
            for (std::size_t i = 1; i < needle_.size(); ++i) {
                while (k > 0 && needle_[i] != needle_[k])
                    k = fail_[k - 1];
                if (needle_[i] == needle_[k])
                    ++k;
                fail_[i] = k;
            }
        }
        // With case folded only a byte other than a letter can be looked for by memchr.
        for (std::size_t j = 0; j < needle_.size(); ++j) {
            const auto c = static_cast<unsigned char>(needle_[j]);
            if (fold_ && isLowerLetter(c))
                continue;
            if (rare_ == npos || byteRank(c) < byteRank(static_cast<unsigned char>(needle_[rare_])))
                rare_ = j;
        }
    }

    // The first occurrence at or after from.
    std::size_t find(std::string_view text, std::size_t from) const {
        const std::size_t m = needle_.size();
        if (m == 0 || from > text.size() || text.size() - from < m)
            return npos;
        std::size_t i = from;
        if (rare_ != npos) {
            if (const std::size_t hit = rareByteFind(text, i); hit != npos || i == npos)
                return hit;
        }
        if (const std::size_t hit = fastFind(text, i); hit != npos || i == npos)
            return hit;
        return fold_ ? kmpFind(text, i) : memmemFind(text, i);
    }

private:
    bool matchesAt(const unsigned char* p, std::size_t from, std::size_t to,
                   std::size_t& work) const {
        for (std::size_t j = from; j < to; ++j) {
            ++work;
            const unsigned char c = fold_ ? lowerAZ(p[j]) : p[j];
            if (c != static_cast<unsigned char>(needle_[j]))
                return false;
        }
        return true;
    }

    static std::uint32_t load32(const unsigned char* q) {
        std::uint32_t v;
        std::memcpy(&v, q, sizeof v);
        return v;
    }

    // The needle stands at q, which has at least the needle's length of bytes after it.
    bool exactAt(const unsigned char* q) const {
        const std::size_t m = needle_.size();
        const auto* n = reinterpret_cast<const unsigned char*>(needle_.data());
        if (m >= 4 && m <= 8)
            return load32(q) == load32(n) && load32(q + m - 4) == load32(n + m - 4);
        if (m < 4) {
            for (std::size_t j = 0; j < m; ++j)
                if (q[j] != n[j])
                    return false;
            return true;
        }
        return std::memcmp(q, n, m) == 0;
    }

    // Jumps from one occurrence of the rarest byte to the next while that pays. Returns
    // the hit; otherwise npos with i set to npos when the text is exhausted, or to where
    // another method must go on.
    std::size_t rareByteFind(std::string_view text, std::size_t& i) const {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t m = needle_.size();
        const std::size_t last = text.size() - m;
        const std::size_t start = i;
        std::size_t work = 0;
        while (i <= last) {
            const unsigned char* hit =
                findByte(p + i + rare_, last - i + 1, static_cast<unsigned char>(needle_[rare_]));
            if (hit == nullptr)
                break;
            const std::size_t at = static_cast<std::size_t>(hit - p) - rare_;
            work += m;
            if (fold_ ? matchesAt(p + at, 0, m, work) : exactAt(p + at))
                return at;
            i = at + 1;
            if (work > (i - start) / 4 + 4 * m)
                return npos;
        }
        i = npos;
        return npos;
    }

    // Searches from i while comparing stays cheap. Returns the hit; otherwise npos with
    // i set to npos when the text is exhausted, or to where a linear method must go on.
    std::size_t fastFind(std::string_view text, std::size_t& i) const {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t m = needle_.size();
        const std::size_t last = text.size() - m; // the last place a match can start
        const auto first = static_cast<unsigned char>(needle_[0]);
        const auto final = static_cast<unsigned char>(needle_[m - 1]);
        const std::size_t start = i;
        std::size_t work = 0;
        const auto tooCostly = [&](std::size_t at) { return work > 2 * (at - start) + 4 * m; };
#if defined(__SSE2__)
        const __m128i vFirst = _mm_set1_epi8(static_cast<char>(first));
        const __m128i vFinal = _mm_set1_epi8(static_cast<char>(final));
        const __m128i orFirst = _mm_set1_epi8(fold_ && isLowerLetter(first) ? 0x20 : 0);
        const __m128i orFinal = _mm_set1_epi8(fold_ && isLowerLetter(final) ? 0x20 : 0);
        while (i + 16 <= last) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + m - 1));
            auto mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, orFirst), vFirst),
                                                _mm_cmpeq_epi8(_mm_or_si128(b, orFinal), vFinal))));
            while (mask != 0) {
                const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
                if (matchesAt(p + at, 1, m - 1, work))
                    return at;
                if (tooCostly(at)) {
                    i = at + 1;
                    return npos;
                }
                mask &= mask - 1;
            }
            i += 16;
        }
#endif
        for (; i <= last; ++i) {
            const unsigned char a = fold_ ? lowerAZ(p[i]) : p[i];
            const unsigned char b = fold_ ? lowerAZ(p[i + m - 1]) : p[i + m - 1];
            if (a != first || b != final)
                continue;
            if (matchesAt(p + i, 1, m - 1, work))
                return i;
            if (tooCostly(i)) {
                ++i;
                return npos;
            }
        }
        i = npos;
        return npos;
    }

    std::size_t memmemFind(std::string_view text, std::size_t from) const {
        const void* hit =
            ::memmem(text.data() + from, text.size() - from, needle_.data(), needle_.size());
        return hit == nullptr
                   ? npos
                   : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    }

    std::size_t kmpFind(std::string_view text, std::size_t from) const {
        const std::size_t m = needle_.size();
        std::size_t k = 0;
        for (std::size_t i = from; i < text.size(); ++i) {
            const auto c = static_cast<char>(lowerAZ(static_cast<unsigned char>(text[i])));
            while (k > 0 && c != needle_[k])
                k = fail_[k - 1];
            if (c == needle_[k] && ++k == m)
                return i + 1 - m;
        }
        return npos;
    }

    std::string needle_;
    bool fold_;
    std::vector<std::size_t> fail_;
    std::size_t rare_ = npos; // the needle's byte that memchr looks for, if any
};

} // namespace

int findRank(std::string_view transcript, std::string_view startMarker, std::string_view endMarker,
             std::string_view site) noexcept {
    try {
        const Finder start(startMarker, false);
        std::size_t marker = start.find(transcript, 0);
        if (marker == npos || site.empty())
            return 0;
        const Finder scheme(kScheme, false);
        const Finder end(endMarker, false);
        const Finder wanted(site, true);
        int entry = 0;
        for (;;) {
            const std::size_t from = scheme.find(transcript, marker + startMarker.size());
            if (from == npos)
                return 0;
            std::size_t to = end.find(transcript, from);
            if (to == npos)
                to = transcript.size();
            ++entry;
            if (wanted.find(transcript.substr(0, to), from) != npos)
                return entry;
            if (to == transcript.size())
                return 0;
            marker = start.find(transcript, to);
            if (marker == npos)
                return 0;
        }
    } catch (...) {
        return 0; // the scan never fails: nothing found so far
    }
}

} // namespace veltrop

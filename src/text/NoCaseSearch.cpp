#include "text/NoCaseSearch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QMM_X86 1
#endif

namespace qmm {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The needle with the two positions the scanners test before comparing the whole of it: its
// first byte, and the last that differs from the first, so that runs of one letter do not pass.
// A search that meets many near misses anyway probes where they miss instead (Reprobe).
struct Needle {
    const unsigned char* bytes;
    std::size_t size;
    std::size_t first = 0, second = 0;
    // For a letter, byte | 0x20 equals the lower-case letter exactly for its two cases.
    unsigned char firstTarget = 0, firstMask = 0, secondTarget = 0, secondMask = 0;

    explicit Needle(std::string_view text)
        : bytes(reinterpret_cast<const unsigned char*>(text.data())), size(text.size()) {
        second = size - 1;
        while (second > 0 && FoldAscii(bytes[second]) == FoldAscii(bytes[0])) --second;
        if (second == 0) second = size - 1;
        Set();
    }

    // Probes at position instead of the second probe: a near miss there is a miss.
    void Reprobe(std::size_t position) {
        second = position;
        Set();
    }

private:
    void Set() {
        firstMask = IsAsciiLetter(bytes[first]) ? 0x20 : 0;
        firstTarget = FoldAscii(bytes[first]);
        secondMask = IsAsciiLetter(bytes[second]) ? 0x20 : 0;
        secondTarget = FoldAscii(bytes[second]);
    }
};

// Compares the needle at h; work grows by the bytes looked at, and missed is where it differs.
inline bool MatchesAt(const unsigned char* h, const Needle& needle, std::size_t& work,
                      std::size_t& missed) {
    for (std::size_t i = 0; i < needle.size; ++i) {
        if (FoldAscii(h[i]) != FoldAscii(needle.bytes[i])) {
            work += i + 1;
            missed = i;
            return false;
        }
    }
    work += needle.size;
    return true;
}

// Verification may cost a few times the bytes scanned; beyond that the text is repetitive
// enough to make candidate checks quadratic, and the scan hands over to the linear search.
inline bool OverBudget(std::size_t work, std::size_t scanned, std::size_t needleSize) {
    return work > 8 * scanned + 16 * needleSize + 65536;
}

// Near misses more often than one in 64 bytes (lines alike but for a digit): the probes pass
// where the needle does not, and probing where they missed is cheaper than checking them all.
inline bool TooManyMisses(std::size_t misses, std::size_t scanned) {
    return misses >= 64 && misses * 64 > scanned;
}

// What a scan came to besides a match: where to go on from, and how.
struct ScanStop {
    std::size_t resume = std::string_view::npos;   // gave up here: over budget, or to reprobe
    std::size_t reprobe = std::string_view::npos;  // the needle's position the misses were at
    std::size_t misses = 0;
};

// Knuth-Morris-Pratt over folded bytes: linear in the text whatever its shape.
std::size_t KmpFind(const unsigned char* h, std::size_t n, const Needle& needle, std::size_t from) {
    const std::size_t m = needle.size;
    std::vector<unsigned char> folded(m);
    for (std::size_t i = 0; i < m; ++i) folded[i] = FoldAscii(needle.bytes[i]);
    std::vector<std::size_t> fail(m, 0);
    for (std::size_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && folded[i] != folded[k]) k = fail[k - 1];
        if (folded[i] == folded[k]) ++k;
        fail[i] = k;
    }
    for (std::size_t i = from, q = 0; i < n; ++i) {
        const unsigned char c = FoldAscii(h[i]);
        while (q > 0 && c != folded[q]) q = fail[q - 1];
        if (c == folded[q]) ++q;
        if (q == m) return i + 1 - m;
    }
    return npos;
}

// Each scanner returns the match, or npos; it says in stop where and why it gave up, if it did.
using Scanner = std::size_t (*)(const unsigned char* h, std::size_t n, const Needle& needle,
                                std::size_t from, ScanStop& stop);

// Checks the candidate at; true when it settled the scan (a match, or a stop).
inline bool Check(const unsigned char* h, std::size_t at, const Needle& needle, std::size_t start,
                  std::size_t& work, std::size_t& found, ScanStop& stop) {
    std::size_t missed = 0;
    if (MatchesAt(h + at, needle, work, missed)) {
        found = at;
        return true;
    }
    if (TooManyMisses(++stop.misses, at - start)) {
        stop.resume = at + 1;
        stop.reprobe = missed;
        return true;
    }
    if (OverBudget(work, at - start, needle.size)) {
        stop.resume = at + 1;
        return true;
    }
    return false;
}

std::size_t ScanTail(const unsigned char* h, std::size_t n, const Needle& needle, std::size_t s,
                     std::size_t start, std::size_t& work, ScanStop& stop) {
    const std::size_t last = n - needle.size;
    std::size_t found = npos;
    for (; s <= last; ++s) {
        if ((h[s + needle.first] | needle.firstMask) != needle.firstTarget ||
            (h[s + needle.second] | needle.secondMask) != needle.secondTarget)
            continue;
        if (Check(h, s, needle, start, work, found, stop)) return found;
    }
    return npos;
}

std::size_t ScanPortable(const unsigned char* h, std::size_t n, const Needle& needle,
                         std::size_t from, ScanStop& stop) {
    std::size_t work = 0;
    return ScanTail(h, n, needle, from, from, work, stop);
}

// Walks the candidate bits of one block; true when it settled the search.
inline bool CheckBits(std::uint64_t bits, const unsigned char* h, std::size_t s,
                      const Needle& needle, std::size_t start, std::size_t& work,
                      std::size_t& found, ScanStop& stop) {
    while (bits != 0) {
        const std::size_t at = s + static_cast<std::size_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        if (Check(h, at, needle, start, work, found, stop)) return true;
    }
    return false;
}

#ifdef QMM_X86

std::size_t ScanSse2(const unsigned char* h, std::size_t n, const Needle& needle, std::size_t from,
                     ScanStop& stop) {
    const __m128i firstTarget = _mm_set1_epi8(static_cast<char>(needle.firstTarget));
    const __m128i firstMask = _mm_set1_epi8(static_cast<char>(needle.firstMask));
    const __m128i secondTarget = _mm_set1_epi8(static_cast<char>(needle.secondTarget));
    const __m128i secondMask = _mm_set1_epi8(static_cast<char>(needle.secondMask));
    const std::size_t m = needle.size;
    std::size_t work = 0;
    std::size_t found = npos;
    std::size_t s = from;
    for (; s + 16 + m - 1 <= n; s += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + s + needle.first));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + s + needle.second));
        const __m128i eq = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstMask), firstTarget),
                                         _mm_cmpeq_epi8(_mm_or_si128(b, secondMask), secondTarget));
        const auto bits = static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(eq)));
        if (bits != 0 && CheckBits(bits, h, s, needle, from, work, found, stop)) return found;
    }
    return ScanTail(h, n, needle, s, from, work, stop);
}

__attribute__((target("avx2"))) inline __m256i Avx2Probe(const unsigned char* first,
                                                         const unsigned char* second,
                                                         __m256i firstTarget, __m256i firstMask,
                                                         __m256i secondTarget, __m256i secondMask) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second));
    return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, firstMask), firstTarget),
                            _mm256_cmpeq_epi8(_mm256_or_si256(b, secondMask), secondTarget));
}

__attribute__((target("avx2"))) inline std::uint64_t Avx2Bits(__m256i eq) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(eq)));
}

__attribute__((target("avx2"))) std::size_t ScanAvx2(const unsigned char* h, std::size_t n,
                                                     const Needle& needle, std::size_t from,
                                                     ScanStop& stop) {
    const __m256i firstTarget = _mm256_set1_epi8(static_cast<char>(needle.firstTarget));
    const __m256i firstMask = _mm256_set1_epi8(static_cast<char>(needle.firstMask));
    const __m256i secondTarget = _mm256_set1_epi8(static_cast<char>(needle.secondTarget));
    const __m256i secondMask = _mm256_set1_epi8(static_cast<char>(needle.secondMask));
    const std::size_t m = needle.size;
    const std::size_t first = needle.first, second = needle.second;
#define QMM_PROBE(at) \
    Avx2Probe(h + (at) + first, h + (at) + second, firstTarget, firstMask, secondTarget, secondMask)
    std::size_t work = 0;
    std::size_t found = npos;
    std::size_t s = from;
    // 128 bytes a round, tested together first: candidates are rare in most texts.
    for (; s + 128 + m - 1 <= n; s += 128) {
        const __m256i e0 = QMM_PROBE(s);
        const __m256i e1 = QMM_PROBE(s + 32);
        const __m256i e2 = QMM_PROBE(s + 64);
        const __m256i e3 = QMM_PROBE(s + 96);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, e3));
        if (_mm256_testz_si256(any, any)) continue;
        const std::uint64_t low = Avx2Bits(e0) | (Avx2Bits(e1) << 32);
        if (low != 0 && CheckBits(low, h, s, needle, from, work, found, stop)) return found;
        const std::uint64_t high = Avx2Bits(e2) | (Avx2Bits(e3) << 32);
        if (high != 0 && CheckBits(high, h, s + 64, needle, from, work, found, stop)) return found;
    }
    for (; s + 32 + m - 1 <= n; s += 32) {
        const std::uint64_t bits = Avx2Bits(QMM_PROBE(s));
        if (bits != 0 && CheckBits(bits, h, s, needle, from, work, found, stop)) return found;
    }
#undef QMM_PROBE
    return ScanTail(h, n, needle, s, from, work, stop);
}

Scanner ChooseScanner() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? ScanAvx2 : ScanSse2;
}

#else

Scanner ChooseScanner() {
    return ScanPortable;
}

#endif

std::size_t Find(Scanner scan, std::string_view haystack, std::string_view needle,
                 std::size_t from) {
    if (needle.empty() || from > haystack.size() || needle.size() > haystack.size() - from)
        return npos;
    const auto* h = reinterpret_cast<const unsigned char*>(haystack.data());
    Needle prepared(needle);
    // A few new probes at most: text that defeats them all goes to the linear search.
    constexpr int kReprobes = 4;
    for (int round = 0;; ++round) {
        ScanStop stop;
        const std::size_t found = scan(h, haystack.size(), prepared, from, stop);
        if (found != npos || stop.resume == npos) return found;
        if (stop.reprobe == npos || round == kReprobes)
            return KmpFind(h, haystack.size(), prepared, stop.resume);
        prepared.Reprobe(stop.reprobe);
        from = stop.resume;
    }
}

}  // namespace

std::size_t FindNoCase(std::string_view haystack, std::string_view needle, std::size_t from) {
    static const Scanner scanner = ChooseScanner();
    return Find(scanner, haystack, needle, from);
}

template <Pieces T>
std::size_t FindNoCase(const T& haystack, std::string_view needle, std::size_t from) {
    if (const auto whole = haystack.Contiguous()) return FindNoCase(*whole, needle, from);
    if (needle.empty()) return npos;
    const auto spans = haystack.Spans();
    const std::size_t reach = needle.size() - 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const std::size_t end = start + spans[i].size();
        if (end <= from) {
            start = end;
            continue;
        }
        // Matches inside this piece come first, then those that begin in its last bytes and
        // end in a later piece; a match that begins further on is found from the next piece.
        const std::size_t inside = FindNoCase(spans[i], needle, from > start ? from - start : 0);
        if (inside != npos) return start + inside;
        if (reach > 0 && i + 1 < spans.size()) {
            const std::size_t first = std::max({start, end > reach ? end - reach : 0, from});
            std::string window(spans[i].substr(first - start));
            for (std::size_t j = i + 1; j < spans.size() && window.size() < end - first + reach;
                 ++j)
                window += spans[j].substr(0, end - first + reach - window.size());
            const std::size_t across = FindNoCase(window, needle);
            if (across != npos && first + across < end) return first + across;
        }
        start = end;
    }
    return npos;
}

template std::size_t FindNoCase(const PieceText&, std::string_view, std::size_t);

std::size_t FindNoCasePortable(std::string_view haystack, std::string_view needle,
                               std::size_t from) {
    return Find(ScanPortable, haystack, needle, from);
}

bool ReplaceFirstNoCase(std::string& text, std::string_view search, std::string_view replacement) {
    const auto at = FindNoCase(text, search);
    if (at == npos) return false;
    text.replace(at, search.size(), replacement);
    return true;
}

}  // namespace qmm

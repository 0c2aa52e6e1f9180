// The case-insensitive search, vectorised, portable and in pieces, against a naive loop over
// every start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/NoCaseSearch.h"

using namespace qmm;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameAt(std::string_view haystack, std::size_t at, std::string_view needle) {
    for (std::size_t i = 0; i < needle.size(); ++i)
        if (Lower(haystack[at + i]) != Lower(needle[i])) return false;
    return true;
}

std::size_t NaiveFind(std::string_view haystack, std::string_view needle, std::size_t from) {
    if (needle.empty()) return std::string_view::npos;
    for (std::size_t at = from; at + needle.size() <= haystack.size(); ++at)
        if (SameAt(haystack, at, needle)) return at;
    return std::string_view::npos;
}

}  // namespace

// Input: needle length, start offset, repeat count, then the needle and one period of the
// haystack. Repeating the period builds the long repetitive texts that push the vector scan
// over its budget and onto the linear fallback.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::size_t needleSize = data[0];
    const std::size_t from = data[1];
    const std::size_t repeats = 1 + (data[2] & 63);
    const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
    const auto needle = rest.substr(0, std::min(needleSize, rest.size()));
    const auto period = rest.substr(needle.size());
    std::string haystack;
    for (std::size_t i = 0; i < repeats && haystack.size() < 8192; ++i) haystack += period;

    const auto expected = NaiveFind(haystack, needle, from);
    Check(FindNoCase(haystack, needle, from) == expected);
    Check(FindNoCasePortable(haystack, needle, from) == expected);
    // The next few occurrences, each found by searching on from the one before.
    for (std::size_t at = expected, i = 0; at != std::string_view::npos && i < 32; ++i) {
        const auto next = FindNoCase(haystack, needle, at + 1);
        Check(next == NaiveFind(haystack, needle, at + 1));
        at = next;
    }

    // The same bytes in pieces, cut where the input's first bytes say, find the same places.
    PieceText pieces{std::string(haystack)};
    for (std::size_t i = 0; i < 3 && !haystack.empty(); ++i) {
        const std::size_t at = (std::size_t(data[i]) * 37 + i * 101) % haystack.size();
        const std::size_t length = std::min<std::size_t>(data[2 - i] % 9, haystack.size() - at);
        pieces.Splice(at, length, haystack.substr(at, length));
    }
    Check(FindNoCase(pieces, needle, from) == expected);
    if (expected != std::string_view::npos)
        Check(FindNoCase(pieces, needle, expected + 1) ==
              NaiveFind(haystack, needle, expected + 1));

    Check(EqualNoCase(needle, period.substr(0, needle.size())) ==
          (needle.size() == period.substr(0, needle.size()).size() &&
           (needle.empty() || SameAt(period, 0, needle))));

    std::string replaced = haystack;
    const auto first = NaiveFind(haystack, needle, 0);
    Check(ReplaceFirstNoCase(replaced, needle, period.substr(0, 7)) ==
          (first != std::string_view::npos));
    std::string reference = haystack;
    if (first != std::string_view::npos)
        reference.replace(first, needle.size(), period.substr(0, 7));
    Check(replaced == reference);
    return 0;
}

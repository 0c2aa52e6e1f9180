/*
 * Folds and compares texts byte by byte through the header's one-byte FoldAscii, without using a
 * locale.
 */
#include "text/AsciiCase.h"

#include <algorithm>

namespace qmm {

namespace {

// The cast keeps bytes from 128 up positive, so CompareNoCase puts them after ASCII even where
// char is signed.
unsigned char FoldedAt(std::string_view text, std::size_t i) {
    return FoldAscii(static_cast<unsigned char>(text[i]));
}

}  // namespace

std::string FoldAscii(std::string_view text) {
    std::string folded(text);
    for (auto& c : folded) c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
    return folded;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldedAt(a, i) != FoldedAt(b, i)) return false;
    return true;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    const auto n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = FoldedAt(a, i);
        const int y = FoldedAt(b, i);
        if (x != y) return x < y ? -1 : 1;
    }
    // A text that begins the other comes first: "ab" before "ABC".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace qmm

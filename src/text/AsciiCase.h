#pragma once

#include <string>
#include <string_view>

namespace qmm {

// ASCII letter case, the one case rule of the program: A-Z fold to a-z, and every other byte
// (UTF-8 and Latin-1 letters too) stays as it is and compares exactly.

constexpr bool IsAsciiLetter(unsigned char c) {
    // Setting bit 5 maps both cases of a letter onto its lower case and nothing else into a-z.
    const unsigned char lower = c | 0x20;
    return lower >= 'a' && lower <= 'z';
}

// Inline: the case-insensitive search folds every byte it compares.
constexpr unsigned char FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
}

// text with A-Z folded to a-z.
std::string FoldAscii(std::string_view text);

// True when a and b are equal ignoring ASCII letter case.
bool EqualNoCase(std::string_view a, std::string_view b);

// Byte order with A-Z folded to a-z, as strcasecmp in the C locale: below zero when a comes
// first, zero when equal ignoring case, above zero when b comes first.
int CompareNoCase(std::string_view a, std::string_view b);

}  // namespace qmm

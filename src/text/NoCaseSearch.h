// Searching and replacing with ASCII letters folded, fast.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/AsciiCase.h"
#include "text/PieceText.h"

namespace qmm {

// Searches that fold ASCII letters as AsciiCase.h does (A-Z equals a-z); every other byte
// compares exactly.

// The first position at or after from where needle occurs in haystack, or npos. The empty
// needle is never found, so a substitution with it changes nothing. Linear time in the worst
// case; vectorised where the processor allows (chosen when the program runs).
std::size_t FindNoCase(std::string_view haystack, std::string_view needle, std::size_t from = 0);

// The same search in a text in pieces, a match across pieces included, without joining them.
template <Pieces T>
std::size_t FindNoCase(const T& haystack, std::string_view needle, std::size_t from = 0);

// The same search without the vector code, for comparison and for processors without it.
std::size_t FindNoCasePortable(std::string_view haystack, std::string_view needle,
                               std::size_t from = 0);

// Replaces the first occurrence of search (letter case ignored) by replacement as written.
// Returns false and leaves text alone when search is empty or absent.
bool ReplaceFirstNoCase(std::string& text, std::string_view search, std::string_view replacement);

}  // namespace qmm

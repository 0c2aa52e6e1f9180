// The names nearest a mistyped one, for "Did you mean ...?".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qmm {

// How many single-byte edits (insert, delete, replace, swap of two neighbours) turn a into b,
// ignoring ASCII letter case.
std::size_t EditDistance(std::string_view a, std::string_view b);

// The names within a few edits of typed (about one edit for each three bytes of it, at least
// one, at most four), nearest first and in their order among equals, at most most of them; a
// name that differs in letter case only is nearest. typed itself is no suggestion, and a name
// equal to an earlier one ignoring case is left out.
std::vector<std::string> NearNames(std::string_view typed, const std::vector<std::string>& names,
                                   std::size_t most = 3);

// "Did you mean "a"?", "Did you mean "a" or "b"?", "Did you mean "a", "b" or "c"?"; the empty
// text for none.
std::string DidYouMean(const std::vector<std::string>& names);

}  // namespace qmm

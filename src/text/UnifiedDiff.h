// A unified diff of two texts, as git apply and patch -p1 read it.
#pragma once

#include <string>
#include <string_view>

#include "text/PieceText.h"

namespace qmm {

// A unified diff of two texts by lines, with three lines of context, headed
// "--- a/<path>" and "+++ b/<path>"; empty when the texts are equal. Lines end at LF and keep
// every byte of the file (a CR before the LF too), so git apply and patch -p1 accept the diff;
// a last line without LF is marked "\ No newline at end of file", and the diff ends with LF.
std::string UnifiedDiff(std::string_view oldText, std::string_view newText, std::string_view path);

// The same for texts in pieces. Where the new text is pieces of the old one (as the patch engine
// leaves it), only the lines around the changed places are looked at and copied.
template <Pieces T>
std::string UnifiedDiff(const T& oldText, const T& newText, std::string_view path);

}  // namespace qmm

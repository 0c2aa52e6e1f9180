// Which mods' edits of one text depend on the order they are made in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mods/ModDefinition.h"
#include "text/PieceText.h"

namespace qmm {

// Two mods are in conflict on a text when patching both on it gives another text in the other
// order, or when one no longer applies (its text to find is gone) once the other came first.
// Each pair is worked out as Patch would make it (PatchEdit), but only around the two mods'
// edits: every function's matches are searched for on the original once, and a pair searches
// only the few bytes around the text the other one changed.

// One mod's functions on the text, of a known type, in function order and in the text's form
// (PutInForm); a mod whose texts the form cannot hold is given as not applying (no functions
// and applies false).
struct ModOnText {
    std::vector<ModFunction> functions;
    bool applies = true;
};

// 1-based lines of the original, first <= last.
struct LineRange {
    std::size_t first = 0;
    std::size_t last = 0;
    bool operator==(const LineRange&) const = default;
};

struct OrderConflict {
    std::size_t first = 0;  // indices into the mods given, first < second
    std::size_t second = 0;
    std::vector<LineRange> lines;  // where they meet, ascending and apart
};

// The pairs in conflict on original (the text in its form), in the order of first, then of
// second. With only, just the pairs that hold that mod.
std::vector<OrderConflict> FindOrderConflicts(const PieceText& original, std::string_view lineBreak,
                                              const std::vector<ModOnText>& mods,
                                              std::optional<std::size_t> only = std::nullopt);

// "line 4", "lines 4 to 6", "lines 2, 4 to 6 and 9".
std::string LinesText(const std::vector<LineRange>& lines);

}  // namespace qmm

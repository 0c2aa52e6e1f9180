#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Result.h"

namespace qmm {

// The three-way merge of texts, on libgit2's file merge; the one place that includes libgit2,
// which it loads when it first merges. An error also when libgit2 cannot be loaded.

// base's changes to theirs carried onto ours, line by line and byte for byte (a CR stays part of
// its line). Nothing when the changes overlap; an error when the merge itself fails.
Result<std::optional<std::string>> MergeThreeWay(std::string_view base, std::string_view ours,
                                                 std::string_view theirs);

}  // namespace qmm

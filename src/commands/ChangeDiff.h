// The unified diff of one planned write, as qmm's dry runs and the manager's preview show it.
#pragma once

#include <string>
#include <string_view>

#include "patching/PatchEngine.h"

namespace qmm {

// The diff of what the write replaces, headed with shownPath. A UTF-16 target's diff is of its
// text as UTF-8, not of its bytes.
std::string ChangeDiff(const PlannedWrite& change, std::string_view shownPath);

}  // namespace qmm

// The line cleaner that trims CR and LF.
#pragma once

#include <string>
#include <string_view>

namespace qmm {

// Removes CR and LF from both ends in exactly two passes of paired cycles, so not always all.
std::string RemoveEnterD(std::string_view text);

// The same cut as a view into the argument, for readers that clean every line.
std::string_view RemoveEnterDView(std::string_view text);

}  // namespace qmm

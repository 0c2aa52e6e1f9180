#pragma once

#include <string>
#include <string_view>

namespace qmm {

// A unified diff of two texts by lines, with three lines of context, headed
// "--- a/<path>" and "+++ b/<path>"; empty when the texts are equal. CR LF line ends show as
// plain line ends; a last line without a line break is marked as diff marks it.
std::string UnifiedDiff(std::string_view oldText, std::string_view newText, std::string_view path);

}  // namespace qmm

// The line cleaner that cuts comments.
#pragma once

#include <string>
#include <string_view>

namespace qmm {

// Cuts at the first "//", drops one trailing "/", then applies CutAtSemicolon.
std::string RemoveComment(std::string_view text);

// Cuts at the first ";", then drops one trailing "/".
std::string CutAtSemicolon(std::string_view text);

// RemoveComment as a view into the argument, for readers that clean every line.
std::string_view RemoveCommentView(std::string_view text);

}  // namespace qmm

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qmm {

// A stranger's text (a mod name, an archive entry) as part of a one-line message: its line
// breaks and terminal controls would otherwise make up lines of their own. Every byte below
// 0x20 and DEL becomes '?'; a text longer than limit bytes is cut there and "..." follows.
std::string OneLineText(std::string_view text, std::size_t limit = std::string_view::npos);

}  // namespace qmm

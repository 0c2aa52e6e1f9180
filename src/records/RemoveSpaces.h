// The line cleaner that trims spaces.
#pragma once

#include <string>
#include <string_view>

namespace qmm {

// Trims the space character (32) only; tabs and other blanks stay.
std::string RemoveSpaces(std::string_view text);

// The same trim as a view into the argument.
std::string_view RemoveSpacesView(std::string_view text);

}  // namespace qmm

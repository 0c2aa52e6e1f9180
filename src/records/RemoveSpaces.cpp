/*
 * Trims spaces at both ends by narrowing a view, copied only for the string form.
 */
#include "records/RemoveSpaces.h"

namespace qmm {

std::string_view RemoveSpacesView(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    // Empty or all spaces; otherwise last exists too.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string RemoveSpaces(std::string_view text) {
    return std::string(RemoveSpacesView(text));
}

}  // namespace qmm

/*
 * Cuts the text to limit bytes before masking, so a message can reach limit plus three bytes.
 */
#include "text/OneLineText.h"

namespace qmm {

std::string OneLineText(std::string_view text, std::size_t limit) {
    std::string shown(text.substr(0, limit));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    if (text.size() > limit) shown += "...";
    return shown;
}

}  // namespace qmm

#include "records/RemoveEnterD.h"

namespace qmm {

namespace {

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

std::string_view RemoveEnterDView(std::string_view text) {
    // Each cycle tries both ends; a pass ends after the first cycle in which either end was clean.
    for (int pass = 0; pass < 2; ++pass) {
        for (;;) {
            const bool back = !text.empty() && IsBreak(text.back());
            if (back) text.remove_suffix(1);
            const bool front = !text.empty() && IsBreak(text.front());
            if (front) text.remove_prefix(1);
            if (!back || !front) break;
        }
    }
    return text;
}

std::string RemoveEnterD(std::string_view text) {
    return std::string(RemoveEnterDView(text));
}

}  // namespace qmm

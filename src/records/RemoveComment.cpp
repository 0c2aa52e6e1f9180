/*
 * Cuts a line's comment with one helper run twice, first for the slashes and then for the
 * semicolon.
 */
#include "records/RemoveComment.h"

namespace qmm {

namespace {

std::string_view CutAt(std::string_view text, std::string_view marker) {
    const auto at = text.find(marker);
    if (at != std::string_view::npos) text = text.substr(0, at);
    // Runs even when the marker is absent, so two slashes can go: "a/;/" becomes "a/;", then "a".
    if (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text;
}

}  // namespace

std::string CutAtSemicolon(std::string_view text) {
    return std::string(CutAt(text, ";"));
}

std::string_view RemoveCommentView(std::string_view text) {
    return CutAt(CutAt(text, "//"), ";");
}

std::string RemoveComment(std::string_view text) {
    return std::string(RemoveCommentView(text));
}

}  // namespace qmm

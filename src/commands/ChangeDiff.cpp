#include "commands/ChangeDiff.h"

#include "patching/TargetForm.h"
#include "text/TextCodec.h"
#include "text/UnifiedDiff.h"

namespace qmm {

std::string ChangeDiff(const PlannedWrite& change, std::string_view shownPath) {
    const auto shown = [](const PieceText& bytes) {
        return StartsWithUtf16Mark(bytes.Substr(0, 2)) ? Utf16AsUtf8(bytes.Flat()) : std::nullopt;
    };
    const auto oldShown = shown(change.oldText);
    const auto newShown = shown(change.newText);
    if (!oldShown && !newShown) return UnifiedDiff(change.oldText, change.newText, shownPath);
    return UnifiedDiff(oldShown ? *oldShown : change.oldText.Flat(),
                       newShown ? *newShown : change.newText.Flat(), shownPath);
}

}  // namespace qmm

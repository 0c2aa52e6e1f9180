/*
 * Turns planned writes into unified diff text, naming each file by its path below the game folder
 * and joining the diffs in the order of the plan.
 */
#include "commands/ChangeDiff.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <optional>

#include "patching/TargetForm.h"
#include "text/TextCodec.h"
#include "text/UnifiedDiff.h"

namespace qmm {

std::string DiffName(const GameFolder& folder, const QString& path) {
    return QFile::encodeName(QDir(folder.Root()).relativeFilePath(path)).toStdString();
}

std::string PlannedDiff(const PlannedWrite& change, std::string_view name) {
    // A UTF-16 target's diff is of its text, not of its bytes.
    const auto shown = [](const PieceText& bytes) {
        // Empty for a text without the mark, and also when Utf16AsUtf8 gives none; that side is
        // then diffed by its bytes.
        return StartsWithUtf16Mark(bytes.Substr(0, 2)) ? Utf16AsUtf8(bytes.Flat()) : std::nullopt;
    };
    const auto oldShown = shown(change.oldText);
    const auto newShown = shown(change.newText);
    // One converted side is enough to come here, so a write that changes the encoding compares
    // UTF-8 text with the other side's bytes.
    if (oldShown || newShown)
        return UnifiedDiff(oldShown ? *oldShown : change.oldText.Flat(),
                           newShown ? *newShown : change.newText.Flat(), name);
    return UnifiedDiff(change.oldText, change.newText, name);
}

std::string PlannedDiffText(const GameFolder& folder, const std::vector<PlannedWrite>& changes) {
    std::string text;
    for (const auto& change : changes) {
        std::string name = DiffName(folder, change.path);
        // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative chars, pass as
        // below 0x20 and turn into "?".
        std::ranges::replace_if(
            name,
            [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; },
            '?');
        text += PlannedDiff(change, name);
    }
    return text;
}

}  // namespace qmm

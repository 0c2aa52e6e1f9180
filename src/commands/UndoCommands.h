// Undo and redo: the installed mods back to the list before the last change, or forward again.
#pragma once

#include "commands/HistoryCommands.h"
#include "platform/GameFolder.h"

namespace qmm {

// Makes the installed mods the list the change history kept before the last change (undo) or
// after the last one undone (redo), each mod with the very definition it had then, as one
// change through ChangeLoadout; the list moves to the other stack. Refused when there is none,
// when the lists cannot be used, or when the list cannot be planned (a file changed outside).
// Mods patched before the history followed them stay as they are and are named. Undoing past
// an adopt is done with a warning: the files adopted keep their new originals.
HistoryOutcome UndoChange(const GameFolder& folder, bool dryRun);
HistoryOutcome RedoChange(const GameFolder& folder, bool dryRun);

}  // namespace qmm

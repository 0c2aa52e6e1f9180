// The installed mods as one ordered list: several mods at once, the load order, updates in
// place, profiles and undo are each a wanted list, planned by replay and written as one change.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/HistoryCommands.h"
#include "history/ChangeHistory.h"
#include "platform/GameFolder.h"
#include "platform/Result.h"

namespace qmm {

// An installed mod in the load order.
struct LoadoutMod {
    std::string name;            // as the registry spells it
    std::string definitionHash;  // ContentHash of the definition it was patched with
    // Installed before the history followed it (or its record could not be used): it has no
    // place in the order and no known definition.
    bool recorded = true;
};

// The installed mods: the recorded ones in their load order, then the others.
struct Loadout {
    std::vector<LoadoutMod> mods;
    Result<UndoLists> undo = UndoLists{};  // as the change history keeps them
};

// The loadout as the folder has it now, read without the lock. An error when the history or
// the registry cannot be read.
[[nodiscard]] Result<Loadout> ReadLoadout(const GameFolder& folder);
struct FolderState;
[[nodiscard]] Result<Loadout> LoadoutOf(const FolderState& state);

// A mod of a wanted list.
struct WantedMod {
    std::string name;
    // The definition to patch it with. Without one an installed mod keeps the one it was
    // patched with, and a mod not installed is read from its file in Mods. An installed mod
    // given a definition other than its recorded one is updated in place.
    std::optional<std::string> definition = std::nullopt;
    // Instead, the very definition of this ContentHash that the change history holds (undo).
    std::optional<std::string> definitionHash = std::nullopt;
};

struct LoadoutOptions {
    bool dryRun = false;
    std::string action;   // the log's word for the change: "Patch", "UnPatch", "Order", ...
    std::string subject;  // the log's mod field: the mods or the profile it names
};

// The wanted list worked out from the loadout read under the lock, or the refusal to tell.
using WantedList = std::function<Result<std::vector<WantedMod>>(const Loadout&)>;

// Makes the installed mods the wanted list, in its order, as one change under the lock; all or
// nothing. Refused (naming it and its function) when a mod no longer applies on the new list;
// done with warnings when a mod that stays edits another place than before.
// Undo and redo (step) move their lists between the history's stacks instead of keeping one.
HistoryOutcome ChangeLoadout(const GameFolder& folder, const WantedList& wanted,
                             const LoadoutOptions& options, HistoryStep step = HistoryStep::Change);

// Patch (or UnPatch) of several mods as one change, all or nothing: the ones patched go at the
// end of the order, in the order named.
HistoryOutcome PatchMods(const GameFolder& folder, const std::vector<std::string>& names,
                         bool patch, const LoadoutOptions& options);

// Every installed mod unpatched, as one change.
HistoryOutcome UnPatchAll(const GameFolder& folder, const LoadoutOptions& options);

// Where a move in the order puts a mod.
struct OrderMove {
    enum class Kind { First, Last, Before, After };
    Kind kind = Kind::Last;
    std::string other;  // Before and After
};

// The installed mods in their order, one line each ("1. name"); the ones patched before the
// history followed them after, as having no place in it.
HistoryOutcome ShowOrder(const GameFolder& folder);

// Moves one installed mod in the order, as one change.
HistoryOutcome MoveInOrder(const GameFolder& folder, const std::string& name, const OrderMove& move,
                           const LoadoutOptions& options);

}  // namespace qmm

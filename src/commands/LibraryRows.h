// Every mod of the mod list as one row of the library: installed or not, its place in the load
// order, the files it changes, the mods it is in conflict with and the state of its definition.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/Loadout.h"
#include "platform/GameFolder.h"
#include "platform/Result.h"

namespace qmm {

// What a row's definition file is, against the definition its mod was patched with.
enum class DefinitionState {
    Present,     // there; for an installed mod, the very text it was patched with
    Missing,     // no file of the name in Mods (or a name that cannot name one)
    Changed,     // installed, and the file no longer holds the text it was patched with
    Unreadable,  // there, but it cannot be read
};

struct LibraryRow {
    std::string name;  // as the mod list spells it; for an installed mod not listed, the registry
    bool listed = true;
    bool blank = false;      // an empty line of the list, or one that is only a comment's rest
    bool duplicate = false;  // another line of the list names it too, in any letter case
    bool installed = false;
    // Installed before the change history followed it: it has no place in the order.
    bool recordLess = false;
    std::optional<std::size_t> order;  // 1-based place in the load order
    DefinitionState definition = DefinitionState::Present;
    std::string problem;  // why the definition cannot be read
    std::string title;    // its ModName record
    std::string description;
    std::vector<std::string> files;      // File<n> of its functions, each once, as written
    std::vector<std::string> conflicts;  // the other mods whose order with it changes a result
};

struct Library {
    std::vector<LibraryRow> rows;  // the list's lines in order, then installed mods not listed
    Loadout loadout;
    // What could not be worked out (the history cannot be read): the rows still stand.
    std::string warning;
};

// The rows as the folder has them now, read without the lock; conflicts only when asked, as
// they read the originals. An error when the mod list or the registry cannot be read.
[[nodiscard]] Result<Library> ReadLibrary(const GameFolder& folder, bool withConflicts = true);

// The mods each row's mod is in conflict with, one list per row in their order, worked out on the
// originals as ShowConflicts does (the definitions read again: it may run beside the window);
// an error when the history cannot be read.
[[nodiscard]] Result<std::vector<std::vector<std::string>>> LibraryConflicts(
    const GameFolder& folder, const std::vector<LibraryRow>& rows);

// The wanted list of the rows checked, given in the order shown: the installed mods that stay
// keep their load order (a move is its own change), the mods checked anew follow in the order
// given. A name is taken once, in any letter case.
std::vector<WantedMod> CheckedWanted(const Loadout& loadout,
                                     const std::vector<std::string>& checked);

// The log's mod field for such a change: "patch A, B; unpatch C".
std::string CheckedSubject(const Loadout& loadout, const std::vector<WantedMod>& wanted);

// The names of the profiles in Mods/!Profiles that can be used, in name order, letter case
// ignored.
std::vector<std::string> ProfileNames(const GameFolder& folder);

}  // namespace qmm

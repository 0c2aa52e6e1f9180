// History, verify, restore, adopt and conflicts: the commands of the change history.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/PatchCommands.h"
#include "platform/GameFolder.h"
#include "platform/Result.h"

namespace qmm {

// The commands of the change history, for qmm and the manager's menu. Each returns what it
// came to and one message; the ones that write do so through the journal, as Patch does.

struct HistoryOutcome {
    CommandResult result = CommandResult::Done;
    std::string message;
    // Dry runs: the targets the real run would replace.
    std::vector<PlannedWrite> changes;
};

// A tracked file that no longer holds what the manager last wrote, and the recorded mods on it.
struct ChangedFile {
    std::string key;
    QString path;
    std::vector<std::string> mods;
    bool gone = false;  // no ordinary file there any more
};

// The files changed outside the manager, judged by their bytes as Patch judges them (a file
// whose size differs is not read). An error when the history cannot be read.
Result<std::vector<ChangedFile>> FilesChangedOutside(const GameFolder& folder);

// What the manager says at start about files changed outside; empty when there are none.
std::string ChangedFilesNotice(const GameFolder& folder);

// Done when every file the manager changed is as it left it and every recorded mod's edits
// are in place (its original with the mods patched again gives the file); else Refused,
// listing each file changed outside, each mod affected and each mismatch.
HistoryOutcome VerifyHistory(const GameFolder& folder);

// Every recorded Patch and UnPatch, newest first, one line each.
HistoryOutcome ShowHistory(const GameFolder& folder);

// A dry run reads and decides as the real run does, and writes nothing.
struct RestoreOptions {
    bool dryRun = false;
};

struct AdoptOptions {
    bool dryRun = false;
    bool asIs = false;  // each file as it is becomes its original, instead of the merge
};

// Every file the manager changed back to its original, and the registry lines of the recorded
// mods so taken out removed; one change. Refused while a file was changed outside; a file
// deleted outside is named and left out, the others restored.
HistoryOutcome RestoreOriginals(const GameFolder& folder, RestoreOptions options = {});

// Each file changed outside gets a new original: the outside change carried onto the recorded
// original by a three-way merge (or the file as it is, with asIs), and the recorded mods on it
// patched again; mods that no longer apply are taken out of the registry and of their other
// files. A file whose merge conflicts is left alone and named. A file deleted outside is left
// alone too, except as is: then its mods go, from their other files too, and it is tracked no
// more.
HistoryOutcome AdoptChangedFiles(const GameFolder& folder, AdoptOptions options = {});

// Adopt's message as the manager window shows it: its window offers taking the files as they
// are with a button of its own, so the message names that button instead of qmm's option.
std::string WindowAdoptText(std::string message);

// For the mod (or every mod of the list), the other mods it is in conflict with: on a file both
// change, patching the two in the other order gives another text, or one of them no longer
// applies when the other comes first. Worked out on the originals, each mod as its record has it
// (else its definition): one line per pair, naming each file and the lines of its original
// where they meet.
HistoryOutcome ShowConflicts(const GameFolder& folder, std::optional<std::string> modName);

// An installed mod in conflict with another, and where.
struct ModConflict {
    std::string mod;
    std::vector<std::string> places;  // "data/a.ini at line 4": below the game folder, "/" between
};

// The installed mods of the list in conflict with the definition text, worked out as
// ShowConflicts does; ownName is left out.
// Two mods of those given in conflict, and where (as ModConflict's places).
struct ModPairConflict {
    std::string first;
    std::string second;
    std::vector<std::string> places;
};

// The pairs in conflict among the mods given (a name and its definition text as in Mods), worked
// out as ShowConflicts does: a mod with a record as it was patched. In the order given.
Result<std::vector<ModPairConflict>> ConflictsAmong(
    const GameFolder& folder, const std::vector<std::pair<std::string, std::string>>& mods);

Result<std::vector<ModConflict>> ConflictsWithInstalled(const GameFolder& folder,
                                                        std::string_view definitionText,
                                                        std::string_view ownName);

}  // namespace qmm

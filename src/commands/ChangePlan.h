#pragma once

// A change of a game folder as a plan and its commit. The plan holds all the change writes (the
// target files, the registry lines, the history's files and originals) and what to tell after
// it; it is worked out from the folder as read under the lock and writes nothing. The commit
// makes it as one journaled change. The calling sequence, the lock held throughout:
//   LockAndRecover, ReadFolderState, PlanChanges, CommitChangePlan.

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "history/ChangeHistory.h"
#include "history/HistoryPlan.h"
#include "mods/ActiveRegistry.h"
#include "patching/PatchEngine.h"
#include "platform/GameFolder.h"
#include "platform/Result.h"

namespace qmm {

// One mod wanted patched or unpatched.
struct ModChange {
    enum class Kind { Patch, UnPatch };
    Kind kind = Kind::Patch;
    std::string mod;     // the name as typed or chosen
    QString definition;  // its definition file, as ModDefinitionPath found it
};

// The folder as a plan reads it: under the lock, or as it stands in a dry run.
struct FolderState {
    std::optional<std::string> registry;  // nothing when there is none yet
    // A history that cannot be read is its error: the change goes on as before it existed.
    Result<ChangeHistory> history;
};

// Refused, nothing changed, when the registry is there but cannot be read.
[[nodiscard]] Result<FolderState> ReadFolderState(const GameFolder& folder);

// What to tell once a plan is committed.
struct ChangeReport {
    std::string warning;          // the history could not be used, or did not go as planned
    std::string report;           // what failed or stayed, then what was skipped
    bool partlyReverted = false;  // the report names functions that stay as they were
};

// What a change writes, and what to tell after it.
struct ChangePlan {
    std::vector<PlannedWrite> writes;      // the targets, with their old and new text
    std::vector<RegistryChange> registry;  // in order
    HistoryChange history;
    ChangeReport report;
};

// The wanted changes planned in order on the folder as state has it; nothing is written.
// The error is the refusal to tell: nothing would change. A list holds one change for now.
[[nodiscard]] Result<ChangePlan> PlanChanges(const GameFolder& folder, const FolderState& state,
                                             const std::vector<ModChange>& changes,
                                             const ChangeOptions& options);

// A plan made on state, committed with its history through the journal under the lock that
// lock guards; a dry run makes only the checks, and needs no lock. A failure leaves every file
// as it was, and the error says so.
[[nodiscard]] Status CommitChangePlan(const GameFolder& folder, const LockGuard* lock,
                                      const FolderState& state, ChangePlan plan,
                                      const ChangeOptions& options);

}  // namespace qmm

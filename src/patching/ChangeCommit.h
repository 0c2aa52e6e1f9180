// The commit of a planned change: every target and the registry, as one journaled change.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "mods/ActiveRegistry.h"
#include "patching/PatchEngine.h"
#include "platform/FolderLock.h"
#include "platform/GameFolder.h"
#include "platform/Result.h"
#include "platform/journal/Staging.h"

namespace qmm {

// The commit of a planned change: every planned target replacement and the registry change, as
// one change through the journal. The writes are taken by value so that their new texts move
// on, not copied.

// What CommitChanges checks and works out before it writes: every target still as it was
// read, the registry readable, every file replaceable. A dry run asks the same.
[[nodiscard]] Result<std::vector<FileReplacement>> PlanCommit(const GameFolder& folder,
                                                              std::vector<PlannedWrite> writes,
                                                              const RegistryChange& change);

// Plans, then replaces the files together, under the folder's lock that lock guards. A failure
// before the change is committed leaves every file as it was, and the error says so.
[[nodiscard]] Status CommitChanges(const GameFolder& folder, const LockGuard& lock,
                                   std::vector<PlannedWrite> writes, const RegistryChange& change);

// What else goes in the same change: the change history's files, and the modification time
// every target gets (so that the history can say it in the same change).
struct CommitExtras {
    std::vector<FileReplacement> files;
    std::optional<std::int64_t> modified;
};

// The same for any number of registry changes, in order, and the extras.
[[nodiscard]] Result<std::vector<FileReplacement>> PlanCommit(
    const GameFolder& folder, std::vector<PlannedWrite> writes,
    const std::vector<RegistryChange>& changes, CommitExtras extras);

}  // namespace qmm

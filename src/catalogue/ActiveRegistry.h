#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/PatchEngine.h"
#include "platform/AppFolder.h"
#include "platform/Journal.h"
#include "platform/Result.h"

namespace qmm {

// The active-mod registry: one "<Name='mod'><Data>Enabled</Data>" line per Patch run.

// The registry line of a mod, without its CR LF.
std::string RegistryLine(std::string_view modName);

// Takes out the first registry line of the name, letter case ignored. Failing that, the first
// line that matches once the spaces and tabs after it are ignored, or a matching last line
// without its CR LF. Returns whether a line went.
bool RemoveRegistryLine(std::string& registryText, std::string_view modName);

struct RegistryChange {
    enum class Kind { Append, Remove };
    Kind kind = Kind::Append;
    std::string modName;
};

// The write phase of a command: every planned target replacement and the registry change, as
// one change through the journal. A failure before the change is committed leaves every file
// as it was, and the error says so. Each planned target must still hold the text it was planned
// from. The writes are taken by value so that their new texts move on, not copied.
// What CommitChanges checks and works out before it writes: every target still as it was
// read, the registry readable, every file replaceable. A dry run asks the same.
Result<std::vector<FileReplacement>> PlanCommit(const AppFolder& folder,
                                                std::vector<PlannedWrite> writes,
                                                const RegistryChange& change);

Status CommitChanges(const AppFolder& folder, std::vector<PlannedWrite> writes,
                     const RegistryChange& change);

}  // namespace qmm

#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/PatchEngine.h"
#include "platform/AppFolder.h"
#include "platform/Journal.h"
#include "platform/Result.h"
#include "records/RecordIndex.h"

namespace qmm {

// The active-mod registry: one "<Name='mod'><Data>Enabled</Data>" line per Patch run.

// Which mods a registry text holds as installed: a mod is one mod in any ASCII letter case, as
// its definition file is found, so a record of the name in any case that holds a value (as
// FindRecord reads it) counts. Built once for many names; the text must outlive it.
class InstalledMods {
public:
    explicit InstalledMods(std::string_view registryText);

    bool Has(std::string_view modName) const;

private:
    RecordIndex m_index;
    // Record names as they stand, filed under their folded form (each only once).
    std::unordered_map<std::string, std::vector<std::string_view>> m_spellings;
};

// The registry line of a mod, without its CR LF.
std::string RegistryLine(std::string_view modName);

// Takes out the first registry line of the name, letter case ignored. A matching last line
// without its CR LF is taken out too. Returns whether a line went.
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

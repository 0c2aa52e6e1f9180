// A wanted list of mods planned by replay on the originals: the files whose result changes,
// the registry and the history, as one change.
#pragma once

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

// A mod of the wanted list, in its place in the load order.
struct ListMod {
    std::string name;  // as the registry and the history spell it
    // An installed mod with a record: kept as it was patched, unless it is given a definition,
    // which then takes its place (an update in place).
    std::optional<RecordNumber> record = std::nullopt;
    std::optional<std::string> definition = std::nullopt;  // a mod patched with it
    std::string shownPath;  // its definition file as messages name it
};

struct ListPlanOptions {
    bool dryRun = false;
    std::string action;   // the log's word for the change
    std::string subject;  // the log's mod field
};

// What the change writes, and the warnings to tell after it: skipped functions, and mods that
// stay but now edit another place than before.
struct ListPlan {
    std::vector<PlannedWrite> writes;
    std::vector<RegistryChange> registry;
    HistoryChange history;
    std::string warning;
    bool partlyReverted = false;  // the warning names functions of a gone mod that stay
};

// Every recorded mod that the list does not keep goes, every mod given a definition comes, and
// each file whose mods change gets its original with the list's mods on it patched again in
// order (a file whose mods only gain some at their end: the new ones on the file as it is).
// Refused, nothing changed, when a file to build was changed outside, a mod of the list does
// not apply in its place (naming it and its function), or the history cannot vouch for an
// original.
[[nodiscard]] Result<ListPlan> PlanList(const GameFolder& folder, const ChangeHistory& history,
                                        const std::vector<ListMod>& wanted,
                                        const ListPlanOptions& options,
                                        HistoryStep step = HistoryStep::Change);

}  // namespace qmm

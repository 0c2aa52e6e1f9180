// Patch and UnPatch of a mod, the mod's status, and the window steps they answer with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mods/ModListReader.h"
#include "patching/PatchEngine.h"
#include "platform/GameFolder.h"
#include "platform/Message.h"
#include "state/Veriables.h"

namespace qmm {

// One thing the manager window does in answer to a command, in the order the command does it.
struct WindowStep {
    enum class Kind {
        SetModStatus,       // text: "Installed" / "Not Installed"
        EnablePatchFile,    // enabled
        EnableUnPatchFile,  // enabled
        ShowMessage,        // message
        RefreshOverview,    // the overview text in the ModListState was rebuilt
    };
    Kind kind;
    std::string text;
    bool enabled = false;
    UserMessage message;
};

// What a Patch or UnPatch run came to.
enum class CommandResult {
    Done,             // every function applied or reverted, registry updated
    Refused,          // nothing changed (bad name, bad count, unsafe or missing target, ...)
    PartlyReverted,   // UnPatch: some functions could not be reverted (listed); registry updated
    DoneWithWarnings  // as Done, with warnings: functions of an unknown type skipped (listed),
                      // or the change history could not be used (told)
};

struct CommandOutcome {
    CommandResult result = CommandResult::Done;
    std::vector<WindowStep> steps;
    // Dry runs only: the targets the real run would replace, with their old and new text.
    std::vector<PlannedWrite> changes;
};

struct CommandOptions {
    // Work everything out and report it, but write no file and leave the registry alone.
    bool dryRun = false;
};

// The invalid-name message of both commands.
UserMessage InvalidModNameMessage();

// The mod definition file of a name as typed: Unsafe when it would leave the Mods folder,
// Invalid when it holds CR or LF, NotFound when nothing is there, ReadFailed when something
// that is not an ordinary file is (a folder, a pipe).
[[nodiscard]] Result<QString> ModDefinitionPath(const GameFolder& folder, std::string_view modName);

// Sets the three status outputs from the registry ("Installed" when a record of the name, in
// any letter case, holds a value). vars.WorkText holds the registry text afterwards.
std::vector<WindowStep> ShowModStatus(const GameFolder& folder, Veriables& vars,
                                      std::string_view modName);

// The commands of the Patch and UnPatch buttons, for the mod name as typed or chosen. Each
// holds the folder's lock, first finishes a change that a crash interrupted, and decides from
// the registry on disk: Patch of an installed mod and UnPatch of one that is not are refused.
// A dry run takes no lock and answers from the files as they stand. Each is a plan of one
// change and its commit (ChangePlan.h); the window steps are made from the plan's report.
CommandOutcome PatchMod(const GameFolder& folder, Veriables& vars, ModListState& state,
                        std::string_view modName);
CommandOutcome UnPatchMod(const GameFolder& folder, Veriables& vars, ModListState& state,
                          std::string_view modName);
CommandOutcome PatchMod(const GameFolder& folder, Veriables& vars, ModListState& state,
                        std::string_view modName, const CommandOptions& options);
CommandOutcome UnPatchMod(const GameFolder& folder, Veriables& vars, ModListState& state,
                          std::string_view modName, const CommandOptions& options);

}  // namespace qmm

/*
 * Gives fixed answers without reading its arguments: the status steps show every mod as not
 * installed, with patching enabled and unpatching disabled, and both commands return Refused and
 * change nothing.
 */
#include "catalogue/PatchCommands.h"

// Placeholder until the patch engine lands: status from the registry only.

std::vector<WindowStep> ShowModStatus(const AppFolder&, Veriables&, std::string_view) {
    return {{WindowStep::Kind::SetModStatus, "Not Installed"},
            {WindowStep::Kind::EnablePatchFile, {}, true},
            {WindowStep::Kind::EnableUnPatchFile, {}, false}};
}

CommandOutcome PatchMod(const AppFolder&, Veriables&, ModListState&, std::string_view) {
    return {CommandResult::Refused, {}};
}

CommandOutcome UnPatchMod(const AppFolder&, Veriables&, ModListState&, std::string_view) {
    return {CommandResult::Refused, {}};
}

#include "commands/PatchCommands.h"

#include <optional>

#include "commands/ChangePlan.h"
#include "mods/ActiveRegistry.h"
#include "mods/ManagerFileText.h"
#include "platform/FileError.h"
#include "platform/TextFile.h"
#include "platform/journal/Recovery.h"

namespace qmm {

namespace {

WindowStep Enable(WindowStep::Kind kind, bool enabled) {
    return {kind, {}, enabled, {}};
}

WindowStep Message(std::string text, MessageIcon icon) {
    return {WindowStep::Kind::ShowMessage, {}, false, UserMessage{std::move(text), icon}};
}

void Append(std::vector<WindowStep>& steps, std::vector<WindowStep> more) {
    steps.insert(steps.end(), more.begin(), more.end());
}

// After a change went through: what it tells, then the overview and the status as the disk now
// has them, and the other button on.
void StepsAfterChange(const GameFolder& folder, Veriables& vars, ModListState& state,
                      std::string_view modName, ModChange::Kind kind, const ChangeReport& report,
                      const CommandOptions& options, CommandOutcome& outcome) {
    auto& steps = outcome.steps;
    if (!report.warning.empty()) {
        outcome.result = CommandResult::DoneWithWarnings;
        steps.push_back(Message(report.warning, MessageIcon::Warning));
    }
    if (!report.report.empty()) {
        outcome.result =
            report.partlyReverted ? CommandResult::PartlyReverted : CommandResult::DoneWithWarnings;
        steps.push_back(Message(report.report, MessageIcon::Warning));
    }
    if (!options.dryRun) {
        const auto refreshed = RefreshModOverview(folder, vars, state);
        if (!refreshed) {
            if (outcome.result == CommandResult::Done)
                outcome.result = CommandResult::DoneWithWarnings;
            steps.push_back(Message(refreshed.error().message, MessageIcon::Warning));
        }
        steps.push_back({WindowStep::Kind::RefreshOverview, {}, false, {}});
    }
    Append(steps, ShowModStatus(folder, vars, modName));
    steps.push_back(Enable(kind == ModChange::Kind::Patch ? WindowStep::Kind::EnableUnPatchFile
                                                          : WindowStep::Kind::EnablePatchFile,
                           true));
}

CommandOutcome RunCommand(const GameFolder& folder, Veriables& vars, ModListState& state,
                          std::string_view modName, ModChange::Kind kind,
                          const CommandOptions& options) {
    CommandOutcome outcome;
    auto& steps = outcome.steps;

    const auto modPath = ModDefinitionPath(folder, modName);
    if (!modPath) {
        outcome.result = CommandResult::Refused;
        steps.push_back({WindowStep::Kind::ShowMessage, {}, false, InvalidModNameMessage()});
        return outcome;
    }

    const bool patch = kind == ModChange::Kind::Patch;
    steps.push_back(Enable(
        patch ? WindowStep::Kind::EnablePatchFile : WindowStep::Kind::EnableUnPatchFile, false));
    steps.push_back(Enable(
        patch ? WindowStep::Kind::EnableUnPatchFile : WindowStep::Kind::EnablePatchFile, false));
    // Every refusal ends with the status as the disk has it, whatever the window showed.
    const auto refuse = [&](const std::string& text) {
        outcome.result = CommandResult::Refused;
        steps.push_back(Message(text, MessageIcon::Warning));
        Append(steps, ShowModStatus(folder, vars, modName));
        return outcome;
    };

    // One writer at a time, and every decision from here on is taken from the disk as it is
    // under the lock. A dry run writes nothing, so it neither waits nor finishes anything.
    std::optional<LockedFolder> locked;
    if (!options.dryRun) {
        auto taken = LockAndRecover(
            folder, std::string("The ") + (patch ? "Patch" : "UnPatch") + " was not started.");
        if (!taken) return refuse(taken.error().message);
        locked.emplace(std::move(*taken));
        if (locked->recovered) steps.push_back(Message(*locked->recovered, MessageIcon::None));
    }
    const auto folderState = ReadFolderState(folder);
    if (!folderState) return refuse(folderState.error().message);
    // A mod list that is there and cannot be read (a pipe, a folder) could not be shown after
    // the change, which would then pass for one that went through cleanly.
    if (auto list = ReadManagerFile(folder.ModListPath());
        !list && list.error().kind != ErrorKind::NotFound)
        return refuse(NothingChanged(list.error()).error().message);
    const ChangeOptions changeOptions{.dryRun = options.dryRun};
    auto plan =
        PlanChanges(folder, *folderState, {{kind, std::string(modName), *modPath}}, changeOptions);
    if (!plan) return refuse(plan.error().message);
    const ChangeReport report = plan->report;
    // A dry run meets the same checks as the real write, so it reports what the run would.
    std::vector<PlannedWrite> planned;
    if (options.dryRun) planned = plan->writes;
    if (const auto committed = CommitChangePlan(folder, locked ? &locked->lock : nullptr,
                                                *folderState, std::move(*plan), changeOptions);
        !committed)
        return refuse(committed.error().message);
    outcome.changes = std::move(planned);
    StepsAfterChange(folder, vars, state, modName, kind, report, options, outcome);
    return outcome;
}

}  // namespace

// The name comes from the user; it must stay inside the Mods folder and name a file. It goes
// into the registry unchanged, where a line break would end its line and start a line of its
// own choosing, so a name with one is refused.
Result<QString> ModDefinitionPath(const GameFolder& folder, std::string_view modName) {
    if (modName.find_first_of("\r\n") != std::string_view::npos)
        return Fail(ErrorKind::Invalid, "A mod name cannot hold a line break");
    auto path = folder.ModsFile(std::string(modName) + ".txt");
    if (!path || FileExists(*path)) return path;
    // What stands there instead is named as reading it names it; that opens no folder or pipe.
    if (auto read = ReadTextFile(*path); !read && read.error().kind != ErrorKind::NotFound)
        return std::unexpected(read.error());
    return Fail(ErrorKind::NotFound, "No mod definition file " + DisplayPath(*path));
}

UserMessage InvalidModNameMessage() {
    return {"Invalid Mod Name (You type something wrong?)", MessageIcon::None};
}

std::vector<WindowStep> ShowModStatus(const GameFolder& folder, Veriables& vars,
                                      std::string_view modName) {
    // A missing registry means nothing is installed yet; an unreadable one reads the same.
    auto registry = ReadManagerFile(folder.RegistryPath());
    vars.WorkText = registry ? std::move(*registry) : std::string();
    const bool installed = IsInstalled(vars.WorkText, modName);
    return {{WindowStep::Kind::SetModStatus, installed ? "Installed" : "Not Installed", false, {}},
            Enable(WindowStep::Kind::EnablePatchFile, !installed),
            Enable(WindowStep::Kind::EnableUnPatchFile, installed)};
}

CommandOutcome PatchMod(const GameFolder& folder, Veriables& vars, ModListState& state,
                        std::string_view modName) {
    return RunCommand(folder, vars, state, modName, ModChange::Kind::Patch, {});
}

CommandOutcome UnPatchMod(const GameFolder& folder, Veriables& vars, ModListState& state,
                          std::string_view modName) {
    return RunCommand(folder, vars, state, modName, ModChange::Kind::UnPatch, {});
}

CommandOutcome PatchMod(const GameFolder& folder, Veriables& vars, ModListState& state,
                        std::string_view modName, const CommandOptions& options) {
    return RunCommand(folder, vars, state, modName, ModChange::Kind::Patch, options);
}

CommandOutcome UnPatchMod(const GameFolder& folder, Veriables& vars, ModListState& state,
                          std::string_view modName, const CommandOptions& options) {
    return RunCommand(folder, vars, state, modName, ModChange::Kind::UnPatch, options);
}

}  // namespace qmm

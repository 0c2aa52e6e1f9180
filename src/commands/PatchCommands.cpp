#include "commands/PatchCommands.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <optional>

#include "history/ChangeHistory.h"
#include "history/HistoryPlan.h"
#include "mods/ActiveRegistry.h"
#include "mods/ManagerFileText.h"
#include "patching/ChangeCommit.h"
#include "platform/FolderLock.h"
#include "platform/Journal.h"
#include "platform/TextFile.h"
#include "records/SaveSystem.h"
#include "text/NoCaseSearch.h"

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

// The spelling the registry and the history give the mod: the mod list's entry that equals the name
// ignoring letter case (the exact one first), else the definition file's name as found on disk.
std::string RegistrySpelling(const AppFolder& folder, std::string_view modName,
                             const QString& modPath) {
    const auto list = ReadManagerFile(folder.ModListPath());
    const auto names = ModNames(list ? std::string_view(*list) : std::string_view());
    if (std::find(names.begin(), names.end(), modName) != names.end()) return std::string(modName);
    for (const auto& name : names)
        if (EqualNoCase(name, modName)) return name;
    QString found = QDir(folder.ModsFolder()).relativeFilePath(modPath);
    if (found.endsWith(QStringLiteral(".txt"))) found.chop(4);
    const std::string onDisk = QFile::encodeName(found).toStdString();
    // A name through sub-folders may name them with other separators; it is kept as typed.
    return EqualNoCase(onDisk, modName) ? onDisk : std::string(modName);
}

CommandOutcome RunCommand(const AppFolder& folder, Veriables& vars, ModListState& state,
                          std::string_view modName, PatchMode mode, const CommandOptions& options) {
    CommandOutcome outcome;
    auto& steps = outcome.steps;

    const auto modPath = ModDefinitionPath(folder, modName);
    if (!modPath) {
        outcome.result = CommandResult::Refused;
        steps.push_back({WindowStep::Kind::ShowMessage, {}, false, InvalidModNameMessage()});
        return outcome;
    }

    const bool patch = mode == PatchMode::Patch;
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
    const auto registry = ReadManagerFile(folder.RegistryPath());
    if (!registry && registry.error().kind != ErrorKind::NotFound)
        return refuse(NothingChanged(registry.error()).error().message);
    const bool installed = registry && IsInstalled(*registry, modName);
    if (patch && installed)
        return refuse("The mod " + std::string(modName) + " is already installed.");
    if (!patch && !installed)
        return refuse("The mod " + std::string(modName) + " is not installed.");

    // A history that cannot be read is left as it is, and the command goes on as before the
    // history existed.
    auto history = ChangeHistory::Load(folder);
    std::string warning;
    if (!history)
        warning = history.error().message +
                  ".\r\nIt was not used and is left as it is; move that folder away to start a "
                  "new history.";
    // A registry that lost a patched mod's line (deleted or edited by hand) says nothing of its
    // edits, which still stand: patched again, they would stand twice.
    if (const auto* recorded = patch && history ? history->FindMod(modName) : nullptr)
        return refuse("The change history " + DisplayPath(history->IndexPath()) + " records " +
                      recorded->name + " as patched, though the registry " +
                      DisplayPath(folder.RegistryPath()) +
                      " does not list it, so it is not patched again.\r\nRun \"qmm restore\" (or "
                      "choose \"Restore original files\" in the menu of the mod overview) to "
                      "take the recorded mods out, or put its line back into the registry to "
                      "unpatch it.\r\n" +
                      std::string(kNothingChanged));
    // The name as the registry will spell it, for the registry line and the history's record.
    const std::string spelling = RegistrySpelling(folder, modName, *modPath);
    ApplyOutcome engine;
    HistoryChange change;
    std::string explained;
    if (patch || !history) {
        engine = ApplyMod(folder, vars, *modPath, patch ? "Patch" : "UnPatch");
        if (engine.refused && patch && history)
            explained = ExplainNotFound(folder, *history, vars.WorkText, engine);
        if (patch && !engine.refused && history) {
            auto planned =
                PlanPatchHistory(folder, *history, spelling, std::move(vars.WorkText), engine);
            if (!planned) return refuse(NothingChanged(planned.error()).error().message);
            change = std::move(*planned);
        }
    } else {
        auto text = ReadManagerFile(*modPath);
        vars.WorkText = text ? std::move(*text) : std::string();
        if (!text) {
            engine.mode = PatchMode::UnPatch;
            engine.refused = true;
            engine.refusal = text.error().message;
        } else {
            auto plan = PlanUnPatchHistory(folder, *history, spelling, vars.WorkText,
                                           DisplayPath(*modPath), options.dryRun);
            engine = std::move(plan.engine);
            change = std::move(plan.history);
        }
    }
    // One warning names everything: what failed or stayed, then what was skipped.
    auto report = DescribeOutcome(engine) + explained;
    if (const auto skipped = DescribeSkipped(engine); !skipped.empty()) {
        if (!report.empty()) report += kCrLf;
        report += skipped;
    }
    const std::string warningOfChange = change.warning;
    if (engine.refused) return refuse(report);

    const RegistryChange registryChange{
        patch ? RegistryChange::Kind::Append : RegistryChange::Kind::Remove, spelling};
    // A dry run meets the same checks as the real write, so it reports what the run would.
    const Status committed =
        CommitWithHistory(folder, history ? &*history : nullptr,
                          options.dryRun ? engine.writes : std::move(engine.writes),
                          {registryChange}, std::move(change), options.dryRun);
    if (options.dryRun && committed) outcome.changes = std::move(engine.writes);
    if (!committed) return refuse(committed.error().message);

    if (!warningOfChange.empty()) warning += (warning.empty() ? "" : "\r\n") + warningOfChange;
    if (!warning.empty()) {
        outcome.result = CommandResult::DoneWithWarnings;
        steps.push_back(Message(warning, MessageIcon::Warning));
    }
    if (!report.empty()) {
        outcome.result = engine.problems.empty() ? CommandResult::DoneWithWarnings
                                                 : CommandResult::PartlyReverted;
        steps.push_back(Message(report, MessageIcon::Warning));
    }
    if (!options.dryRun) {
        const auto refreshed = RefreshModOverview(folder, vars, state);
        if (!refreshed) steps.push_back(Message(refreshed.error().message, MessageIcon::Warning));
        steps.push_back({WindowStep::Kind::RefreshOverview, {}, false, {}});
    }
    Append(steps, ShowModStatus(folder, vars, modName));
    steps.push_back(Enable(
        patch ? WindowStep::Kind::EnableUnPatchFile : WindowStep::Kind::EnablePatchFile, true));
    return outcome;
}

}  // namespace

// The name comes from the user; it must stay inside the Mods folder and name a file. It goes
// into the registry unchanged, where a line break would end its line and start a line of its
// own choosing, so a name with one is refused.
Result<QString> ModDefinitionPath(const AppFolder& folder, std::string_view modName) {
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

std::vector<WindowStep> ShowModStatus(const AppFolder& folder, Veriables& vars,
                                      std::string_view modName) {
    // A missing registry means nothing is installed yet; an unreadable one reads the same.
    auto registry = ReadManagerFile(folder.RegistryPath());
    vars.WorkText = registry ? std::move(*registry) : std::string();
    const bool installed = IsInstalled(vars.WorkText, modName);
    return {{WindowStep::Kind::SetModStatus, installed ? "Installed" : "Not Installed", false, {}},
            Enable(WindowStep::Kind::EnablePatchFile, !installed),
            Enable(WindowStep::Kind::EnableUnPatchFile, installed)};
}

CommandOutcome PatchMod(const AppFolder& folder, Veriables& vars, ModListState& state,
                        std::string_view modName) {
    return RunCommand(folder, vars, state, modName, PatchMode::Patch, {});
}

CommandOutcome UnPatchMod(const AppFolder& folder, Veriables& vars, ModListState& state,
                          std::string_view modName) {
    return RunCommand(folder, vars, state, modName, PatchMode::UnPatch, {});
}

CommandOutcome PatchMod(const AppFolder& folder, Veriables& vars, ModListState& state,
                        std::string_view modName, const CommandOptions& options) {
    return RunCommand(folder, vars, state, modName, PatchMode::Patch, options);
}

CommandOutcome UnPatchMod(const AppFolder& folder, Veriables& vars, ModListState& state,
                          std::string_view modName, const CommandOptions& options) {
    return RunCommand(folder, vars, state, modName, PatchMode::UnPatch, options);
}

}  // namespace qmm

#include "commands/ChangePlan.h"

#include <QDir>
#include <QFile>
#include <algorithm>

#include "history/ListPlan.h"
#include "mods/ManagerFileText.h"
#include "mods/ModListReader.h"
#include "platform/FileError.h"
#include "platform/TextFile.h"
#include "records/SaveSystem.h"
#include "text/AsciiCase.h"
#include "text/NoCaseSearch.h"

namespace qmm {

namespace {

// The spelling the registry and the history give the mod: the mod list's entry that equals the name
// ignoring letter case (the exact one first), else the definition file's name as found on disk.
std::string RegistrySpelling(const GameFolder& folder, std::string_view modName,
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

// Patch of an installed mod and UnPatch of one that is not are refused, as the registry on
// disk says, whatever a window showed.
Status CheckWanted(const GameFolder& folder, const FolderState& state, const ModChange& change) {
    const bool patch = change.kind == ModChange::Kind::Patch;
    const bool installed = state.registry && IsInstalled(*state.registry, change.mod);
    if (patch && installed)
        return Fail(ErrorKind::Invalid, "The mod " + change.mod + " is already installed.");
    if (!patch && !installed)
        return Fail(ErrorKind::Invalid, "The mod " + change.mod + " is not installed.");
    // A registry that lost a patched mod's line (deleted or edited by hand) says nothing of its
    // edits, which still stand: patched again, they would stand twice.
    const auto& history = state.history;
    if (const auto* recorded = patch && history ? history->FindMod(change.mod) : nullptr)
        return Fail(ErrorKind::Invalid,
                    "The change history " + DisplayPath(history->IndexPath()) + " records " +
                        recorded->name + " as patched, though the registry " +
                        DisplayPath(folder.RegistryPath()) +
                        " does not list it, so it is not patched again.\r\nRun \"qmm restore\" "
                        "(or choose \"Restore original files\" in the menu of the mod overview) "
                        "to take the recorded mods out, or put its line back into the registry "
                        "to unpatch it.\r\n" +
                        std::string(kNothingChanged));
    return {};
}

// What the engine and the history's plan make of one mod.
struct PlannedMod {
    ApplyOutcome engine;
    HistoryChange history;
    std::string explained;  // a refused Patch: the recorded mods that took its texts away
};

ApplyOutcome Unreadable(PatchMode mode, const Error& error) {
    ApplyOutcome refused;
    refused.mode = mode;
    refused.refused = true;
    refused.refusal = error.message;
    return refused;
}

// Patch runs the engine on the files and records what it did; UnPatch builds each file again
// from the history where it can. Without a usable history both run the engine alone.
Result<PlannedMod> PlanMod(const GameFolder& folder, const ChangeHistory* history,
                           const ModChange& change, const std::string& spelling,
                           const ChangeOptions& options) {
    const bool patch = change.kind == ModChange::Kind::Patch;
    const PatchMode mode = patch ? PatchMode::Patch : PatchMode::UnPatch;
    const std::string shownPath = DisplayPath(change.definition);
    PlannedMod planned;
    auto definition = ReadManagerFile(change.definition);
    if (!definition) {
        planned.engine = Unreadable(mode, definition.error());
        return planned;
    }
    if (!patch && history) {
        auto plan = PlanUnPatchHistory(folder, *history, spelling, *definition, shownPath, options);
        planned.engine = std::move(plan.engine);
        planned.history = std::move(plan.history);
        return planned;
    }
    planned.engine = ApplyModText(folder, *definition, mode, shownPath);
    if (!patch || !history) return planned;
    if (planned.engine.refused) {
        planned.explained = ExplainNotFound(folder, *history, *definition, planned.engine);
        return planned;
    }
    auto recorded =
        PlanPatchHistory(folder, *history, spelling, std::move(*definition), planned.engine);
    if (!recorded) return NothingChanged(recorded.error());
    planned.history = std::move(*recorded);
    return planned;
}

Result<ChangePlan> PlanModChange(const GameFolder& folder, const FolderState& state,
                                 const ModChange& change, const ChangeOptions& options) {
    if (auto wanted = CheckWanted(folder, state, change); !wanted)
        return std::unexpected(wanted.error());
    const ChangeHistory* history = state.history ? &*state.history : nullptr;
    // A history that cannot be read is left as it is, and the change goes on as before the
    // history existed.
    std::string warning;
    if (!history)
        warning = state.history.error().message +
                  ".\r\nIt was not used and is left as it is; move that folder away to start a "
                  "new history.";
    // The name as the registry will spell it, for the registry line and the history's record.
    const std::string spelling = RegistrySpelling(folder, change.mod, change.definition);
    auto planned = PlanMod(folder, history, change, spelling, options);
    if (!planned) return std::unexpected(planned.error());
    auto& engine = planned->engine;
    // One warning names everything: what failed or stayed, then what was skipped.
    auto report = DescribeOutcome(engine) + planned->explained;
    if (const auto skipped = DescribeSkipped(engine); !skipped.empty()) {
        if (!report.empty()) report += kCrLf;
        report += skipped;
    }
    if (engine.refused) return Fail(ErrorKind::Invalid, std::move(report));
    if (const auto& told = planned->history.warning; !told.empty())
        warning += (warning.empty() ? "" : "\r\n") + told;
    const auto kind = change.kind == ModChange::Kind::Patch ? RegistryChange::Kind::Append
                                                            : RegistryChange::Kind::Remove;
    return ChangePlan{std::move(engine.writes),
                      {{kind, spelling}},
                      std::move(planned->history),
                      {std::move(warning), std::move(report), !engine.problems.empty()}};
}

}  // namespace

Result<FolderState> ReadFolderState(const GameFolder& folder) {
    auto registry = ReadManagerFile(folder.RegistryPath());
    if (!registry && registry.error().kind != ErrorKind::NotFound)
        return NothingChanged(registry.error());
    return FolderState{registry ? std::optional(std::move(*registry)) : std::nullopt,
                       ChangeHistory::Load(folder)};
}

namespace {

std::string ListedNames(const std::vector<ModChange>& changes) {
    std::string names;
    for (const auto& change : changes) names += (names.empty() ? "" : ", ") + change.mod;
    return names;
}

// The changes as one wanted list: the recorded mods in their order, less those unpatched, and
// those patched at its end.
Result<ChangePlan> PlanAsList(const GameFolder& folder, const FolderState& state,
                              const std::vector<ModChange>& changes,
                              const ChangeOptions& options) {
    const auto& history = *state.history;
    std::vector<ListMod> wanted;
    for (const auto& mod : history.Index().mods) {
        const bool goes = std::ranges::any_of(changes, [&](const ModChange& change) {
            return change.kind == ModChange::Kind::UnPatch && EqualNoCase(change.mod, mod.name);
        });
        if (!goes) wanted.push_back({mod.name, mod.record, std::nullopt, {}});
    }
    bool patch = false;
    for (const auto& change : changes) {
        if (change.kind != ModChange::Kind::Patch) continue;
        patch = true;
        auto definition = ReadManagerFile(change.definition);
        if (!definition)
            return Fail(ErrorKind::Invalid,
                        DescribeOutcome(Unreadable(PatchMode::Patch, definition.error())));
        wanted.push_back({RegistrySpelling(folder, change.mod, change.definition), std::nullopt,
                          std::move(*definition), DisplayPath(change.definition)});
    }
    const bool unpatch = std::ranges::any_of(
        changes, [](const ModChange& change) { return change.kind == ModChange::Kind::UnPatch; });
    auto planned = PlanList(folder, history, wanted,
                            {options.dryRun, patch && unpatch ? "Change" : patch ? "Patch" : "UnPatch",
                             ListedNames(changes)});
    if (!planned) return std::unexpected(planned.error());
    return ChangePlan{std::move(planned->writes),
                      std::move(planned->registry),
                      std::move(planned->history),
                      {{}, std::move(planned->warning), planned->partlyReverted}};
}

}  // namespace

Result<ChangePlan> PlanChanges(const GameFolder& folder, const FolderState& state,
                               const std::vector<ModChange>& changes,
                               const ChangeOptions& options) {
    for (std::size_t i = 0; i < changes.size(); ++i) {
        for (std::size_t k = 0; k < i; ++k)
            if (EqualNoCase(changes[k].mod, changes[i].mod))
                return Fail(ErrorKind::Invalid, "The mod " + changes[i].mod +
                                                    " is named twice.\r\n" +
                                                    std::string(kNothingChanged));
        if (auto wanted = CheckWanted(folder, state, changes[i]); !wanted)
            return std::unexpected(wanted.error());
    }
    if (changes.empty())
        return Fail(ErrorKind::Invalid, "No mod was named.\r\n" + std::string(kNothingChanged));
    // A mod patched before the history followed its files is taken out by its texts, alone.
    const auto recordless = [&](const ModChange& change) {
        return change.kind == ModChange::Kind::UnPatch && state.history &&
               !state.history->FindMod(change.mod);
    };
    if (state.history && std::ranges::none_of(changes, recordless))
        return PlanAsList(folder, state, changes, options);
    if (changes.size() == 1) return PlanModChange(folder, state, changes.front(), options);
    if (!state.history)
        return Fail(ErrorKind::Invalid,
                    "Several mods are patched or unpatched at once only with a change history "
                    "that can be read: " +
                        state.history.error().message + ".\r\nPatch or unpatch them one at a "
                        "time.\r\n" + std::string(kNothingChanged));
    const auto found = std::ranges::find_if(changes, recordless);
    return Fail(ErrorKind::Invalid,
                "The mod " + found->mod +
                    " was patched before the change history followed its files: unpatch it "
                    "alone.\r\n" +
                    std::string(kNothingChanged));
}

Status CommitChangePlan(const GameFolder& folder, const LockGuard* lock, const FolderState& state,
                        ChangePlan plan, const ChangeOptions& options) {
    return CommitWithHistory(folder, lock, state.history ? &*state.history : nullptr,
                             std::move(plan.writes), plan.registry, std::move(plan.history),
                             options);
}

}  // namespace qmm

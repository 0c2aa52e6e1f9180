#include "commands/HistoryCommands.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "history/ChangeHistory.h"
#include "history/HistoryPlan.h"
#include "mods/ActiveRegistry.h"
#include "mods/ManagerFileText.h"
#include "mods/ModListReader.h"
#include "patching/OrderConflicts.h"
#include "patching/PatchEngine.h"
#include "patching/TargetForm.h"
#include "platform/FileError.h"
#include "platform/FolderLock.h"
#include "platform/TextFile.h"
#include "platform/ThreeWayMerge.h"
#include "platform/journal/Recovery.h"
#include "platform/journal/Staging.h"
#include "records/SaveSystem.h"
#include "text/ContentHash.h"
#include "text/NoCaseSearch.h"

namespace qmm {

namespace {

constexpr std::string_view kAsIsHint = "--as-is takes the file as it is";
constexpr std::string_view kPatchAgain = "patch them again to have them back";
constexpr std::string_view kGoneHint =
    "put it back, or adopt it as it is (\"qmm adopt --as-is\", or \"Adopt changed files as they "
    "are\" in the menu of the mod overview) to take its mods out of the registry and of their "
    "other files";

HistoryOutcome Outcome(CommandResult result, std::string message) {
    return {result, std::move(message), {}};
}

// An error as the whole of a message.
std::string Sentence(const Error& error) {
    return error.message + ".";
}

// An error that stopped a command before it wrote anything.
std::string Refusal(const Error& error) {
    return Sentence(error) + "\r\n" + std::string(kNothingChanged);
}

// A step of a command that writes: what it came to, or the refusal that ends the command.
template <class T>
using OrRefused = std::expected<T, HistoryOutcome>;

// Restore and adopt write the history's originals over the files: from a history that cannot
// be trusted they would write the wrong ones.
HistoryOutcome UnusableHistory(const Error& error) {
    return Outcome(CommandResult::Refused,
                   Sentence(error) + "\r\nMove that folder away to start a new history.\r\n" +
                       std::string(kNothingChanged));
}

std::unexpected<HistoryOutcome> Refuse(std::string message) {
    return std::unexpected(Outcome(CommandResult::Refused, std::move(message)));
}

// A command that writes holds the folder's lock from its first read to its last write, and
// finishes an interrupted change first, so that it decides on what the disk holds. A dry run
// writes nothing, so it neither waits nor finishes anything.
Result<std::optional<FolderLock>> LockForWriting(const GameFolder& folder, bool dryRun,
                                                 std::string& said) {
    if (dryRun) return std::optional<FolderLock>();
    auto locked = LockAndRecover(folder);
    if (!locked) return std::unexpected(locked.error());
    if (locked->recovered) said = *locked->recovered + "\r\n";
    return std::optional<FolderLock>(std::move(locked->lock));
}

// What recovery said comes first, then the command's own outcome. The command gets the lock
// to guard its commit with (none in a dry run).
HistoryOutcome UnderLock(const GameFolder& folder, bool dryRun,
                         const std::function<HistoryOutcome(const LockGuard*)>& command) {
    std::string said;
    const auto lock = LockForWriting(folder, dryRun, said);
    if (!lock) return Outcome(CommandResult::Refused, lock.error().message);
    auto outcome = command(*lock ? &**lock : nullptr);
    outcome.message.insert(0, said);
    return outcome;
}

std::string Join(const std::vector<std::string>& parts, std::string_view between) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += between;
        text += part;
    }
    return text;
}

std::string RegistryText(const GameFolder& folder) {
    auto registry = ReadManagerFile(folder.RegistryPath());
    return registry ? std::move(*registry) : std::string();
}

std::vector<std::string> ModNamesOf(const ChangeHistory& history,
                                    const std::vector<RecordNumber>& records) {
    std::vector<std::string> names;
    for (const auto record : records)
        if (const auto* mod = history.Index().Mod(record)) names.push_back(mod->name);
    return names;
}

std::vector<ChangedFile> Changed(const GameFolder& folder, const ChangeHistory& history) {
    std::vector<ChangedFile> changed;
    for (const auto& target : history.Index().targets) {
        const auto path = folder.Resolve(target.key);
        if (path && !ChangedOutside(target, *path)) continue;
        changed.push_back({target.key, path ? *path : QString::fromStdString(target.key),
                           ModNamesOf(history, target.mods), path && !QFileInfo(*path).isFile()});
    }
    return changed;
}

std::string DescribeChanged(const std::vector<ChangedFile>& changed) {
    std::string text;
    bool gone = false;
    for (const auto& file : changed) {
        text +=
            "\r\n" + DisplayPath(file.path) +
            (file.gone ? " was deleted outside the manager" : " was changed outside the manager");
        if (!file.mods.empty()) text += "; it affects " + Join(file.mods, ", ");
        gone = gone || file.gone;
    }
    if (gone) text += "\r\nA file deleted outside: " + std::string(kGoneHint) + ".";
    return text;
}

// Reading the index refuses a path that is not below the game folder; should one come through,
// it is refused here too, never followed.
std::unexpected<HistoryOutcome> RefuseTracked(const std::string& key, const Error& error) {
    return Refuse("The change history names " + key +
                  ", which is not a file below the game folder (" + error.message + ").\r\n" +
                  std::string(kNothingChanged));
}

// The text the manager last wrote to a tracked file: its original with its mods again.
Result<std::string> LastWritten(const ChangeHistory& history, const TrackedTarget& target) {
    auto original = history.Original(target);
    if (!original) return std::unexpected(original.error());
    auto replayed = Replay(history, target.key, std::move(*original), target.mods);
    if (!replayed) return std::unexpected(replayed.error());
    if (replayed->failed || ContentHash(replayed->text) != target.written)
        return Fail(ErrorKind::Invalid,
                    "the records of the history do not give what the "
                    "manager last wrote to " +
                        target.key);
    // The merge works on one buffer.
    return replayed->text.Flat();
}

// What a tracked file holds, refused unless it is what the manager last wrote. Its size and
// time can say unchanged over an edit that kept them; its bytes cannot.
OrRefused<std::string> ReadAsLeft(const TrackedTarget& target, const QString& path) {
    auto text = ReadTextFile(path);
    if (!text) return Refuse(Refusal(text.error()));
    if (ChangedOutside(target, path, &*text))
        return Refuse(NothingChangedBecause(ChangedOutsideMessage(path) + "."));
    return std::move(*text);
}

// The change journaled with the history (in a dry run only checked); what a dry run would
// replace.
Result<std::vector<PlannedWrite>> CommitChange(const GameFolder& folder, const LockGuard* lock,
                                               const ChangeHistory& history,
                                               std::vector<PlannedWrite> writes,
                                               const std::vector<RegistryChange>& registry,
                                               HistoryChange change, bool dryRun) {
    std::vector<PlannedWrite> wouldWrite;
    if (dryRun) wouldWrite = writes;
    if (auto committed = CommitWithHistory(folder, lock, &history, std::move(writes), registry,
                                           std::move(change), {.dryRun = dryRun});
        !committed)
        return std::unexpected(committed.error());
    return wouldWrite;
}

// Restore: every tracked file back to its original, every recorded mod out of the registry.
struct RestorePlan {
    std::vector<PlannedWrite> writes;  // the files not holding their original now
    std::vector<std::string> files;    // every tracked file there, by key
    std::vector<std::string> gone;     // the ones deleted outside, shown
    std::vector<RegistryChange> registry;
    std::vector<std::string> mods;
};

OrRefused<RestorePlan> PlanRestore(const GameFolder& folder, const ChangeHistory& history,
                                   const std::vector<ChangedFile>& gone) {
    RestorePlan plan;
    for (const auto& target : history.Index().targets) {
        const auto path = folder.Resolve(target.key);
        if (!path) return RefuseTracked(target.key, path.error());
        if (std::any_of(gone.begin(), gone.end(),
                        [&](const ChangedFile& file) { return file.key == target.key; })) {
            plan.gone.push_back(DisplayPath(*path));
            continue;
        }
        auto original = history.Original(target);
        if (!original) return Refuse(Refusal(original.error()));
        auto current = ReadAsLeft(target, *path);
        if (!current) return std::unexpected(std::move(current.error()));
        plan.files.push_back(target.key);
        if (*current != *original)
            plan.writes.push_back({*path, target.key, std::move(*current), std::move(*original)});
    }
    for (const auto& mod : history.Index().mods) {
        plan.registry.push_back({RegistryChange::Kind::Remove, mod.name});
        plan.mods.push_back(mod.name);
    }
    return plan;
}

// The history afterwards tracks nothing; its log keeps the restore.
HistoryChange RestoreChange(const ChangeHistory& history, const RestorePlan& plan) {
    HistoryIndex next;
    next.next = history.Index().next;
    HistoryChange change;
    change.modified = NowTicks();
    change.files =
        history.Files(next, {{HistoryTime(), "Restore", Join(plan.mods, ", "), plan.files}}, {});
    return change;
}

std::string RestoreMessage(const RestorePlan& plan, bool dryRun) {
    const auto& files = plan.files;
    std::vector<std::string> lines;
    if (!files.empty())
        lines.push_back(
            std::string(dryRun ? "Would restore " : "Restored ") + std::to_string(files.size()) +
            (files.size() == 1 ? " file to its original: " : " files to their originals: ") +
            Join(files, ", ") + ".");
    if (!plan.mods.empty())
        lines.push_back(std::string(dryRun ? "Would take out " : "Took out ") +
                        Join(plan.mods, ", ") + " (" + std::string(kPatchAgain) + ").");
    // Its original goes with the history: the game's own copy is the way back.
    if (!plan.gone.empty())
        lines.push_back(std::string(dryRun ? "Would not restore " : "Not restored: ") +
                        Join(plan.gone, ", ") +
                        " (deleted outside the manager; put back the "
                        "game's own copy if you want it: the history keeps no original of it "
                        "afterwards).");
    return Join(lines, "\r\n");
}

HistoryOutcome RestoreUnderLock(const GameFolder& folder, const LockGuard* lock, bool dryRun) {
    auto history = ChangeHistory::Load(folder);
    if (!history) return UnusableHistory(history.error());
    if (history->Index().targets.empty())
        return Outcome(CommandResult::Refused,
                       "The manager has changed no file: nothing to restore.");
    std::vector<ChangedFile> changed;
    std::vector<ChangedFile> gone;
    for (auto& file : Changed(folder, *history))
        (file.gone ? gone : changed).push_back(std::move(file));
    // An old original is never written over a game update.
    if (!changed.empty())
        return Outcome(
            CommandResult::Refused,
            NothingChangedBecause(
                "these files were changed outside the manager since it last wrote "
                "them, and their originals would undo that:" +
                DescribeChanged(changed) + "\r\nAdopt the changes first (\"qmm adopt\")."));
    auto plan = PlanRestore(folder, *history, gone);
    if (!plan) return std::move(plan.error());
    auto change = RestoreChange(*history, *plan);
    auto wouldWrite = CommitChange(folder, lock, *history, std::move(plan->writes), plan->registry,
                                   std::move(change), dryRun);
    if (!wouldWrite) return Outcome(CommandResult::Refused, wouldWrite.error().message);
    return {plan->gone.empty() ? CommandResult::Done : CommandResult::DoneWithWarnings,
            RestoreMessage(*plan, dryRun), std::move(*wouldWrite)};
}

// The three texts of a UTF-16 file merge as its text, line by line as an 8-bit file's do: to
// the merge its bytes are one binary line, where every outside change overlaps the mods' edits.
Result<std::optional<std::string>> MergeInForm(const std::string& base, const std::string& ours,
                                               const std::string& theirs) {
    auto now = ReadTargetForm(ours);
    if (!now || !now->form.IsUtf16()) return MergeThreeWay(base, ours, theirs);
    auto written = ReadTargetForm(base);
    auto original = ReadTargetForm(theirs);
    if (!written || !original || written->form.encoding != now->form.encoding ||
        original->form.encoding != now->form.encoding)
        return MergeThreeWay(base, ours, theirs);
    auto merged = MergeThreeWay(written->text, now->text, original->text);
    if (!merged || !*merged) return merged;
    return std::optional(ToFileBytes(now->form, std::move(**merged)));
}

// Adopt, first step: how each file changed outside is taken over.
struct TakeOver {
    std::map<std::string, std::string> originals;  // each file taken over: its new original
    std::map<std::string, std::string> current;    // and what it holds now
    std::set<std::string> leftAlone;               // the files not taken over
    std::vector<std::string> reasons;              // each of those, shown, with why
    std::set<RecordNumber> drop;                   // the recorded mods that go
    std::set<std::string> gone;                    // deleted files, as is: tracked no more
};

std::string WithReason(const QString& path, std::string_view reason) {
    return DisplayPath(path) + " (" + std::string(reason) + ")";
}

// A changed file's new original by the three-way merge: the outside change carried onto its
// recorded original. Else why it cannot be had.
std::expected<std::string, std::string> MergedOriginal(const ChangeHistory& history,
                                                       const TrackedTarget& target,
                                                       const std::string& now) {
    auto original = history.Original(target);
    auto written = LastWritten(history, target);
    if (!original || !written)
        return std::unexpected((!original ? original.error() : written.error()).message + "; " +
                               std::string(kAsIsHint));
    auto merged = MergeInForm(*written, now, *original);
    if (!merged || !*merged)
        return std::unexpected("the change outside and the mods' edits overlap; " +
                               std::string(kAsIsHint));
    return std::move(**merged);
}

// As is, the file itself is the new original and the mods on it go.
TakeOver TakeOverChanged(const ChangeHistory& history, const std::vector<ChangedFile>& changed,
                         bool asIs) {
    TakeOver takeOver;
    for (const auto& file : changed) {
        const auto leave = [&](std::string_view reason) {
            takeOver.leftAlone.insert(file.key);
            takeOver.reasons.push_back(WithReason(file.path, reason));
        };
        const auto* target = history.Index().Target(file.key);
        // A deleted file has nothing to merge; as is, its mods go and it leaves the history.
        if (file.gone) {
            if (!asIs) {
                leave("deleted outside the manager: " + std::string(kGoneHint));
                continue;
            }
            takeOver.gone.insert(file.key);
            takeOver.drop.insert(target->mods.begin(), target->mods.end());
            continue;
        }
        auto now = ReadTextFile(file.path);
        if (!now) {
            leave(now.error().message);
            continue;
        }
        if (asIs) takeOver.drop.insert(target->mods.begin(), target->mods.end());
        auto original = asIs ? std::expected<std::string, std::string>(*now)
                             : MergedOriginal(history, *target, *now);
        if (!original) {
            leave(original.error());
            continue;
        }
        takeOver.originals[file.key] = std::move(*original);
        takeOver.current[file.key] = std::move(*now);
    }
    return takeOver;
}

std::vector<RecordNumber> Kept(const std::vector<RecordNumber>& mods,
                               const std::set<RecordNumber>& drop) {
    std::vector<RecordNumber> kept;
    for (const auto record : mods)
        if (!drop.contains(record)) kept.push_back(record);
    return kept;
}

// Adopt, second step: the mods patched again on every file taken over or losing a mod, by
// target key. A mod that no longer applies goes from every file, which may take more with it,
// so the replay starts over without it.
Result<std::map<std::string, PieceText>> PatchAgain(const ChangeHistory& history,
                                                    TakeOver& takeOver) {
    for (;;) {
        std::map<std::string, PieceText> texts;
        std::optional<RecordNumber> failed;
        for (const auto& target : history.Index().targets) {
            const auto taken = takeOver.originals.find(target.key);
            const bool adopted = taken != takeOver.originals.end();
            const bool touched =
                std::any_of(target.mods.begin(), target.mods.end(),
                            [&](RecordNumber r) { return takeOver.drop.contains(r); });
            if (!adopted && !touched) continue;
            // A file left alone stays as it is; the history keeps it changed outside. A deleted
            // one stays deleted.
            if (!adopted &&
                (takeOver.leftAlone.contains(target.key) || takeOver.gone.contains(target.key)))
                continue;
            std::string base;
            if (adopted) {
                base = taken->second;
            } else {
                auto original = history.Original(target);
                if (!original) return std::unexpected(original.error());
                base = std::move(*original);
            }
            auto replayed =
                Replay(history, target.key, std::move(base), Kept(target.mods, takeOver.drop));
            if (!replayed) return std::unexpected(replayed.error());
            if (replayed->failed) {
                failed = replayed->failed;
                break;
            }
            texts[target.key] = std::move(replayed->text);
        }
        if (!failed) return texts;
        takeOver.drop.insert(*failed);
    }
}

// Adopt, third step: the files to write and the history afterwards.
struct AdoptPlan {
    std::vector<PlannedWrite> writes;
    std::vector<RegistryChange> registry;
    HistoryChange change;
    std::vector<std::string> adopted;    // the files taken over, by key
    std::vector<std::string> untracked;  // the deleted files the history follows no more
    std::vector<std::string> dropped;    // the mods taken out
};

// The dropped mods out of the index, and their lines out of the registry.
void TakeOut(HistoryIndex& index, const std::set<RecordNumber>& drop, AdoptPlan& plan) {
    for (const auto record : drop) {
        const auto* mod = index.Mod(record);
        if (!mod) continue;
        plan.registry.push_back({RegistryChange::Kind::Remove, mod->name});
        plan.dropped.push_back(mod->name);
    }
    std::erase_if(index.mods, [&](const HistoryMod& m) { return drop.contains(m.record); });
}

OrRefused<AdoptPlan> PlanAdopt(const GameFolder& folder, const ChangeHistory& history,
                               const TakeOver& takeOver, std::map<std::string, PieceText>& texts) {
    AdoptPlan plan;
    plan.change.modified = NowTicks();
    HistoryIndex index = history.Index();
    const auto dropped = [&](RecordNumber r) { return takeOver.drop.contains(r); };
    for (auto& target : index.targets) {
        const auto text = texts.find(target.key);
        if (text == texts.end()) {
            std::erase_if(target.mods, dropped);
            continue;
        }
        const auto path = folder.Resolve(target.key);
        if (!path) return RefuseTracked(target.key, path.error());
        std::string now;
        if (const auto known = takeOver.current.find(target.key); known != takeOver.current.end()) {
            now = known->second;
        } else {
            auto read = ReadAsLeft(target, *path);
            if (!read) return std::unexpected(std::move(read.error()));
            now = std::move(*read);
        }
        if (const auto base = takeOver.originals.find(target.key);
            base != takeOver.originals.end()) {
            plan.adopted.push_back(target.key);
            target.original = ContentHash(base->second);
            target.originalSize = base->second.size();
            plan.change.originals.push_back({target.original, {}, base->second});
        }
        std::erase_if(target.mods, dropped);
        target.written = ContentHash(text->second);
        target.writtenSize = text->second.size();
        target.writtenTime = plan.change.modified;
        if (now != text->second)
            plan.writes.push_back({*path, target.key, std::move(now), std::move(text->second)});
    }
    // A deleted file's mods have all gone, so it goes with them.
    std::erase_if(index.targets, [](const TrackedTarget& t) { return t.mods.empty(); });
    plan.untracked.assign(takeOver.gone.begin(), takeOver.gone.end());
    TakeOut(index, takeOver.drop, plan);
    auto logged = plan.adopted;
    logged.insert(logged.end(), plan.untracked.begin(), plan.untracked.end());
    plan.change.files =
        history.Files(index, {{HistoryTime(), "Adopt", Join(plan.dropped, ", "), logged}}, {});
    return plan;
}

HistoryOutcome AdoptOutcome(const AdoptPlan& plan, const TakeOver& takeOver, bool dryRun) {
    std::vector<std::string> lines;
    if (!plan.adopted.empty())
        lines.push_back(std::string(dryRun ? "Would adopt " : "Adopted ") +
                        Join(plan.adopted, ", ") + ".");
    if (!plan.untracked.empty())
        lines.push_back(std::string(dryRun ? "Would take " : "Took ") + Join(plan.untracked, ", ") +
                        " out of the history (deleted outside the manager; the mods on it go).");
    if (!plan.dropped.empty())
        lines.push_back("These mods no longer apply and were taken out of the registry (" +
                        std::string(kPatchAgain) + "): " + Join(plan.dropped, ", ") + ".");
    if (!takeOver.reasons.empty())
        lines.push_back("Left alone: " + Join(takeOver.reasons, "; ") + ".");
    const auto result = plan.adopted.empty() && plan.untracked.empty() ? CommandResult::Refused
                        : takeOver.reasons.empty() && plan.dropped.empty()
                            ? CommandResult::Done
                            : CommandResult::DoneWithWarnings;
    return Outcome(result, Join(lines, "\r\n"));
}

HistoryOutcome AdoptUnderLock(const GameFolder& folder, const LockGuard* lock,
                              AdoptOptions options) {
    auto history = ChangeHistory::Load(folder);
    if (!history) return UnusableHistory(history.error());
    const auto changed = Changed(folder, *history);
    if (changed.empty())
        return Outcome(CommandResult::Refused,
                       "No file was changed outside the manager: nothing to adopt.");
    auto takeOver = TakeOverChanged(*history, changed, options.asIs);
    auto texts = PatchAgain(*history, takeOver);
    if (!texts) return Outcome(CommandResult::Refused, Refusal(texts.error()));
    auto plan = PlanAdopt(folder, *history, takeOver, *texts);
    if (!plan) return std::move(plan.error());
    std::vector<PlannedWrite> wouldWrite;
    // Nothing taken over, nothing to write: the history stays as it is.
    if (!plan->adopted.empty() || !plan->untracked.empty()) {
        auto committed = CommitChange(folder, lock, *history, std::move(plan->writes),
                                      plan->registry, std::move(plan->change), options.dryRun);
        if (!committed) return Outcome(CommandResult::Refused, committed.error().message);
        wouldWrite = std::move(*committed);
    }
    auto outcome = AdoptOutcome(*plan, takeOver, options.dryRun);
    outcome.changes = std::move(wouldWrite);
    return outcome;
}

}  // namespace

Result<std::vector<ChangedFile>> FilesChangedOutside(const GameFolder& folder) {
    auto history = ChangeHistory::Load(folder);
    if (!history) return std::unexpected(history.error());
    return Changed(folder, *history);
}

std::string ChangedFilesNotice(const GameFolder& folder) {
    auto changed = FilesChangedOutside(folder);
    if (!changed) return Sentence(changed.error());
    if (changed->empty()) return {};
    return "Some files the manager changed were changed outside it since (a game update or a "
           "hand edit):" +
           DescribeChanged(*changed) +
           "\r\nPatch and UnPatch leave them alone until you adopt the changes (\"Adopt changed "
           "files\" in the menu of the mod overview, or \"qmm adopt\").";
}

HistoryOutcome VerifyHistory(const GameFolder& folder) {
    auto history = ChangeHistory::Load(folder, ChangeHistory::Check::Whole);
    if (!history) return Outcome(CommandResult::Refused, Sentence(history.error()));
    const auto changed = Changed(folder, *history);
    std::string problems = DescribeChanged(changed);
    std::set<std::string_view> changedKeys;
    for (const auto& file : changed) changedKeys.insert(file.key);
    for (const auto& target : history->Index().targets) {
        if (changedKeys.contains(target.key)) continue;
        if (auto written = LastWritten(*history, target); !written)
            problems += "\r\n" + written.error().message;
    }
    const std::string registryText = RegistryText(folder);
    const InstalledMods installed(registryText);
    for (const auto& mod : history->Index().mods)
        if (!installed.Has(mod.name))
            problems += "\r\n" + mod.name + " is recorded as patched but the registry " +
                        DisplayPath(folder.RegistryPath()) + " does not list it";
    if (!problems.empty())
        return Outcome(CommandResult::Refused,
                       "Not every file is as the manager left it:" + problems);
    const auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return Outcome(CommandResult::Done,
                   "Every file the manager changed is as it left it (" +
                       count(history->Index().targets.size(), "file", "files") + ", " +
                       count(history->Index().mods.size(), "mod", "mods") + " with a record).");
}

HistoryOutcome ShowHistory(const GameFolder& folder) {
    auto history = ChangeHistory::Load(folder);
    if (!history) return Outcome(CommandResult::Refused, Sentence(history.error()));
    const auto entries = ParseLog(history->LogText());
    if (entries.empty())
        return Outcome(CommandResult::Done, "No Patch or UnPatch is recorded yet.");
    std::string text;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (!text.empty()) text += "\r\n";
        text += it->time + "  " + it->action + "  " + it->mod;
        if (!it->files.empty()) text += "  " + Join(it->files, ", ");
    }
    return Outcome(CommandResult::Done, text);
}

HistoryOutcome RestoreOriginals(const GameFolder& folder, RestoreOptions options) {
    return UnderLock(folder, options.dryRun, [&](const LockGuard* lock) {
        return RestoreUnderLock(folder, lock, options.dryRun);
    });
}

HistoryOutcome AdoptChangedFiles(const GameFolder& folder, AdoptOptions options) {
    return UnderLock(folder, options.dryRun,
                     [&](const LockGuard* lock) { return AdoptUnderLock(folder, lock, options); });
}

namespace {

// The mods' functions on each file they change, and the pairs whose result there depends on
// their order, worked out on the file's original (as it is, for a file the history does not
// follow).
class ConflictFinder {
public:
    ConflictFinder(const GameFolder& folder, const ChangeHistory& history)
        : m_folder(folder), m_history(history) {}

    // A mod with a record as it was patched; else (or without a name) as its definition text
    // has it. Its number.
    std::size_t Add(std::string_view name, std::string_view definitionText) {
        const std::size_t mod = m_count++;
        if (!name.empty() && AddRecorded(mod, name)) return mod;
        const ModRecords records(definitionText);
        const auto amount = ParseAmount(records.Find(kAmountRecord));
        for (const auto n : records.NumbersPresent()) {
            if (!amount || n > *amount) break;
            auto function = records.Function(n);
            // The engine skips them: they change nothing.
            if (RecordsOfType(function.type) == TypeRecords::None) continue;
            const auto target = m_folder.Resolve(function.file);
            if (!target || !FileExists(*target)) continue;
            const auto key = TrackedKey(m_folder, m_history.Index(), *target);
            auto& file = m_files[key];
            if (file.path.isEmpty()) file.path = *target;
            file.mods[mod].push_back(std::move(function));
        }
        return mod;
    }

    // For each pair of mods in conflict (the lower number first), where: "data/a.ini at line 4",
    // one per file, in the order of the files' keys. With only, the pairs that hold it.
    std::map<std::pair<std::size_t, std::size_t>, std::vector<std::string>> Pairs(
        std::optional<std::size_t> only) {
        std::map<std::pair<std::size_t, std::size_t>, std::vector<std::string>> pairs;
        for (const auto& [key, file] : m_files) {
            if (file.mods.size() < 2 || (only && !file.mods.contains(*only))) continue;
            const auto original = Original(key, file);
            if (!original) continue;
            std::vector<std::size_t> numbers;
            std::vector<ModOnText> mods;
            std::optional<std::size_t> onlyHere;
            for (const auto& [mod, functions] : file.mods) {
                if (only && mod == *only) onlyHere = numbers.size();
                numbers.push_back(mod);
                ModOnText& inForm = mods.emplace_back(ModOnText{functions, true});
                for (auto& function : inForm.functions)
                    inForm.applies = inForm.applies && PutInForm(original->form, function, key);
            }
            for (const auto& conflict :
                 FindOrderConflicts(original->text, original->form.LineBreak(), mods, onlyHere))
                pairs[{numbers[conflict.first], numbers[conflict.second]}].push_back(
                    key + " at " + LinesText(conflict.lines));
        }
        return pairs;
    }

private:
    struct File {
        QString path;  // for a file the history does not follow
        std::map<std::size_t, std::vector<ModFunction>> mods;  // by number, in function order
    };

    bool AddRecorded(std::size_t mod, std::string_view name) {
        const auto* recorded = m_history.FindMod(name);
        if (!recorded) return false;
        const auto record = m_history.Record(recorded->record);
        if (!record) return false;
        const ModRecords definition((*record)->definition);
        for (const auto& edit : (*record)->edits)
            if (m_history.Index().Target(edit.key))
                m_files[edit.key].mods[mod].push_back(definition.Function(edit.number));
        return true;
    }

    // The original in its form, as the engine patches it.
    std::optional<TargetPieces> Original(const std::string& key, const File& file) const {
        const auto* tracked = m_history.Index().Target(key);
        auto read = tracked ? m_history.OriginalPieces(*tracked) : ReadSharedTextFile(file.path);
        if (!read) return std::nullopt;
        auto formed = ReadTargetForm(read->text);
        if (!formed) return std::nullopt;
        return std::move(*formed);
    }

    const GameFolder& m_folder;
    const ChangeHistory& m_history;
    std::size_t m_count = 0;
    std::map<std::string, File> m_files;  // by key
};

// The definition text of a listed mod, as people save it, or nothing.
std::optional<std::string> DefinitionOf(const GameFolder& folder, const std::string& name) {
    const auto path = ModDefinitionPath(folder, name);
    if (!path) return std::nullopt;
    auto text = ReadManagerFile(*path);
    if (!text) return std::nullopt;
    return std::move(*text);
}

std::vector<std::string> DistinctListedNames(const GameFolder& folder) {
    auto list = ReadManagerFile(folder.ModListPath());
    std::vector<std::string> names;
    for (auto& name : ModNames(list ? std::string_view(*list) : std::string_view()))
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    return names;
}

}  // namespace

std::string WindowAdoptText(std::string message) {
    const auto replace = [&message](std::string_view from, std::string_view to) {
        for (auto at = message.find(from); at != std::string::npos;
             at = message.find(from, at + to.size()))
            message.replace(at, from.size(), to);
    };
    replace(kGoneHint,
            "put it back, or take the files as they are (\"Take the files as they are\") to take "
            "its mods out of the registry and of their other files");
    replace(kAsIsHint, "\"Take the files as they are\" takes the file as it is");
    return message;
}

HistoryOutcome ShowConflicts(const GameFolder& folder, std::optional<std::string> modName) {
    auto history = ChangeHistory::Load(folder);
    if (!history) return Outcome(CommandResult::Refused, Sentence(history.error()));
    std::vector<std::string> names = DistinctListedNames(folder);
    if (modName) {
        // One mod in any letter case, as the list spells it, the exact entry first.
        if (std::find(names.begin(), names.end(), *modName) == names.end()) {
            const auto listed = std::find_if(names.begin(), names.end(), [&](const auto& name) {
                return EqualNoCase(name, *modName);
            });
            if (listed != names.end())
                modName = *listed;
            else
                names.push_back(*modName);
        }
        if (!DefinitionOf(folder, *modName))
            return Outcome(CommandResult::Refused, "There is no mod " + *modName + " in " +
                                                       DisplayPath(folder.ModsFolder()) + ".");
    }

    ConflictFinder finder(folder, *history);
    std::map<std::size_t, std::size_t> numbers;  // by place in names
    std::optional<std::size_t> only;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (const auto text = DefinitionOf(folder, names[i])) {
            numbers[i] = finder.Add(names[i], *text);
            if (modName && names[i] == *modName) only = numbers[i];
        }
    const auto pairs = finder.Pairs(only);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            if (!numbers.contains(i) || !numbers.contains(j)) continue;
            const auto places = pairs.find({numbers[i], numbers[j]});
            if (places != pairs.end())
                lines.push_back(names[i] + " and " + names[j] + ": " + Join(places->second, ", "));
        }
    if (lines.empty())
        return Outcome(CommandResult::Done,
                       modName ? "No other mod changes the text " + *modName + " changes."
                               : std::string("No two mods change the same text."));
    return Outcome(CommandResult::Done, Join(lines, "\r\n"));
}

Result<std::vector<ModPairConflict>> ConflictsAmong(
    const GameFolder& folder, const std::vector<std::pair<std::string, std::string>>& mods) {
    auto history = ChangeHistory::Load(folder);
    if (!history) return std::unexpected(history.error());
    ConflictFinder finder(folder, *history);
    // The finder numbers the mods as they are added, from 0: a number is a place in mods.
    for (const auto& [name, text] : mods) finder.Add(name, text);
    std::vector<ModPairConflict> found;
    for (auto& [pair, places] : finder.Pairs(std::nullopt))
        found.push_back({mods[pair.first].first, mods[pair.second].first, std::move(places)});
    return found;
}

Result<std::vector<ModConflict>> ConflictsWithInstalled(const GameFolder& folder,
                                                        std::string_view definitionText,
                                                        std::string_view ownName) {
    auto history = ChangeHistory::Load(folder);
    if (!history) return std::unexpected(history.error());
    const std::string registryText = RegistryText(folder);
    const InstalledMods registry(registryText);
    ConflictFinder finder(folder, *history);
    const auto mine = finder.Add({}, definitionText);
    std::vector<std::pair<std::string, std::size_t>> installed;
    for (const auto& name : DistinctListedNames(folder)) {
        if (EqualNoCase(name, ownName) || !registry.Has(name)) continue;
        if (const auto text = DefinitionOf(folder, name))
            installed.emplace_back(name, finder.Add(name, *text));
    }
    const auto pairs = finder.Pairs(mine);
    std::vector<ModConflict> found;
    for (const auto& [name, number] : installed)
        if (const auto places = pairs.find({mine, number}); places != pairs.end())
            found.push_back({name, places->second});
    return found;
}

}  // namespace qmm

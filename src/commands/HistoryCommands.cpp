#include "commands/HistoryCommands.h"

#include <git2.h>

#include <QDir>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "history/ChangeHistory.h"
#include "history/HistoryPlan.h"
#include "mods/ActiveRegistry.h"
#include "mods/ManagerFileText.h"
#include "mods/ModListReader.h"
#include "patching/PatchEngine.h"
#include "patching/TargetForm.h"
#include "platform/FolderLock.h"
#include "platform/Journal.h"
#include "platform/TextFile.h"
#include "records/SaveSystem.h"
#include "text/ContentHash.h"
#include "text/NoCaseSearch.h"

namespace qmm {

namespace {

HistoryOutcome Outcome(CommandResult result, std::string message) {
    return {result, std::move(message), {}};
}

// A command that writes holds the folder's lock from its first read to its last write, and
// finishes an interrupted change first, so that it decides on what the disk holds. A dry run
// writes nothing, so it neither waits nor finishes anything.
Result<std::optional<FolderLock>> LockForWriting(const AppFolder& folder, bool dryRun,
                                                 std::string& said) {
    if (dryRun) return std::optional<FolderLock>();
    auto locked = LockAndRecover(folder);
    if (!locked) return std::unexpected(locked.error());
    if (locked->recovered) said = *locked->recovered + "\r\n";
    return std::optional<FolderLock>(std::move(locked->lock));
}

std::string Join(const std::vector<std::string>& parts, std::string_view between) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += between;
        text += part;
    }
    return text;
}

std::vector<std::string> ModNamesOf(const ChangeHistory& history,
                                    const std::vector<RecordNumber>& records) {
    std::vector<std::string> names;
    for (const auto record : records)
        if (const auto* mod = history.Index().Mod(record)) names.push_back(mod->name);
    return names;
}

std::vector<ChangedFile> Changed(const AppFolder& folder, const ChangeHistory& history) {
    std::vector<ChangedFile> changed;
    for (const auto& target : history.Index().targets) {
        const auto path = folder.Resolve(target.key);
        if (path && !ChangedOutside(target, *path)) continue;
        changed.push_back({target.key, path ? *path : QString::fromStdString(target.key),
                           ModNamesOf(history, target.mods)});
    }
    return changed;
}

std::string DescribeChanged(const std::vector<ChangedFile>& changed) {
    std::string text;
    for (const auto& file : changed) {
        text += "\r\n" + DisplayPath(file.path) + " was changed outside the manager";
        if (!file.mods.empty()) text += "; it affects " + Join(file.mods, ", ");
    }
    return text;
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

std::string Refusal(const Error& error) {
    return error.message + ".\r\n" + std::string(kNothingChanged);
}

}  // namespace

Result<std::vector<ChangedFile>> FilesChangedOutside(const AppFolder& folder) {
    auto history = ChangeHistory::Load(folder);
    if (!history) return std::unexpected(history.error());
    return Changed(folder, *history);
}

std::string ChangedFilesNotice(const AppFolder& folder) {
    auto changed = FilesChangedOutside(folder);
    if (!changed) return changed.error().message + ".";
    if (changed->empty()) return {};
    return "Some files the manager changed were changed outside it since (a game update or a "
           "hand edit):" +
           DescribeChanged(*changed) +
           "\r\nPatch and UnPatch leave them alone until you adopt the changes (\"Adopt changed "
           "files\" in the menu of the mod overview, or \"qmm adopt\").";
}

HistoryOutcome VerifyHistory(const AppFolder& folder) {
    auto history = ChangeHistory::Load(folder);
    if (!history) return Outcome(CommandResult::Refused, history.error().message + ".");
    const auto changed = Changed(folder, *history);
    std::string problems = DescribeChanged(changed);
    for (const auto& target : history->Index().targets) {
        if (std::any_of(changed.begin(), changed.end(),
                        [&](const ChangedFile& file) { return file.key == target.key; }))
            continue;
        if (auto written = LastWritten(*history, target); !written)
            problems += "\r\n" + written.error().message;
    }
    auto registry = ReadManagerFile(folder.RegistryPath());
    const std::string registryText = registry ? std::move(*registry) : std::string();
    for (const auto& mod : history->Index().mods)
        if (!IsInstalled(registryText, mod.name))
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

HistoryOutcome ShowHistory(const AppFolder& folder) {
    auto history = ChangeHistory::Load(folder);
    if (!history) return Outcome(CommandResult::Refused, history.error().message + ".");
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

static HistoryOutcome RestoreUnderLock(const AppFolder& folder, bool dryRun) {
    auto history = ChangeHistory::Load(folder);
    if (!history) return Outcome(CommandResult::Refused, Refusal(history.error()));
    const auto& index = history->Index();
    if (index.targets.empty())
        return Outcome(CommandResult::Refused,
                       "The manager has changed no file: nothing to restore.");
    // An old original is never written over a game update.
    if (const auto changed = Changed(folder, *history); !changed.empty())
        return Outcome(
            CommandResult::Refused,
            NothingChangedBecause(
                "these files were changed outside the manager since it last wrote "
                "them, and their originals would undo that:" +
                DescribeChanged(changed) + "\r\nAdopt the changes first (\"qmm adopt\")."));
    std::vector<PlannedWrite> writes;
    std::vector<std::string> files;
    for (const auto& target : index.targets) {
        const auto path = folder.Resolve(target.key);
        auto original = history->Original(target);
        if (!original) return Outcome(CommandResult::Refused, Refusal(original.error()));
        auto current = ReadTextFile(*path);
        if (!current) return Outcome(CommandResult::Refused, Refusal(current.error()));
        // Its size and time can say unchanged over an edit that kept them; its bytes cannot.
        if (ChangedOutside(target, *path, &*current))
            return Outcome(CommandResult::Refused,
                           NothingChangedBecause(ChangedOutsideMessage(*path) + "."));
        files.push_back(target.key);
        if (*current != *original)
            writes.push_back({*path, target.key, std::move(*current), std::move(*original)});
    }
    std::vector<RegistryChange> registry;
    std::vector<std::string> mods;
    for (const auto& mod : index.mods) {
        registry.push_back({RegistryChange::Kind::Remove, mod.name});
        mods.push_back(mod.name);
    }
    HistoryIndex next;
    next.next = index.next;
    HistoryChange change;
    change.modified = NowTicks();
    change.files = history->Files(next, {{HistoryTime(), "Restore", Join(mods, ", "), files}}, {});
    HistoryOutcome outcome;
    if (dryRun) outcome.changes = writes;
    if (auto committed = CommitWithHistory(folder, &*history, std::move(writes), registry,
                                           std::move(change), dryRun);
        !committed)
        return Outcome(CommandResult::Refused, committed.error().message);
    outcome.message =
        std::string(dryRun ? "Would restore " : "Restored ") + std::to_string(files.size()) +
        (files.size() == 1 ? " file to its original: " : " files to their originals: ") +
        Join(files, ", ") + ".";
    if (!mods.empty())
        outcome.message += std::string(dryRun ? "\r\nWould take out " : "\r\nTook out ") +
                           Join(mods, ", ") + " (patch them again to have them back).";
    return outcome;
}

Result<std::optional<std::string>> MergeThreeWay(std::string_view base, std::string_view ours,
                                                 std::string_view theirs) {
    git_libgit2_init();
    const std::unique_ptr<void, void (*)(void*)> shutdown(reinterpret_cast<void*>(1),
                                                          [](void*) { git_libgit2_shutdown(); });
    const auto input = [](std::string_view text) {
        git_merge_file_input in = GIT_MERGE_FILE_INPUT_INIT;
        in.ptr = text.data();
        in.size = text.size();
        return in;
    };
    const auto ancestor = input(base);
    const auto mine = input(ours);
    const auto other = input(theirs);
    git_merge_file_options options = GIT_MERGE_FILE_OPTIONS_INIT;
    git_merge_file_result result{};
    if (git_merge_file(&result, &ancestor, &mine, &other, &options) < 0) {
        const git_error* error = git_error_last();
        return Fail(ErrorKind::Invalid,
                    std::string("the three-way merge failed: ") + (error ? error->message : "?"));
    }
    std::optional<std::string> merged;
    if (result.automergeable) merged.emplace(result.ptr, result.len);
    git_merge_file_result_free(&result);
    return merged;
}

// The three texts of a UTF-16 file merge as its text, line by line as an 8-bit file's do: to
// the merge its bytes are one binary line, where every outside change overlaps the mods' edits.
static Result<std::optional<std::string>> MergeInForm(const std::string& base,
                                                      const std::string& ours,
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

static HistoryOutcome AdoptUnderLock(const AppFolder& folder, bool dryRun, bool asIs) {
    auto history = ChangeHistory::Load(folder);
    if (!history) return Outcome(CommandResult::Refused, Refusal(history.error()));
    const auto changed = Changed(folder, *history);
    if (changed.empty())
        return Outcome(CommandResult::Refused,
                       "No file was changed outside the manager: nothing to adopt.");
    HistoryIndex index = history->Index();
    HistoryChange change;
    change.modified = NowTicks();

    // The new originals, and the files left alone with the reason.
    std::map<std::string, std::string> bases;
    std::map<std::string, std::string> current;
    std::vector<std::string> leftAlone;
    std::set<RecordNumber> drop;
    std::set<std::string> unadopted;
    for (const auto& file : changed) unadopted.insert(file.key);
    for (const auto& file : changed) {
        const auto* target = index.Target(file.key);
        auto now = ReadTextFile(file.path);
        if (!now) {
            leftAlone.push_back(DisplayPath(file.path) + " (" + now.error().message + ")");
            continue;
        }
        if (asIs) {
            for (const auto record : target->mods) drop.insert(record);
            bases[file.key] = *now;
        } else {
            auto original = history->Original(*target);
            auto written = LastWritten(*history, *target);
            if (!original || !written) {
                leftAlone.push_back(DisplayPath(file.path) + " (" +
                                    (!original ? original.error() : written.error()).message +
                                    "; --as-is takes the file as it is)");
                continue;
            }
            auto merged = MergeInForm(*written, *now, *original);
            if (!merged || !*merged) {
                leftAlone.push_back(DisplayPath(file.path) +
                                    " (the change outside and the mods' edits overlap; --as-is "
                                    "takes the file as it is)");
                continue;
            }
            bases[file.key] = std::move(**merged);
        }
        current[file.key] = std::move(*now);
    }

    // Patch the mods again on every file that needs it; a mod that no longer applies goes from
    // every file, which may take more with it.
    std::map<std::string, PieceText> texts;
    for (bool again = true; again;) {
        again = false;
        texts.clear();
        for (const auto& target : index.targets) {
            const bool adopted = bases.contains(target.key);
            const bool touched = std::any_of(target.mods.begin(), target.mods.end(),
                                             [&](RecordNumber r) { return drop.contains(r); });
            if (!adopted && !touched) continue;
            // A file left alone stays as it is; the history keeps it changed outside.
            if (!adopted && unadopted.contains(target.key)) continue;
            std::string base;
            if (adopted) {
                base = bases[target.key];
            } else {
                auto original = history->Original(target);
                if (!original) return Outcome(CommandResult::Refused, Refusal(original.error()));
                base = std::move(*original);
            }
            std::vector<RecordNumber> mods;
            for (const auto record : target.mods)
                if (!drop.contains(record)) mods.push_back(record);
            auto replayed = Replay(*history, target.key, std::move(base), mods);
            if (!replayed) return Outcome(CommandResult::Refused, Refusal(replayed.error()));
            if (replayed->failed) {
                drop.insert(*replayed->failed);
                again = true;
                break;
            }
            texts[target.key] = std::move(replayed->text);
        }
    }

    std::vector<PlannedWrite> writes;
    std::vector<std::string> adopted;
    for (auto& target : index.targets) {
        const auto text = texts.find(target.key);
        if (text == texts.end()) {
            std::erase_if(target.mods, [&](RecordNumber r) { return drop.contains(r); });
            continue;
        }
        const auto path = folder.Resolve(target.key);
        std::string now;
        if (const auto known = current.find(target.key); known != current.end()) {
            now = known->second;
        } else {
            auto read = ReadTextFile(*path);
            if (!read) return Outcome(CommandResult::Refused, Refusal(read.error()));
            if (ChangedOutside(target, *path, &*read))
                return Outcome(CommandResult::Refused,
                               NothingChangedBecause(ChangedOutsideMessage(*path) + "."));
            now = std::move(*read);
        }
        if (const auto base = bases.find(target.key); base != bases.end()) {
            adopted.push_back(target.key);
            target.original = ContentHash(base->second);
            target.originalSize = base->second.size();
            change.originals.push_back({target.original, {}, base->second});
        }
        std::erase_if(target.mods, [&](RecordNumber r) { return drop.contains(r); });
        target.written = ContentHash(text->second);
        target.writtenSize = text->second.size();
        target.writtenTime = change.modified;
        if (now != text->second)
            writes.push_back({*path, target.key, std::move(now), std::move(text->second)});
    }
    std::erase_if(index.targets, [](const TrackedTarget& t) { return t.mods.empty(); });
    std::vector<RegistryChange> registry;
    std::vector<std::string> dropped;
    for (const auto record : drop) {
        const auto* mod = index.Mod(record);
        if (!mod) continue;
        registry.push_back({RegistryChange::Kind::Remove, mod->name});
        dropped.push_back(mod->name);
    }
    std::erase_if(index.mods, [&](const HistoryMod& m) { return drop.contains(m.record); });
    change.files =
        history->Files(index, {{HistoryTime(), "Adopt", Join(dropped, ", "), adopted}}, {});

    HistoryOutcome outcome;
    if (dryRun) outcome.changes = writes;
    if (!adopted.empty()) {
        if (auto committed = CommitWithHistory(folder, &*history, std::move(writes), registry,
                                               std::move(change), dryRun);
            !committed)
            return Outcome(CommandResult::Refused, committed.error().message);
    }
    std::string text;
    if (!adopted.empty())
        text = std::string(dryRun ? "Would adopt " : "Adopted ") + Join(adopted, ", ") + ".";
    if (!dropped.empty())
        text += std::string(text.empty() ? "" : "\r\n") +
                "These mods no longer apply and were taken out of the registry (patch them "
                "again to have them back): " +
                Join(dropped, ", ") + ".";
    if (!leftAlone.empty())
        text +=
            std::string(text.empty() ? "" : "\r\n") + "Left alone: " + Join(leftAlone, "; ") + ".";
    outcome.message = text;
    outcome.result = adopted.empty()                        ? CommandResult::Refused
                     : leftAlone.empty() && dropped.empty() ? CommandResult::Done
                                                            : CommandResult::DoneWithWarnings;
    return outcome;
}

// What recovery said comes first, then the command's own outcome.
static HistoryOutcome UnderLock(const AppFolder& folder, bool dryRun,
                                const std::function<HistoryOutcome()>& command) {
    std::string said;
    const auto lock = LockForWriting(folder, dryRun, said);
    if (!lock) return Outcome(CommandResult::Refused, lock.error().message);
    auto outcome = command();
    outcome.message.insert(0, said);
    return outcome;
}

HistoryOutcome RestoreOriginals(const AppFolder& folder, bool dryRun) {
    return UnderLock(folder, dryRun, [&] { return RestoreUnderLock(folder, dryRun); });
}

HistoryOutcome AdoptChangedFiles(const AppFolder& folder, bool dryRun, bool asIs) {
    return UnderLock(folder, dryRun, [&] { return AdoptUnderLock(folder, dryRun, asIs); });
}

namespace {

// Where a mod's functions match, one by one, on the original of each file: by target key.
class ConflictSpans {
public:
    struct Span {
        std::size_t start;
        std::size_t end;
    };
    using Spans = std::map<std::string, std::vector<Span>>;

    ConflictSpans(const AppFolder& folder, const ChangeHistory& history)
        : m_folder(folder), m_history(history) {}

    Spans Of(std::string_view definitionText) {
        Spans spans;
        const ModRecords records(definitionText);
        const auto amount = ParseAmount(records.Find(kAmountRecord));
        for (const auto n : records.NumbersPresent()) {
            if (!amount || n > *amount) break;
            auto function = records.Function(n);
            const auto target = m_folder.Resolve(function.file);
            if (!target || !FileExists(*target)) continue;
            const auto key = TargetKey(m_folder, *target);
            if (!m_originals.contains(key)) {
                const auto* tracked = m_history.Index().Target(key);
                auto base = tracked ? m_history.Original(*tracked) : ReadTextFile(*target);
                m_originals[key] =
                    base ? ReadTargetForm(std::move(*base)).value_or(TargetText{}) : TargetText{};
            }
            const auto& original = m_originals[key];
            if (!PutInForm(original.form, function, key)) continue;
            const auto edit = PatchEdit(original.text, function, original.form.LineBreak());
            if (edit) spans[key].push_back({edit->offset, edit->offset + edit->removed});
        }
        return spans;
    }

    // The files in which the two change the same text or text next to it.
    std::vector<std::string> Shared(const Spans& mine, const Spans& theirs) {
        std::vector<std::string> files;
        for (const auto& [key, spans] : mine) {
            const auto other = theirs.find(key);
            if (other == theirs.end()) continue;
            bool hit = false;
            for (const auto& a : spans)
                for (const auto& b : other->second) hit = hit || Near(key, a, b);
            if (hit) files.push_back(key);
        }
        return files;
    }

private:
    bool Near(const std::string& key, const Span& a, const Span& b) {
        if (a.start < b.end && b.start < a.end) return true;
        const auto& text = m_originals[key].text;
        const auto gap = [&](std::size_t from, std::size_t to) {
            return text.substr(from, to - from).find_first_not_of("\r\n") == std::string::npos;
        };
        return (a.end <= b.start && gap(a.end, b.start)) ||
               (b.end <= a.start && gap(b.end, a.start));
    }

    const AppFolder& m_folder;
    const ChangeHistory& m_history;
    std::map<std::string, TargetText> m_originals;  // in their form, as the engine works on them
};

// The definition text of a listed mod, as people save it, or nothing.
std::optional<std::string> DefinitionOf(const AppFolder& folder, const std::string& name) {
    const auto path = ModDefinitionPath(folder, name);
    if (!path) return std::nullopt;
    auto text = ReadManagerFile(*path);
    if (!text) return std::nullopt;
    return std::move(*text);
}

std::vector<std::string> DistinctListedNames(const AppFolder& folder) {
    auto list = ReadManagerFile(folder.ModListPath());
    std::vector<std::string> names;
    for (auto& name : ModNames(list ? std::string_view(*list) : std::string_view()))
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    return names;
}

}  // namespace

HistoryOutcome ShowConflicts(const AppFolder& folder, std::optional<std::string> modName) {
    auto history = ChangeHistory::Load(folder);
    if (!history) return Outcome(CommandResult::Refused, history.error().message + ".");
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

    ConflictSpans conflicts(folder, *history);
    std::map<std::string, ConflictSpans::Spans> spans;
    for (const auto& name : names)
        if (const auto text = DefinitionOf(folder, name)) spans[name] = conflicts.Of(*text);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            if (modName && names[i] != *modName && names[j] != *modName) continue;
            const auto files = conflicts.Shared(spans[names[i]], spans[names[j]]);
            if (!files.empty())
                lines.push_back(names[i] + " and " + names[j] + ": " + Join(files, ", "));
        }
    if (lines.empty())
        return Outcome(CommandResult::Done,
                       modName ? "No other mod changes the text " + *modName + " changes."
                               : std::string("No two mods change the same text."));
    return Outcome(CommandResult::Done, Join(lines, "\r\n"));
}

Result<std::vector<ModConflict>> ConflictsWithInstalled(const AppFolder& folder,
                                                        std::string_view definitionText,
                                                        std::string_view ownName) {
    auto history = ChangeHistory::Load(folder);
    if (!history) return std::unexpected(history.error());
    auto registry = ReadManagerFile(folder.RegistryPath());
    const std::string registryText = registry ? std::move(*registry) : std::string();
    ConflictSpans conflicts(folder, *history);
    const auto mine = conflicts.Of(definitionText);
    std::vector<ModConflict> found;
    for (const auto& name : DistinctListedNames(folder)) {
        if (EqualNoCase(name, ownName) || !IsInstalled(registryText, name)) continue;
        const auto text = DefinitionOf(folder, name);
        if (!text) continue;
        auto files = conflicts.Shared(mine, conflicts.Of(*text));
        if (!files.empty()) found.push_back({name, std::move(files)});
    }
    return found;
}

}  // namespace qmm

#include "history/HistoryPlan.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <set>

#include "patching/TargetForm.h"
#include "platform/FileError.h"
#include "platform/TextFile.h"
#include "platform/journal/JournalFile.h"
#include "records/SaveSystem.h"
#include "text/ContentHash.h"
#include "text/NoCaseSearch.h"

namespace qmm {

namespace {

struct Span {
    std::size_t start;
    std::size_t end;
};

// Moves spans of text through an edit that replaced removed bytes at at by inserted ones.
void Shift(std::vector<Span>& spans, std::size_t at, std::size_t removed, std::size_t inserted) {
    std::vector<Span> next;
    for (const auto span : spans) {
        if (span.end <= at) {
            next.push_back(span);
        } else if (span.start >= at + removed) {
            next.push_back({span.start - removed + inserted, span.end - removed + inserted});
        } else {
            if (span.start < at) next.push_back({span.start, at});
            if (span.end > at + removed)
                next.push_back({at + inserted, span.end - removed + inserted});
        }
    }
    spans = std::move(next);
}

bool Overlaps(const std::vector<Span>& spans, std::size_t start, std::size_t end) {
    return std::any_of(spans.begin(), spans.end(),
                       [&](const Span& span) { return span.start < end && start < span.end; });
}

void Erase(std::vector<RecordNumber>& records, RecordNumber record) {
    records.erase(std::remove(records.begin(), records.end(), record), records.end());
}

void DropEmptyTargets(HistoryIndex& index) {
    std::erase_if(index.targets, [](const TrackedTarget& target) { return target.mods.empty(); });
}

std::string ModName(const ChangeHistory& history, RecordNumber record) {
    const auto* mod = history.Index().Mod(record);
    return mod ? mod->name : std::to_string(record);
}

// Records text as what the manager last wrote to target, at time; gives the hash it replaces.
std::string RecordWritten(TrackedTarget& target, const PieceText& text, std::int64_t time) {
    std::string before = std::move(target.written);
    target.written = ContentHash(text);
    target.writtenSize = text.size();
    target.writtenTime = time;
    return before;
}

}  // namespace

Result<std::vector<ModFunction>> FunctionsOn(const ChangeHistory& history, RecordNumber record,
                                             std::string_view key) {
    return history.FunctionsOn(record, key);
}

Result<Replayed> Replay(const ChangeHistory& history, std::string_view key, PieceText base,
                        const std::vector<RecordNumber>& mods,
                        std::optional<RecordNumber> leftOut) {
    // The edits are made as the engine made them: on the file's text in its form, as pieces of
    // base and the inserted texts.
    auto formed = ReadTargetForm(base);
    const std::string baseHash = base.KnownHash();
    base = {};
    if (!formed) return Fail(formed.error().kind, std::string(key) + ": " + formed.error().message);
    const TargetForm form = formed->form;
    const auto edit = [&](const PieceText& text, ModFunction function) {
        using Edit = std::expected<TextEdit, FunctionProblem>;
        if (!PutInForm(form, function, key))
            return Edit(std::unexpected(FunctionProblem::UnholdableText));
        return PatchEdit(text, function, form.LineBreak());
    };
    Replayed result;
    // Which later mods edited text the left-out one brought: patched with it, as it was.
    if (leftOut && std::find(mods.begin(), mods.end(), *leftOut) != mods.end()) {
        PieceText text = formed->text;
        std::vector<Span> brought;
        bool after = false, whole = true;
        for (const auto record : mods) {
            auto functions = FunctionsOn(history, record, key);
            if (!functions) return std::unexpected(functions.error());
            for (const auto& function : *functions) {
                const auto made = edit(text, function);
                if (!made) {
                    whole = false;
                    break;
                }
                const auto end = made->offset + made->removed;
                if (after && Overlaps(brought, made->offset, end)) {
                    result.failed = record;
                    result.function = function.number;
                    result.onLeftOutText = true;
                    return result;
                }
                Shift(brought, made->offset, made->removed, made->inserted.size());
                if (record == *leftOut && made->keptHead + made->keptTail < made->inserted.size())
                    brought.push_back({made->offset + made->keptHead,
                                       made->offset + made->inserted.size() - made->keptTail});
                text.Splice(made->offset, made->removed, made->inserted);
            }
            if (record == *leftOut) after = true;
        }
        if (whole) result.withLeftOut = ToFileBytes(form, std::move(text));
    }
    PieceText text = std::move(formed->text);
    bool edited = false;
    for (const auto record : mods) {
        if (leftOut && record == *leftOut) continue;
        auto functions = FunctionsOn(history, record, key);
        if (!functions) return std::unexpected(functions.error());
        for (const auto& function : *functions) {
            const auto made = edit(text, function);
            if (!made) {
                result.failed = record;
                result.function = function.number;
                break;
            }
            text.Splice(made->offset, made->removed, made->inserted);
            edited = true;
        }
        if (result.failed) break;
    }
    result.text = ToFileBytes(form, std::move(text));
    // The base's bytes as they were: its hash too, without hashing them again.
    if (!edited && form.encoding == TargetEncoding::Bytes && !baseHash.empty())
        result.text.KeepHash(baseHash);
    return result;
}

bool ChangedOutside(const TrackedTarget& target, const QString& path, const std::string* text) {
    if (text) return text->size() != target.writtenSize || ContentHash(*text) != target.written;
    const QFileInfo info(path);
    if (!info.isFile() || std::uint64_t(info.size()) != target.writtenSize) return true;
    // Its bytes always, not the time the manager gave it: an edit can put the size and the time
    // back (touch -r), and every command must judge a file as Patch does.
    const auto hash = FileContentHash(path);
    return !hash || *hash != target.written;
}

bool ChangedOutside(const TrackedTarget& target, const QString&, const PieceText& text) {
    return text.size() != target.writtenSize || ContentHash(text) != target.written;
}

// A tracked file as it is now, if it still holds what the manager last wrote. Its size and the
// time the manager gave it do not say so: an outside edit can keep both (touch -d, a copy that
// keeps times), and UnPatch writes over the file. Its bytes are hashed as they stream by, so a
// large file is then mapped with that hash and none of its pages kept in memory; one that is
// built on is hashed from its mapped pages, which the building reads anyway.
std::optional<SharedText> ReadAsWritten(const TrackedTarget& target, const QString& path,
                                        bool builtOn) {
    std::optional<VouchedHash> vouched;
    if (const auto stamp = StampOf(path); !builtOn && stamp && stamp->size == target.writtenSize)
        if (const auto hash = FileContentHash(path);
            hash && *hash == target.written && StampOf(path) == stamp)
            vouched = VouchedHash{*stamp, target.written};
    auto current = ReadSharedTextFile(path, vouched ? &*vouched : nullptr);
    if (!current || ChangedOutside(target, path, current->text)) return std::nullopt;
    return std::move(*current);
}

// The file a text built on an original shows, when it holds the original's mapped pages.
std::optional<MappedSource> SourceOf(const PieceText& text, const QString& originalPath,
                                     const std::optional<FileStamp>& stamp,
                                     const PieceText& whole) {
    if (!text.Live() || !stamp) return std::nullopt;
    return MappedSource{originalPath, *stamp, false,
                        whole.size() == stamp->size ? whole : PieceText()};
}

Status CheckOriginals(const ChangeHistory& history, bool replay) {
    std::set<std::string> hashed;
    for (const auto& target : history.Index().targets) {
        const auto path = history.OriginalPath(target.original);
        const auto changed = [&] {
            return Fail(ErrorKind::Invalid, "the original of " + target.key + ", " +
                                                DisplayPath(path) +
                                                ", was changed since it was kept");
        };
        if (!replay) {
            // Streamed through a small buffer: a large original costs a read, not its size in
            // memory.
            if (hashed.contains(target.original)) continue;
            const auto stamp = StampOf(path);
            if (!stamp)
                return Fail(ErrorKind::Invalid, "the original of " + target.key + ", " +
                                                    DisplayPath(path) + ", is missing");
            if (stamp->size != target.originalSize) return changed();
            if (const FileStamp* checked = history.CheckedStamp(target.original);
                checked && *checked == *stamp) {
                history.KnowOriginal(target.original, *stamp);
                hashed.insert(target.original);
                continue;
            }
            const auto hash = StampedFileContentHash(path);
            if (!hash) return Fail(ErrorKind::Invalid, hash.error().message);
            if (hash->hash != target.original) return changed();
            // The command that uses it next need not hash it again.
            if (hash->stamp) {
                history.KnowOriginal(target.original, *hash->stamp, hash->marks);
                history.NoteChecked(target.original, *hash->stamp);
            }
            hashed.insert(target.original);
            continue;
        }
        auto original = ReadSharedTextFile(path);
        if (!original) return Fail(ErrorKind::Invalid, original.error().message);
        if (original->text.size() != target.originalSize ||
            ContentHash(original->text) != target.original)
            return changed();
        if (original->stamp) history.KnowOriginal(target.original, *original->stamp);
        auto replayed = Replay(history, target.key, std::move(original->text), target.mods);
        if (!replayed) return std::unexpected(replayed.error());
        if (replayed->failed || replayed->text.size() != target.writtenSize ||
            ContentHash(replayed->text) != target.written)
            return Fail(ErrorKind::Invalid, "its records patched again on the original of " +
                                                target.key +
                                                " do not give what the manager last wrote to it");
    }
    return {};
}

std::string ChangedOutsideMessage(const QString& path) {
    if (!QFileInfo(path).isFile())
        return DisplayPath(path) +
               " was deleted outside the manager since it last wrote it, so no mod is patched or "
               "unpatched on it.\r\nPut it back, or run \"qmm adopt --as-is\" or choose \"Adopt "
               "changed files as they are\" in the menu of the mod overview to take its mods out "
               "of the registry and of their other files";
    return DisplayPath(path) +
           " was changed outside the manager since it last wrote it (a game update or a hand "
           "edit), so no mod is patched or unpatched on it.\r\nTo take the change over, run "
           "\"qmm adopt\" or choose \"Adopt changed files\" in the menu of the mod overview";
}

Result<HistoryChange> PlanPatchHistory(const GameFolder& folder, const ChangeHistory& history,
                                       std::string_view modName, std::string definition,
                                       ApplyOutcome& engine) {
    HistoryChange change;
    change.modified = NowTicks();
    HistoryIndex index = history.Index();
    const RecordNumber number = index.next++;
    ChangeRecord record{std::string(modName), HistoryTime(), std::move(definition), {}};

    std::map<QString, const PlannedWrite*> writes;
    for (const auto& write : engine.writes) writes[write.path] = &write;
    std::vector<std::pair<std::string, QString>> touched;
    std::map<QString, std::string> keys;  // by path, each worked out once
    for (auto& edit : engine.edits) {
        auto known = keys.find(edit.path);
        if (known == keys.end())
            known = keys.emplace(edit.path, TrackedKey(folder, index, edit.path)).first;
        auto key = known->second;
        if (!Trackable(folder, key)) continue;
        if (std::none_of(touched.begin(), touched.end(),
                         [&](const auto& seen) { return seen.first == key; }))
            touched.emplace_back(key, edit.path);
        record.edits.push_back({edit.number, std::move(key), edit.offset, std::move(edit.removed),
                                std::move(edit.inserted)});
    }

    LogEntry entry{record.time, "Patch", std::string(modName), {}};
    for (const auto& [key, path] : touched) {
        const auto found = writes.find(path);
        const PlannedWrite* write = found == writes.end() ? nullptr : found->second;
        if (write) entry.files.push_back(key);
        if (auto* target = index.Target(key)) {
            if (write ? ChangedOutside(*target, path, write->oldText)
                      : ChangedOutside(*target, path))
                return Fail(ErrorKind::Invalid, ChangedOutsideMessage(path));
            target->mods.push_back(number);
            if (write) {
                target->written = ContentHash(write->newText);
                target->writtenSize = write->newText.size();
                target->writtenTime = change.modified;
            }
        } else if (write) {
            auto [original, written] = ContentHashes(write->oldText, write->newText);
            TrackedTarget target{key,
                                 std::move(original),
                                 write->oldText.size(),
                                 std::move(written),
                                 write->newText.size(),
                                 change.modified,
                                 {number},
                                 {},
                                 {}};
            change.originals.push_back({target.original, path, {}, write->stamp});
            index.targets.push_back(std::move(target));
        }
    }
    index.mods.push_back({number, std::string(modName)});
    change.files = history.Files(index, {entry}, {{number, std::move(record)}});
    return change;
}

namespace {

// Why UnPatch stops short of the plan the history gives: it refuses, or the history cannot
// vouch for what it holds, so the mod is taken out by searching for its texts instead.
struct UnPatchStop {
    enum class Kind { Refuse, SearchInstead };
    Kind kind;
    std::string why;
};
template <class T = void>
using UnPatchStep = std::expected<T, UnPatchStop>;

std::unexpected<UnPatchStop> Refuse(std::string why) {
    return std::unexpected(UnPatchStop{UnPatchStop::Kind::Refuse, std::move(why)});
}

std::unexpected<UnPatchStop> SearchInstead(std::string why) {
    return std::unexpected(UnPatchStop{UnPatchStop::Kind::SearchInstead, std::move(why)});
}

UnPatchPlan RefusedPlan(std::string why) {
    UnPatchPlan plan;
    plan.engine.mode = PatchMode::UnPatch;
    plan.engine.refused = true;
    plan.engine.refusal = std::move(why);
    return plan;
}

// What the replay that met another recorded mod ran on: the file's original with the mod left
// out, or the original the mod's texts were just taken out of.
enum class ReplayedOn { OriginalLeavingItOut, OriginalItLeft };

// The refusal when another recorded mod no longer applies without the one to go: that one
// goes first.
std::string UnPatchFirstMessage(const ChangeHistory& history, const Replayed& replayed,
                                ReplayedOn on, const QString& path, std::string_view modName) {
    const std::string mod(modName);
    std::string why = "UnPatch " + ModName(history, *replayed.failed) + " first: its function " +
                      std::to_string(replayed.function);
    if (on == ReplayedOn::OriginalItLeft)
        return why + " no longer applies to " + DisplayPath(path) + " without " + mod;
    return why + " edits " + DisplayPath(path) +
           (replayed.onLeftOutText ? " in text that " + mod + " brought"
                                   : " and no longer applies without " + mod);
}

// What UnPatch works out as it goes: the index as the change leaves it, the files it writes
// and the keys its log line names.
struct UnPatchWork {
    HistoryIndex index;
    std::vector<PlannedWrite> writes;
    std::vector<std::string> changed;
    std::int64_t modified = 0;
};

// Where the mod's edits stand: in files the history builds again without them (exact), in the
// original of a tracked file (a mod without a record), or in a file the history does not
// follow (neither).
struct FoundEdits {
    std::set<std::string> exact;
    EngineTargets targets;  // the originals to take a record-less mod's texts out of
    std::map<std::string, std::optional<FileStamp>> inOriginal;  // their keys, stamps as read
};

UnPatchStep<FoundEdits> FindEdits(const GameFolder& folder, const ChangeHistory& history,
                                  const HistoryIndex& index, const HistoryMod* mod,
                                  std::string_view definition) {
    FoundEdits found;
    if (mod)
        for (const auto& target : index.targets)
            if (std::find(target.mods.begin(), target.mods.end(), mod->record) != target.mods.end())
                found.exact.insert(target.key);
    const ModRecords records(definition);
    const auto amount = ParseAmount(records.Find(kAmountRecord));
    std::map<QString, std::string> keys;  // by path, each worked out once
    for (const FunctionNumber n : records.NumbersPresent()) {
        if (!amount || n > *amount) break;
        const auto path = folder.Resolve(records.Function(n).file);
        if (!path || !FileExists(*path)) continue;
        auto known = keys.find(*path);
        if (known == keys.end())
            known = keys.emplace(*path, TrackedKey(folder, index, *path)).first;
        const auto& key = known->second;
        if (found.exact.contains(key)) {
            found.targets.skip.insert(*path);
        } else if (const auto* target = index.Target(key);
                   target && !found.targets.texts.contains(*path)) {
            if (ChangedOutside(*target, *path)) return Refuse(ChangedOutsideMessage(*path));
            auto original = history.OriginalPieces(*target);
            if (!original) return SearchInstead(original.error().message);
            found.targets.texts.emplace(*path, std::move(original->text));
            found.inOriginal.emplace(key, original->stamp);
        }
    }
    return found;
}

// Each file that holds the mod's recorded edits gets its original with the other recorded mods
// patched again.
UnPatchStep<> ReplayWithout(const GameFolder& folder, const ChangeHistory& history,
                            const HistoryMod& mod, std::string_view modName,
                            const std::set<std::string>& exact, UnPatchWork& work,
                            const ChangeOptions& options) {
    for (const auto& key : exact) {
        auto* target = work.index.Target(key);
        const auto path = folder.Resolve(key);
        if (!path) return SearchInstead(path.error().message);
        auto current = ReadAsWritten(*target, *path);
        if (!current) return Refuse(ChangedOutsideMessage(*path));
        auto original = history.OriginalPieces(*target);
        if (!original) return SearchInstead(original.error().message);
        const QString originalPath = history.OriginalPath(target->original);
        const PieceText originalText = original->text;
        auto replayed = Replay(history, key, std::move(original->text), target->mods, mod.record);
        if (!replayed) return SearchInstead(replayed.error().message);
        if (replayed->failed)
            return Refuse(UnPatchFirstMessage(history, *replayed, ReplayedOn::OriginalLeavingItOut,
                                              *path, modName));
        Erase(target->mods, mod.record);
        // The file holds what was written (it is unchanged outside): the hashes say whether
        // the replay is the same, without reading the file.
        const std::string now = RecordWritten(*target, replayed->text, work.modified);
        work.changed.push_back(key);
        if (target->written == now && replayed->text.size() == current->text.size()) continue;
        auto& with = replayed->withLeftOut;
        if (options.dryRun && with && with->size() == current->text.size() &&
            ContentHash(*with) == now)
            current->text = std::move(*with);
        auto source = SourceOf(replayed->text, originalPath, original->stamp, originalText);
        // The file gets its very original back when no other file is built on it: the history
        // lets it go, so no two files share its bytes.
        if (source && target->mods.empty() && replayed->text == originalText &&
            std::count_if(work.index.targets.begin(), work.index.targets.end(),
                          [&](const TrackedTarget& t) { return t.original == target->original; }) ==
                1)
            source->linkable = true;
        work.writes.push_back({*path, key, std::move(current->text), std::move(replayed->text),
                               current->stamp, std::move(source)});
    }
    return {};
}

// The mod's texts are searched for and taken out: in the originals of tracked files, with the
// recorded mods patched again on top, and in the files the history does not follow.
UnPatchStep<UnPatchPlan> TakeOutByText(const GameFolder& folder, const ChangeHistory& history,
                                       const HistoryMod* mod, std::string_view modName,
                                       std::string_view definition, std::string_view shownPath,
                                       FoundEdits& found, UnPatchWork& work) {
    UnPatchPlan plan;
    plan.history.modified = work.modified;
    plan.engine = ApplyModText(folder, definition, PatchMode::UnPatch, shownPath, &found.targets);
    if (plan.engine.refused) return plan;
    std::vector<PlannedWrite> onDisk;
    for (auto& write : plan.engine.writes) {
        const auto key = TrackedKey(folder, work.index, write.path);
        const auto inOriginal = found.inOriginal.find(key);
        if (inOriginal == found.inOriginal.end()) {
            work.changed.push_back(key);
            onDisk.push_back(std::move(write));
            continue;
        }
        // The record-less mod's edits came out of the original: the recorded mods go on top.
        auto* target = work.index.Target(key);
        auto current = ReadAsWritten(*target, write.path);
        if (!current) return Refuse(ChangedOutsideMessage(write.path));
        const QString originalPath = history.OriginalPath(target->original);
        const auto& originalStamp = inOriginal->second;
        auto replayed = Replay(history, key, write.newText, target->mods);
        if (!replayed) return Refuse(replayed.error().message);
        if (replayed->failed)
            return Refuse(UnPatchFirstMessage(history, *replayed, ReplayedOn::OriginalItLeft,
                                              write.path, modName));
        target->original = ContentHash(write.newText);
        target->originalSize = write.newText.size();
        plan.history.originals.push_back({target->original, {}, write.newText.Flat()});
        // The new original and its hash came from the old one's pages: they are its bytes
        // only if it is still as it was read.
        if (const auto source = SourceOf(write.newText, originalPath, originalStamp);
            source && StampOf(source->path) != source->stamp)
            return Refuse("The original of " + key + ", " + DisplayPath(originalPath) +
                          ", was changed while it was read");
        const std::string now = RecordWritten(*target, replayed->text, work.modified);
        work.changed.push_back(key);
        if (target->written != now || replayed->text.size() != current->text.size()) {
            auto source = SourceOf(replayed->text, originalPath, originalStamp);
            work.writes.push_back({write.path, write.file, std::move(current->text),
                                   std::move(replayed->text), current->stamp, std::move(source)});
        }
    }
    for (auto& write : onDisk) work.writes.push_back(std::move(write));
    plan.engine.writes = std::move(work.writes);
    if (mod)
        std::erase_if(work.index.mods,
                      [&](const HistoryMod& m) { return m.record == mod->record; });
    DropEmptyTargets(work.index);
    plan.history.files = history.Files(
        work.index, {{HistoryTime(), "UnPatch", std::string(modName), work.changed}}, {});
    return plan;
}

// What the history cannot vouch for is undone as before it existed, and it stops following
// the files so undone.
UnPatchPlan SearchAsBefore(const GameFolder& folder, const ChangeHistory& history,
                           const HistoryMod* mod, std::string_view modName,
                           std::string_view definition, std::string_view shownPath,
                           UnPatchWork work, std::string_view why) {
    UnPatchPlan plan;
    plan.history.modified = work.modified;
    plan.engine = ApplyModText(folder, definition, PatchMode::UnPatch, shownPath);
    if (plan.engine.refused) return plan;
    auto& index = work.index;
    if (mod) {
        for (auto& target : index.targets) Erase(target.mods, mod->record);
        std::erase_if(index.mods, [&](const HistoryMod& m) { return m.record == mod->record; });
    }
    LogEntry entry{HistoryTime(), "UnPatch", std::string(modName), {}};
    for (const auto& write : plan.engine.writes) {
        const auto key = TrackedKey(folder, index, write.path);
        entry.files.push_back(key);
        std::erase_if(index.targets, [&](const TrackedTarget& t) { return t.key == key; });
    }
    DropEmptyTargets(index);
    plan.history.files = history.Files(index, {entry}, {});
    plan.history.warning = std::string(why) +
                           ".\r\nUnPatch searched for the mod's texts instead, as before the "
                           "history existed; the history no longer follows the files it "
                           "changed.";
    return plan;
}

}  // namespace

UnPatchPlan PlanUnPatchHistory(const GameFolder& folder, const ChangeHistory& history,
                               std::string_view modName, std::string_view currentDefinition,
                               std::string_view shownPath, const ChangeOptions& options) {
    UnPatchWork work{history.Index(), {}, {}, NowTicks()};
    const HistoryMod* mod = history.FindMod(modName);
    // A recorded mod is taken out as it was patched, whatever its file says now.
    std::string definition(currentDefinition);
    auto planned = [&]() -> UnPatchStep<UnPatchPlan> {
        if (mod) {
            auto record = history.Record(mod->record);
            if (!record) return SearchInstead(record.error().message);
            definition = (*record)->definition;
        }
        auto found = FindEdits(folder, history, work.index, mod, definition);
        if (!found) return std::unexpected(found.error());
        if (mod)
            if (auto replayed =
                    ReplayWithout(folder, history, *mod, modName, found->exact, work, options);
                !replayed)
                return std::unexpected(replayed.error());
        return TakeOutByText(folder, history, mod, modName, definition, shownPath, *found, work);
    }();
    if (planned) return std::move(*planned);
    if (planned.error().kind == UnPatchStop::Kind::Refuse)
        return RefusedPlan(std::move(planned.error().why));
    return SearchAsBefore(folder, history, mod, modName, definition, shownPath, std::move(work),
                          planned.error().why);
}

Status PrepareHistory(const ChangeHistory& history, const HistoryChange& change,
                      const std::vector<FileReplacement>& files, PreparedHistory& prepared) {
    for (const auto& file : files)
        if (file.path.startsWith(history.Folder() + QLatin1Char('/')))
            if (auto made = MakeFolder(QFileInfo(file.path).absolutePath(), prepared); !made)
                return made;
    // The first change keeps its originals before its journal: with an index there first
    // (still empty), what a kill or a lost lock leaves of them is tidied by the next change;
    // without one, they would read as a history whose index went missing.
    if (!change.originals.empty() && !QFileInfo::exists(history.IndexPath())) {
        if (auto made = MakeFolder(history.Folder(), prepared); !made) return made;
        prepared.made.push_back(history.IndexPath());
        if (auto written = WriteTextFile(history.IndexPath(), IndexText(HistoryIndex{})); !written)
            return NothingChanged(written.error());
    }
    for (const auto& original : change.originals)
        if (auto kept = KeepOriginal(history, original.hash, original.source, original.text,
                                     prepared, original.stamp);
            !kept)
            return kept;
    return {};
}

Status CommitWithHistory(const GameFolder& folder, const LockGuard* lock,
                         const ChangeHistory* history, std::vector<PlannedWrite> writes,
                         const std::vector<RegistryChange>& registry, HistoryChange change,
                         const ChangeOptions& options) {
    // A lock lost since the plan was made is the first thing to say: a second writer may have
    // changed what the plan was made on.
    if (!options.dryRun && !lock)
        return NothingChanged(
            {ErrorKind::WriteFailed, "A change was to be written without the folder's lock."});
    if (!options.dryRun)
        if (auto held = lock->StillHeld(); !held) return NothingChanged(held.error());
    // Read back before the files move on: the sweep after the change needs no second load.
    const auto written = history ? WrittenHistory(*history, change.files) : HistoryWrites{};
    auto plan =
        PlanCommit(folder, std::move(writes), registry, {std::move(change.files), change.modified});
    if (!plan) return std::unexpected(plan.error());
    if (options.dryRun) return {};
    PreparedHistory prepared;
    Status committed;
    if (history) committed = PrepareHistory(*history, change, *plan, prepared);
    // A target the history linked to, as it was right before, is as it was with the link's
    // change time, and only then.
    for (auto& file : *plan) {
        const QString canonical = QFileInfo(file.path).canonicalFilePath();
        for (const auto& linked : prepared.linked) {
            if (linked.path != canonical) continue;
            if (auto* stamp = VouchedStamp(file.vouched); stamp && *stamp == linked.before)
                *stamp = linked.after;
        }
    }
    if (committed) committed = ReplaceFiles(folder, *lock, *plan);
    // A change that failed once committed is finished by the next start: it keeps them. Once
    // the lock is lost, another writer may hold the same originals, or be the one to tidy.
    const bool held = lock->StillHeld().has_value();
    if (!committed && held && !QFileInfo::exists(JournalPath(folder))) UndoPrepared(prepared);
    if (committed && history && held) {
        if (written.unreadable)
            CollectHistoryGarbage(folder);
        else
            CollectHistoryGarbage(folder, *history, written);
    }
    return committed;
}

std::string ExplainNotFound(const GameFolder& folder, const ChangeHistory& history,
                            std::string_view definition, const ApplyOutcome& engine) {
    std::string text;
    const ModRecords records(definition);
    for (const auto& report : engine.problems) {
        if (report.problem != FunctionProblem::NotFound) continue;
        const auto function = records.Function(report.first);
        const auto path = folder.Resolve(function.file);
        if (!path) continue;
        const auto key = TrackedKey(folder, history.Index(), *path);
        const auto* target = history.Index().Target(key);
        if (!target) continue;
        // Searched for as the engine searches: in the file's text, in its form.
        const auto holdsFind = [&](const PieceText& bytes) {
            const auto formed = ReadTargetForm(bytes);
            auto inForm = function;
            return formed && PutInForm(formed->form, inForm, key) &&
                   FindNoCase(formed->text, inForm.find) != std::string::npos;
        };
        auto original = history.OriginalPieces(*target);
        if (!original || !holdsFind(original->text)) continue;
        // Patch the recorded mods again one by one: the first after which the text is gone.
        PieceText replayed = std::move(original->text);
        for (const auto record : target->mods) {
            auto step = Replay(history, key, replayed, {record});
            if (!step || step->failed) break;
            replayed = std::move(step->text);
            if (!holdsFind(replayed)) {
                const auto name = ModName(history, record);
                text += "\r\nFunction " + std::to_string(report.first) + ": " + name +
                        " changed that text in " + DisplayPath(*path) + "; UnPatch " + name +
                        " first";
                break;
            }
        }
    }
    return text;
}

}  // namespace qmm

#include "history/ListPlan.h"

#include <QFileInfo>
#include <algorithm>
#include <map>
#include <set>

#include "patching/TargetForm.h"
#include "platform/FileError.h"
#include "platform/TextFile.h"
#include "records/SaveSystem.h"
#include "text/AsciiCase.h"
#include "text/ContentHash.h"
#include "text/NoCaseSearch.h"

namespace qmm {

namespace {

// A mod of a replay: a kept record by its number, a mod patched anew by a number above every
// record's.
using ModId = std::uint64_t;
constexpr ModId kFirstNewId = ModId(1) << 62;

// Where a byte of a replayed text came from: the base text (mod 0), or what one function of a
// mod brought.
struct Origin {
    ModId mod = 0;
    FunctionNumber function = 0;
    std::size_t offset = 0;
    bool operator==(const Origin&) const = default;
};

// The origins of a text's bytes, as runs.
class Origins {
public:
    explicit Origins(std::size_t size) {
        if (size > 0) m_runs.push_back({0, size, {}});
    }

    Origin At(std::size_t at) const {
        auto run = std::upper_bound(m_runs.begin(), m_runs.end(), at,
                                    [](std::size_t pos, const Run& r) { return pos < r.start; });
        if (run == m_runs.begin()) return {};
        --run;
        Origin origin = run->origin;
        origin.offset += at - run->start;
        return origin;
    }

    // removed bytes at at became inserted ones, of which the first keptHead and the last
    // keptTail stand in for the matched text they replaced.
    void Splice(std::size_t at, std::size_t removed, std::size_t inserted, std::size_t keptHead,
                std::size_t keptTail, Origin brought) {
        std::vector<Run> next;
        next.reserve(m_runs.size() + 4);
        const std::size_t end = at + removed;
        const auto copy = [&](std::size_t from, std::size_t to, std::size_t moveTo) {
            for (const auto& run : m_runs) {
                const std::size_t a = std::max(from, run.start);
                const std::size_t b = std::min(to, run.start + run.length);
                if (a >= b) continue;
                Origin origin = run.origin;
                origin.offset += a - run.start;
                next.push_back({moveTo + (a - from), b - a, origin});
            }
        };
        copy(0, at, 0);
        copy(at, at + keptHead, at);
        if (inserted > keptHead + keptTail) {
            brought.offset = 0;
            next.push_back({at + keptHead, inserted - keptHead - keptTail, brought});
        }
        copy(end - keptTail, end, at + inserted - keptTail);
        const std::size_t total = m_runs.empty() ? 0 : m_runs.back().start + m_runs.back().length;
        copy(end, total, at + inserted);
        m_runs = std::move(next);
    }

    // The first mod other than the base whose brought bytes lie in [from, to) and that counts.
    template <class Counts>
    ModId BroughtIn(std::size_t from, std::size_t to, Counts counts) const {
        for (const auto& run : m_runs)
            if (run.start < to && from < run.start + run.length && run.origin.mod != 0 &&
                counts(run.origin.mod))
                return run.origin.mod;
        return 0;
    }

    // Where base byte at stands in the text, or the first base byte after it.
    std::size_t TextOfBase(std::size_t at) const {
        for (const auto& run : m_runs)
            if (run.origin.mod == 0 && run.origin.offset + run.length > at)
                return run.start + (run.origin.offset <= at ? at - run.origin.offset : 0);
        return Size();
    }

    // Where the text right after the last base byte before at stands (0 when there is none).
    std::size_t AfterBase(std::size_t at) const {
        std::size_t after = 0;
        for (const auto& run : m_runs) {
            if (run.origin.mod != 0) continue;
            if (run.origin.offset >= at) break;
            after = run.start + std::min(run.length, at - run.origin.offset);
        }
        return after;
    }

    // The base position of a text position: its own, or where the text it lies in was put.
    std::size_t BaseOf(std::size_t at) const {
        std::size_t base = 0;
        for (const auto& run : m_runs) {
            if (run.start > at) break;
            if (run.origin.mod != 0) continue;
            base = run.origin.offset + std::min(run.length, at - run.start);
        }
        return base;
    }

    // Where base bytes [at, at + length) stand together in the text, if they do.
    std::optional<std::size_t> Intact(std::size_t at, std::size_t length) const {
        for (const auto& run : m_runs)
            if (run.origin.mod == 0 && run.origin.offset <= at &&
                at + length <= run.origin.offset + run.length)
                return run.start + (at - run.origin.offset);
        return std::nullopt;
    }

    // The stretches of text a match of length could start in and not lie within one run of
    // the base that is as the base has it around it: brought text, and the seams.
    template <class OnWindow>
    void Seams(std::size_t length, OnWindow&& onWindow) const {
        const Run* before = nullptr;
        for (const auto& run : m_runs) {
            if (run.origin.mod != 0)
                onWindow(run.start, run.start + run.length);
            else if (before && before->origin.mod == 0 &&
                     before->origin.offset + before->length != run.origin.offset)
                onWindow(run.start, run.start);
            before = &run;
        }
        (void)length;
    }

    std::size_t Size() const {
        return m_runs.empty() ? 0 : m_runs.back().start + m_runs.back().length;
    }

    // Where the text that a function brought starts, if any of it stands.
    std::optional<std::size_t> Find(ModId mod, FunctionNumber function) const {
        for (const auto& run : m_runs)
            if (run.origin.mod == mod && run.origin.function == function) return run.start;
        return std::nullopt;
    }

private:
    struct Run {
        std::size_t start;
        std::size_t length;
        Origin origin;
    };
    std::vector<Run> m_runs;
};

// The bytes of a match that a Replace leaves as they were: what its text shares with the
// matched text at its start and its end, letter case ignored.
std::pair<std::size_t, std::size_t> KeptEnds(std::string_view removed, std::string_view inserted) {
    std::size_t head = 0;
    const std::size_t most = std::min(removed.size(), inserted.size());
    while (head < most && FoldAscii(removed[head]) == FoldAscii(inserted[head])) ++head;
    std::size_t tail = 0;
    while (tail < most - head &&
           FoldAscii(removed[removed.size() - 1 - tail]) ==
               FoldAscii(inserted[inserted.size() - 1 - tail]))
        ++tail;
    return {head, tail};
}

std::size_t LineOf(const PieceText& text, std::size_t at) {
    std::size_t line = 1;
    std::size_t seen = 0;
    for (const auto span : text.Spans()) {
        const auto part = span.substr(0, std::min(span.size(), at - seen));
        line += std::size_t(std::count(part.begin(), part.end(), '\n'));
        seen += part.size();
        if (seen >= at) break;
    }
    return line;
}

// One file of the change as the replay builds it.
struct FileWork {
    std::string key;
    QString path;
    const TrackedTarget* target = nullptr;  // nothing for a file the history does not follow
    bool trackable = true;
    std::optional<SharedText> current;  // the file as it is
    bool fromCurrent = true;            // built on the file as it is, else on its original
    std::optional<FileStamp> originalStamp;
    PieceText original;
    TargetForm form;
    PieceText text;  // in the form
    Origins origins{0};
    std::vector<ModId> sequence;  // the list's mods on it, in order
    std::string firstFile;        // File<n> of the first function that changed it
    // The kept mods' edits as the file's mods were before: where each function matched.
    struct Match {
        Origin at;
        ModId bringer = 0;    // a gone mod that brought some of the matched text
        std::size_t from = 0;  // no match in the base before it but near what changed
        std::size_t step = 0;  // its place among the edits as they were
    };
    PieceText base;  // the original in the form
    // The stretch of the base an edit touched: where its match began and ended there.
    struct Touch {
        ModId mod = 0;
        FunctionNumber function = 0;
        std::size_t from = 0, to = 0;
        bool crowded = false;  // it touches another edit's stretch: their order may count
    };
    // The edits as they were, and those of the new list so far: only where they differ can a
    // kept mod's match be found anew.
    std::vector<Touch> oldEdits, newEdits;
    std::map<std::pair<ModId, FunctionNumber>, std::size_t> oldStep, newStep;
    std::vector<std::uint64_t> at;  // where each edit of the new list matched
    std::size_t lastFrom = 0, lastTo = 0;  // the base stretch the last edit touched
    std::optional<TextEdit> last;
    std::map<std::pair<ModId, FunctionNumber>, Match> before;
    std::optional<PieceText> beforeText;  // the text they gave
    std::optional<Origins> beforeOrigins;
};

struct Instance {
    const ListMod* mod;
    ModId id;
    std::optional<RecordNumber> newRecord;
    std::vector<std::string> keys;  // of a mod given a definition: the files it names
};

std::string Names(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

std::unexpected<Error> Refused(std::string why) {
    return Fail(ErrorKind::Invalid, why + "." + std::string(kCrLf) + std::string(kNothingChanged));
}

// The first match of a kept mod's text, knowing where it matched before: in the base no earlier
// than there, or near an edit that the list as it was and the new one do not share.
std::size_t FirstMatch(const FileWork& file, std::string_view needle, const FileWork::Match& was) {
    constexpr auto kNone = std::string::npos;
    if (needle.empty()) return kNone;
    const std::size_t length = needle.size();
    std::size_t best = kNone;
    for (auto at = was.from;;) {
        at = FindNoCase(file.base, needle, at);
        if (at == kNone) break;
        if (const auto stands = file.origins.Intact(at, length)) {
            best = *stands;
            break;
        }
        ++at;
    }
    const std::size_t size = file.text.size();
    const auto search = [&](std::size_t start, std::size_t end) {
        const std::size_t lo = start >= length - 1 ? start - (length - 1) : 0;
        const std::size_t hi =
            std::min({size, end + length - 1, best == kNone ? size : best + length - 1});
        if (lo >= hi || hi - lo < length) return;
        const auto found = FindNoCase(file.text.Substr(lo, hi - lo), needle);
        if (found != kNone && lo + found < best) best = lo + found;
    };
    const auto around = [&](const FileWork::Touch& touch) {
        search(file.origins.AfterBase(touch.from), file.origins.TextOfBase(touch.to));
    };
    // A match that lay in text some mod brought: near every seam and all brought text.
    if (was.at.mod != 0) {
        file.origins.Seams(length, search);
        for (const auto& touch : file.oldEdits) around(touch);
        return best;
    }
    const auto same = [](const FileWork::Touch& a, const FileWork::Touch& b) {
        return a.from == b.from && a.to == b.to && !a.crowded;
    };
    for (std::size_t step = 0; step < was.step && step < file.oldEdits.size(); ++step) {
        const auto& touch = file.oldEdits[step];
        const auto made = file.newStep.find({touch.mod, touch.function});
        if (made == file.newStep.end() || !same(touch, file.newEdits[made->second]))
            around(touch);
    }
    for (const auto& touch : file.newEdits) {
        const auto old = file.oldStep.find({touch.mod, touch.function});
        if (old == file.oldStep.end() || old->second >= was.step ||
            !same(file.oldEdits[old->second], touch))
            around(touch);
    }
    return best;
}

// Makes one function's edit on a file's text; the function is in the file's form.
template <class Counts = bool (*)(ModId)>
std::optional<TextEdit> Edit(FileWork& file, const ModFunction& function, ModId mod,
                             std::optional<Origin>& matched, ModId* bringer = nullptr,
                             Counts counts = nullptr,
                             std::optional<std::size_t> known = std::nullopt,
                             const FileWork::Match* from = nullptr) {
    const auto lineBreak = file.form.LineBreak();
    auto made = known  ? PatchEditAt(file.text, function, lineBreak, *known)
                : from ? [&]() -> std::expected<TextEdit, FunctionProblem> {
                      const auto at = FirstMatch(file, function.find, *from);
                      if (at == std::string::npos)
                          return std::unexpected(FunctionProblem::NotFound);
                      return PatchEditAt(file.text, function, lineBreak, at);
                  }()
                       : PatchEdit(file.text, function, lineBreak);
    // Offsets kept from before that no longer fit: the text is searched after all.
    if (!made && known) made = PatchEdit(file.text, function, lineBreak);
    if (!made) return std::nullopt;
    file.lastFrom = file.origins.BaseOf(made->offset);
    file.lastTo = file.origins.BaseOf(made->offset + made->removed);
    file.newStep[{mod, function.number}] = file.newEdits.size();
    file.newEdits.push_back({mod, function.number, file.lastFrom, file.lastTo});
    file.at.push_back(made->offset);
    if (bringer) *bringer = file.origins.BroughtIn(made->offset, made->offset + made->removed, counts);
    auto head = made->keptHead, tail = made->keptTail;
    if (head == 0 && tail == 0)
        std::tie(head, tail) =
            KeptEnds(file.text.Substr(made->offset, made->removed), made->inserted);
    matched = file.origins.At(made->offset);
    file.origins.Splice(made->offset, made->removed, made->inserted.size(), head, tail,
                        {mod, function.number, 0});
    file.text.Splice(made->offset, made->removed, made->inserted);
    file.last = *made;
    return std::move(*made);
}

}  // namespace

Result<ListPlan> PlanList(const GameFolder& folder, const ChangeHistory& history,
                          const std::vector<ListMod>& wanted, const ListPlanOptions& options,
                          HistoryStep step) {
    HistoryIndex index = history.Index();
    const std::int64_t modified = NowTicks();
    const std::string time = HistoryTime();
    ListPlan plan;
    plan.history.modified = modified;

    // The mods of the list, and the records that go: not kept, or given a new definition.
    std::vector<Instance> instances;
    std::set<RecordNumber> kept;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const auto& mod = wanted[i];
        Instance instance{&mod, kFirstNewId + i, std::nullopt, {}};
        if (mod.record && !mod.definition) {
            instance.id = *mod.record;
            kept.insert(*mod.record);
        } else {
            instance.newRecord = index.next++;
        }
        instances.push_back(std::move(instance));
    }
    std::vector<std::string> goneNames;
    for (const auto& mod : index.mods)
        if (!kept.contains(mod.record)) goneNames.push_back(mod.name);

    // The files each mod patched anew names, by key; written in the order first met.
    std::map<std::string, FileWork> files;
    std::vector<std::string> met;
    std::map<QString, std::string> keyOfPath;
    for (auto& instance : instances) {
        if (!instance.mod->definition) continue;
        const ModRecords records(*instance.mod->definition);
        const auto amount = ParseAmount(records.Find(kAmountRecord));
        for (const FunctionNumber n : records.NumbersPresent()) {
            if (!amount || n > *amount) break;
            const auto path = folder.Resolve(records.Function(n).file);
            if (!path || !FileExists(*path)) continue;
            auto known = keyOfPath.find(*path);
            if (known == keyOfPath.end())
                known = keyOfPath.emplace(*path, TrackedKey(folder, index, *path)).first;
            const auto& key = known->second;
            if (std::ranges::find(instance.keys, key) == instance.keys.end())
                instance.keys.push_back(key);
            auto& file = files[key];
            if (file.key.empty()) {
                file.key = key;
                file.path = *path;
                file.trackable = Trackable(folder, key);
                met.push_back(key);
            }
        }
    }
    // Each tracked file whose mods change: some go, come, or stand in another order.
    for (const auto& target : history.Index().targets) {
        std::vector<ModId> sequence;
        for (const auto& instance : instances) {
            const bool on = instance.mod->record && !instance.mod->definition
                                ? std::ranges::find(target.mods, *instance.mod->record) !=
                                      target.mods.end()
                                : std::ranges::find(instance.keys, target.key) !=
                                      instance.keys.end();
            if (on) sequence.push_back(instance.id);
        }
        const std::vector<ModId> before(target.mods.begin(), target.mods.end());
        if (sequence == before) continue;
        auto& file = files[target.key];
        if (file.key.empty()) {
            met.push_back(target.key);
            file.key = target.key;
            const auto path = folder.Resolve(target.key);
            if (!path) return Refused(path.error().message);
            file.path = *path;
        }
        file.target = &target;
        file.sequence = sequence;
        // Only mods that come after all of its own: the new ones on the file as it is.
        file.fromCurrent = sequence.size() >= before.size() &&
                           std::equal(before.begin(), before.end(), sequence.begin());
    }
    for (auto& instance : instances)
        for (const auto& key : instance.keys) {
            auto& file = files[key];
            if (!file.target) file.sequence.push_back(instance.id);
        }

    // The gone mods' edits in files the history does not follow are taken out by their texts,
    // as before it followed any.
    std::map<QString, PlannedWrite> byText;
    std::string skipped;
    for (const auto& mod : index.mods) {
        if (kept.contains(mod.record)) continue;
        auto record = history.Record(mod.record);
        if (!record) return Refused(record.error().message);
        const auto& definition = (*record)->definition;
        EngineTargets given;
        const ModRecords functions(definition);
        for (const FunctionNumber n : functions.NumbersPresent())
            if (const auto path = folder.Resolve(functions.Function(n).file))
                if (index.Target(TrackedKey(folder, index, *path))) given.skip.insert(*path);
        for (const auto& [path, write] : byText) given.texts.emplace(path, write.newText);
        auto engine = ApplyModText(folder, definition, PatchMode::UnPatch,
                                   DisplayPath(history.RecordPath(mod.record)), &given);
        if (engine.refused) return Fail(ErrorKind::Invalid, DescribeOutcome(engine));
        const auto prefix = index.mods.size() > kept.size() + 1 ? "Mod " + mod.name + ": "
                                                                : std::string();
        if (!engine.problems.empty()) {
            plan.partlyReverted = true;
            plan.warning += (plan.warning.empty() ? "" : "\r\n") + prefix + DescribeOutcome(engine);
        }
        if (const auto told = DescribeSkipped(engine); !told.empty())
            skipped += (skipped.empty() ? "" : "\r\n") + prefix + told;
        for (auto& write : engine.writes) {
            auto [known, fresh] = byText.try_emplace(write.path, std::move(write));
            if (!fresh) known->second.newText = std::move(write.newText);
        }
    }

    // Each file read, as the manager last wrote it, and its base in its form.
    for (auto& [key, file] : files) {
        if (const auto taken = byText.find(file.path); taken != byText.end() && !file.target) {
            file.current = SharedText{taken->second.oldText, taken->second.stamp};
            auto formed = ReadTargetForm(taken->second.newText);
            byText.erase(taken);
            if (!formed) return Refused(FileErrorText("read", file.path, formed.error().message));
            file.form = formed->form;
            file.text = std::move(formed->text);
            file.origins = Origins(file.text.size());
            continue;
        }
        if (file.target) {
            file.current = ReadAsWritten(*file.target, file.path, file.fromCurrent);
            if (!file.current) return Refused(ChangedOutsideMessage(file.path));
        } else {
            auto read = ReadSharedTextFile(file.path);
            // The engine names what cannot be read when it meets it.
            if (!read) continue;
            file.current = std::move(*read);
        }
        PieceText base = file.current->text;
        if (!file.fromCurrent) {
            auto original = history.OriginalPieces(*file.target);
            if (!original) return Refused(original.error().message);
            file.originalStamp = original->stamp;
            base = original->text;
            file.original = std::move(original->text);
        }
        auto formed = ReadTargetForm(base);
        if (!formed) return Refused(FileErrorText("read", file.path, formed.error().message));
        file.form = formed->form;
        file.text = std::move(formed->text);
        file.base = file.text;
        file.origins = Origins(file.text.size());
    }

    // Where the kept mods matched before, on the files built from their originals: a mod that
    // now matches elsewhere is named.
    for (auto& [key, file] : files) {
        if (file.fromCurrent || !file.target) continue;
        FileWork old = file;
        bool whole = true;
        const auto gone = [&](ModId mod) { return mod < kFirstNewId && !kept.contains(mod); };
        // Where each edit matched, as the index kept it: no search at all.
        const auto& target = *file.target;
        const bool known = !target.at.empty() && target.atWritten == target.written;
        std::size_t next = 0;
        for (const auto record : target.mods) {
            auto functions = FunctionsOn(history, record, key);
            if (!functions) return Refused(functions.error().message);
            for (auto function : *functions) {
                std::optional<Origin> matched;
                ModId bringer = 0;
                const std::optional<std::size_t> at =
                    known && next < target.at.size() ? std::optional(std::size_t(target.at[next]))
                                                     : std::nullopt;
                ++next;
                if (!PutInForm(old.form, function, key) ||
                    !Edit(old, function, record, matched, &bringer, gone, at)) {
                    whole = false;
                    break;
                }
                if (kept.contains(record))
                    file.before[{record, function.number}] = {*matched, bringer, old.lastFrom,
                                                              file.oldEdits.size()};
                file.oldStep[{record, function.number}] = file.oldEdits.size();
                file.oldEdits.push_back({record, function.number, old.lastFrom, old.lastTo});
            }
            if (!whole) break;
        }
        if (!whole) file.before.clear();
        // Edits whose stretches meet: the order they are made in may change the text.
        std::vector<std::size_t> byPlace(file.oldEdits.size());
        for (std::size_t i = 0; i < byPlace.size(); ++i) byPlace[i] = i;
        std::ranges::sort(byPlace, [&](std::size_t a, std::size_t b) {
            return file.oldEdits[a].from < file.oldEdits[b].from;
        });
        std::size_t reach = 0;
        for (std::size_t i = 0; i < byPlace.size(); ++i) {
            auto& touch = file.oldEdits[byPlace[i]];
            if (i > 0 && touch.from <= reach) {
                touch.crowded = true;
                file.oldEdits[byPlace[i - 1]].crowded = true;
            }
            reach = i == 0 ? touch.to : std::max(reach, touch.to);
        }
        if (whole) {
            file.beforeText = std::move(old.text);
            file.beforeOrigins = std::move(old.origins);
        }
    }

    // The list's mods in order, each on the files it is on.
    const auto newMods = std::ranges::count_if(
        instances, [](const Instance& instance) { return instance.newRecord.has_value(); });
    std::map<RecordNumber, ChangeRecord> records;
    std::vector<std::string> moved;
    for (auto& instance : instances) {
        const auto& mod = *instance.mod;
        if (!instance.newRecord) {
            for (auto& [key, file] : files) {
                if (!file.current || file.fromCurrent) continue;
                if (std::ranges::find(file.sequence, instance.id) == file.sequence.end()) continue;
                auto functions = FunctionsOn(history, *mod.record, key);
                if (!functions) return Refused(functions.error().message);
                for (auto function : *functions) {
                    std::optional<Origin> matched;
                    const auto number = std::to_string(function.number);
                    const auto known = file.before.find({instance.id, function.number});
                    const auto* from = known == file.before.end() ? nullptr : &known->second;
                    if (!PutInForm(file.form, function, key) ||
                        !Edit(file, function, instance.id, matched, nullptr,
                              [](ModId) { return false; }, std::nullopt, from)) {
                        const auto was = file.before.find({instance.id, function.number});
                        const auto* bringer = was == file.before.end()
                                                  ? nullptr
                                                  : history.Index().Mod(was->second.bringer);
                        if (bringer)
                            return Refused("UnPatch " + mod.name + " first: its function " +
                                           number + " edits " + DisplayPath(file.path) +
                                           " in text that " + bringer->name + " brought");
                        if (options.action == "UnPatch")
                            return Refused("UnPatch " + mod.name + " first: its function " +
                                           number + " edits " + DisplayPath(file.path) +
                                           " and no longer applies without " + Names(goneNames));
                        return Refused(mod.name + " no longer applies in the new list: its function " +
                                       number + " finds no text to change in " +
                                       DisplayPath(file.path));
                    }
                    if (file.firstFile.empty()) file.firstFile = function.file;
                    const auto was = file.before.find({instance.id, function.number});
                    if (was == file.before.end() || was->second.at == *matched) continue;
                    // Lines in the file as it is and as it will be.
                    const auto oldAt =
                        file.beforeOrigins->Find(instance.id, function.number);
                    const auto newAt = file.origins.Find(instance.id, function.number);
                    std::string where = mod.name + "'s function " + number + " now edits " +
                                        DisplayPath(file.path);
                    if (newAt) where += " at line " + std::to_string(LineOf(file.text, *newAt));
                    if (oldAt)
                        where += " (before: line " +
                                 std::to_string(LineOf(*file.beforeText, *oldAt)) + ")";
                    moved.push_back(std::move(where));
                }
            }
            continue;
        }
        // A mod patched anew: the engine on the files as the list's earlier mods leave them.
        EngineTargets given;
        for (const auto& [path, key] : keyOfPath) {
            const auto& file = files[key];
            if (file.current && std::ranges::find(instance.keys, key) != instance.keys.end())
                given.texts.emplace(path, ToFileBytes(file.form, file.text));
        }
        auto engine = ApplyModText(folder, *mod.definition, PatchMode::Patch, mod.shownPath, &given);
        // Several mods at once, or a list the user did not name mod by mod (a library's Apply, a
        // profile, an undo): each message says which.
        const bool named = options.action == "Patch" || options.action == "Update";
        const auto prefix =
            newMods > 1 || !named ? "Mod " + mod.name + ": " : std::string();
        if (engine.refused) {
            auto report = DescribeOutcome(engine) +
                          ExplainNotFound(folder, history, *mod.definition, engine);
            if (const auto told = DescribeSkipped(engine); !told.empty()) report += "\r\n" + told;
            return Fail(ErrorKind::Invalid, prefix + report);
        }
        if (const auto told = DescribeSkipped(engine); !told.empty())
            skipped += (skipped.empty() ? "" : "\r\n") + prefix + told;
        ChangeRecord record{mod.name, time, *mod.definition, {}};
        const ModRecords definition(*mod.definition);
        for (auto& edit : engine.edits) {
            const auto known = keyOfPath.find(edit.path);
            if (known == keyOfPath.end()) continue;
            auto& file = files[known->second];
            std::size_t head = 0, tail = 0;
            const auto type = definition.Function(edit.number).type;
            if (type == kAddAfter)
                head = edit.removed.size();
            else if (type == kAddBefore)
                tail = edit.removed.size();
            else
                std::tie(head, tail) = KeptEnds(edit.removed, edit.inserted);
            const auto from = file.origins.BaseOf(edit.offset);
            const auto to = file.origins.BaseOf(edit.offset + edit.removed.size());
            file.newStep[{instance.id, edit.number}] = file.newEdits.size();
            file.newEdits.push_back({instance.id, edit.number, from, to});
            file.origins.Splice(edit.offset, edit.removed.size(), edit.inserted.size(), head, tail,
                                {instance.id, edit.number, 0});
            file.text.Splice(edit.offset, edit.removed.size(), edit.inserted);
            file.at.push_back(edit.offset);
            if (file.firstFile.empty()) file.firstFile = definition.Function(edit.number).file;
            if (file.trackable)
                record.edits.push_back({edit.number, file.key, edit.offset,
                                        std::move(edit.removed), std::move(edit.inserted)});
        }
        records.emplace(*instance.newRecord, std::move(record));
    }

    // What each file comes to, and the index that follows it.
    const auto recordOf = [&](ModId id) -> RecordNumber {
        if (id < kFirstNewId) return id;
        return *instances[id - kFirstNewId].newRecord;
    };
    LogEntry entry{time, options.action, options.subject, {}};
    for (const auto& key : met) {
        auto& file = files[key];
        if (!file.current) continue;
        // No edit on the original: the file is the original itself, its hash known unread.
        const bool isOriginal = !file.fromCurrent && file.newEdits.empty();
        PieceText text = isOriginal ? file.original : ToFileBytes(file.form, std::move(file.text));
        // Each text hashed once, both in one pass where neither hash is known.
        auto [oldHash, newHash] = ContentHashes(file.current->text, text);
        const bool same = text.size() == file.current->text.size() && oldHash == newHash;
        std::vector<RecordNumber> mods;
        for (const auto id : file.sequence) mods.push_back(recordOf(id));
        if (!same) entry.files.push_back(key);
        if (file.target) {
            auto* target = index.Target(key);
            // A file built on what it held keeps where its earlier edits matched, if known.
            const bool knew = !target->at.empty() && target->atWritten == target->written;
            if (file.fromCurrent) {
                if (knew)
                    target->at.insert(target->at.end(), file.at.begin(), file.at.end());
                else
                    target->at.clear();
            } else {
                target->at = file.at;
            }
            target->mods = mods;
            if (!same) {
                target->written = newHash;
                target->writtenSize = text.size();
                target->writtenTime = modified;
            }
            target->atWritten = target->written;
        } else if (file.trackable && (!same || !file.at.empty())) {
            // A mod whose edits leave the file as it was is followed too: taken out by its
            // texts, its Replace would change the file after all.
            TrackedTarget target{key,
                                 oldHash,
                                 file.current->text.size(),
                                 newHash,
                                 text.size(),
                                 modified,
                                 mods,
                                 file.at,
                                 {}};
            target.atWritten = target.written;
            // The file stays as it is, so the original is a copy: a link would be the live file.
            if (same)
                plan.history.originals.push_back({target.original, {}, file.current->text.Flat()});
            else
                plan.history.originals.push_back(
                    {target.original, file.path, {}, file.current->stamp});
            index.targets.push_back(std::move(target));
        }
        if (same) continue;
        std::optional<MappedSource> source;
        if (!file.fromCurrent) {
            const QString originalPath = history.OriginalPath(file.target->original);
            source = SourceOf(text, originalPath, file.originalStamp, file.original);
            // The file gets its very original back when no other file is built on it.
            if (source && mods.empty() && isOriginal &&
                std::ranges::count(index.targets, file.target->original,
                                   &TrackedTarget::original) == 1)
                source->linkable = true;
        }
        // A dry run shows the file as the mods before give it, pieces of the original, so that
        // its diff does not read the file too; that is its content when the hashes agree.
        PieceText before = std::move(file.current->text);
        if (options.dryRun && file.beforeText && file.target) {
            PieceText built = ToFileBytes(file.form, std::move(*file.beforeText));
            if (built.size() == before.size() && ContentHash(built) == file.target->written)
                before = std::move(built);
        }
        plan.writes.push_back({file.path, file.firstFile.empty() ? key : file.firstFile,
                               std::move(before), std::move(text), file.current->stamp,
                               std::move(source)});
    }
    for (auto& [path, write] : byText) {
        entry.files.push_back(TrackedKey(folder, index, path));
        plan.writes.push_back(std::move(write));
    }
    std::erase_if(index.targets, [](const TrackedTarget& target) { return target.mods.empty(); });

    // The load order is the list's; the registry gains the mods new to it and loses the gone.
    std::vector<HistoryMod> order;
    for (const auto& instance : instances)
        order.push_back({instance.newRecord ? *instance.newRecord : *instance.mod->record,
                         instance.mod->name});
    for (const auto& mod : index.mods) {
        const bool stays = std::ranges::any_of(
            instances, [&](const Instance& i) { return EqualNoCase(i.mod->name, mod.name); });
        if (!stays) plan.registry.push_back({RegistryChange::Kind::Remove, mod.name});
    }
    // Undo writes the lines again in the list's order from the first mod it brings back, so
    // that the registry is as it was, not only the mods it names: lines go in install order,
    // which the list keeps unless the order was changed since. Redo, from there, appends as the
    // change it makes again did.
    std::size_t again = instances.size();
    if (step == HistoryStep::Undo)
        for (std::size_t i = 0; i < instances.size() && again == instances.size(); ++i)
            if (!instances[i].mod->record) again = i;
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const auto& mod = *instances[i].mod;
        if (mod.record && i > again)
            plan.registry.push_back({RegistryChange::Kind::Remove, mod.name});
        if (!mod.record || i > again)
            plan.registry.push_back({RegistryChange::Kind::Append, mod.name});
    }
    index.mods = std::move(order);

    plan.history.files = history.Files(index, {entry}, std::move(records), step);
    if (!moved.empty()) {
        plan.warning += std::string(plan.warning.empty() ? "" : "\r\n") +
                        "These mods stay but now edit another place than before:";
        for (const auto& line : moved) plan.warning += "\r\n" + line;
    }
    if (!skipped.empty()) plan.warning += (plan.warning.empty() ? "" : "\r\n") + skipped;
    return plan;
}

}  // namespace qmm

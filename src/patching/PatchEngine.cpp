/*
 * Works out what a mod's functions do to the game's files, forwards (Patch) or back (UnPatch), and
 * returns it as an outcome without writing a file. ApplyMod reads the mod file and hands its text
 * to ApplyModText, which parses the Amount and starts an Engine for the one run. The Engine takes
 * the functions in ascending number, loads each target once and lets later functions work on what
 * earlier ones left. Only after the last function does it turn changed targets into planned
 * writes, and a refused run gets none. DescribeOutcome and DescribeSkipped then put the same
 * outcome into words.
 */
#include "patching/PatchEngine.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <map>
#include <optional>

#include "mods/ManagerFileText.h"
#include "patching/TargetForm.h"
#include "platform/FolderLock.h"
#include "platform/TextFile.h"
#include "platform/journal/JournalFile.h"
#include "records/SaveSystem.h"
#include "text/NoCaseSearch.h"

namespace qmm {

namespace {

// What UnPatch cannot judge, so it refuses the whole run rather than skip the function.
bool RefusesUnPatch(FunctionProblem problem) {
    // Report uses this to set refused and DescribeOutcome to choose what it lists, so the
    // functions named in a refused UnPatch are the ones that caused the refusal.
    return problem == FunctionProblem::UnsafeTarget ||
           problem == FunctionProblem::UnreadableTarget ||
           problem == FunctionProblem::UnholdableText;
}

// The lock, the journal and the change history: the commit writes them itself or is guarded by
// them, so a mod's edit of one would be lost under the commit's own write or break the lock.
// The registry and the mod list stay open to mods, as any other file.
bool WorkingFile(const GameFolder& folder, const QString& path) {
    const QString identity = FileIdentity(path);
    // Compared by identity rather than spelling, so another name that reaches the lock or the
    // journal is caught as well.
    if (identity == FileIdentity(LockPath(folder)) || identity == FileIdentity(JournalPath(folder)))
        return true;
    // By where the name leads, not by the file: a game file's hard link may share the inode
    // of an original the history keeps.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath gives an empty string for a file that does not exist; the cleaned absolute
    // path takes its place, so a name inside the history folder is recognised before there is such
    // a file.
    const QString reached =
        canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
    // The slash at the end keeps the match to what lies inside the folder: a neighbour called
    // "!History2" starts with the same letters but is not held back.
    return reached.startsWith(FileIdentity(folder.ModsFolder() + QStringLiteral("/!History")) +
                              QLatin1Char('/'));
}

// One target file as the functions leave it, as text in the engine's form. The texts are pieces
// of the bytes as read and of the inserted texts: an edit costs its own size, never a copy of
// the file.
struct Target {
    QString path;
    std::string file;
    TargetForm form;
    // Kept beside original, which is the same content in the engine's form: the commit compares
    // these bytes with the file on disk before it replaces it.
    PieceText bytes;  // the file's, as read
    PieceText original;
    // Empty until the first Splice. RunFunction and Finish take an empty one to mean that no
    // function has edited this target.
    std::optional<PieceText> working;
    std::string changedBy;  // File<n> of the first function that changed it
    // Empty for a text handed in through EngineTargets, as no file was read for it; the commit
    // then has to compare bytes instead of trusting a stamp.
    std::optional<FileStamp> stamp;

    const PieceText& Current() const { return working ? *working : original; }

    void Splice(std::size_t at, std::size_t length, std::string_view replacement) {
        if (!working) working = original;
        working->Splice(at, length, replacement);
    }
};

// Good for one run: Run moves the outcome out and Finish moves the texts out of the targets. The
// folder, the given targets and the observer are held by reference or pointer and must outlive it.
class Engine {
public:
    Engine(const GameFolder& folder, PatchMode mode, const EngineTargets* targets,
           const FunctionObserver& observer)
        : m_folder(folder), m_mode(mode), m_given(targets), m_observer(observer) {
        m_outcome.mode = mode;
    }

    ApplyOutcome Run(const ModRecords& records, FunctionNumber amount) {
        // Functions without any record read as empty: their target is the game folder
        // itself, never an ordinary file. A run of them is one report, however long.
        FunctionNumber next = 1;
        // Relies on ascending numbers: next is the lowest number not yet dealt with, and a jump
        // past it is a gap. With an Amount of 5 and records for 1 and 3, function 1 runs, 2 is
        // reported absent, 3 runs, and 4 to 5 are reported after the loop. Records numbered above
        // the Amount are ignored.
        for (const FunctionNumber n : records.NumbersPresent()) {
            if (n > amount) break;
            if (n > next) ReportAbsent(next, n - 1);
            RunFunction(records.Function(n));
            next = n + 1;
        }
        // Covers the end of the range, or all of it when there are no records. An Amount of 0
        // reports nothing, since next starts at 1.
        if (amount >= next) ReportAbsent(next, amount);
        Finish();
        return std::move(m_outcome);
    }

private:
    // Setting refused does not stop the run: the later functions are still tried, so one outcome
    // lists their problems too. Finish is where the refusal takes effect.
    void Report(const ModFunction& function, FunctionProblem problem, std::string path,
                std::string reason = {}) {
        m_outcome.problems.push_back({function.number, function.number, function.file,
                                      std::move(path), problem, std::move(reason)});
        // Patch is all or nothing; UnPatch skips what is gone but refuses what it cannot judge.
        if (m_mode == PatchMode::Patch || RefusesUnPatch(problem)) m_outcome.refused = true;
    }

    // Takes a whole range so that a huge Amount costs one entry instead of one per number.
    // MissingTarget is among the problems UnPatch skips, so only Patch is refused here.
    void ReportAbsent(FunctionNumber first, FunctionNumber last) {
        FunctionReport report;
        report.first = first;
        report.last = last;
        report.path = DisplayPath(m_folder.Root());
        report.problem = FunctionProblem::MissingTarget;
        m_outcome.problems.push_back(std::move(report));
        if (m_mode == PatchMode::Patch) m_outcome.refused = true;
    }

    // Looks up the resolved path exactly as spelled, not by FileIdentity; null means the text
    // comes from disk.
    const PieceText* Given(const QString& path) const {
        if (!m_given) return nullptr;
        const auto given = m_given->texts.find(path);
        return given == m_given->texts.end() ? nullptr : &given->second;
    }

    // Names that reach one file (a link, a hard link, other separators or letter case) are one
    // target: each function works on what the earlier ones left, and the file is written once.
    Target* Load(const ModFunction& function, const QString& path) {
        const QString identity = FileIdentity(path);
        // The index holds positions, not pointers, because m_targets moves its elements as it
        // grows. For the same reason the returned pointer holds only until another target is
        // added, so it must not be kept from one function to the next.
        if (const auto known = m_index.find(identity); known != m_index.end())
            return &m_targets[known->second];
        const PieceText* given = Given(path);
        auto read = given ? Result<SharedText>({*given, std::nullopt}) : ReadSharedTextFile(path);
        if (!read) {
            Report(function, FunctionProblem::UnreadableTarget, DisplayPath(path),
                   read.error().message);
            return nullptr;
        }
        // A given text is a file's bytes too: it has the form the file would have.
        PieceText bytes = std::move(read->text);
        auto formed = ReadTargetForm(bytes);
        if (!formed) {
            Report(function, FunctionProblem::UnreadableTarget, DisplayPath(path),
                   FileErrorText("read", path, formed.error().message));
            return nullptr;
        }
        // Entered before the push, while the size is still the new element's position. A file that
        // failed to read or to take a form returned earlier and is not indexed, so the next
        // function naming it tries again and gets its own report.
        m_index.emplace(identity, m_targets.size());
        m_targets.push_back({path,
                             function.file,
                             formed->form,
                             std::move(bytes),
                             std::move(formed->text),
                             std::nullopt,
                             {},
                             read->stamp});
        return &m_targets.back();
    }

    // Takes its own copy of the function because PutInForm fits the texts to the target's form.
    // The checks run from the path to the content, and the first that fails decides the report:
    // nothing is read for a refused path, a missing file or an unknown type.
    void RunFunction(ModFunction function) {
        const auto path = m_folder.Resolve(function.file);
        if (!path) {
            Report(function, FunctionProblem::UnsafeTarget, {}, path.error().message);
            return;
        }
        if (WorkingFile(m_folder, *path)) {
            Report(function, FunctionProblem::UnsafeTarget, {},
                   "Refused unsafe path \"" + function.file +
                       "\": it is one of the manager's own working files (its lock, journal "
                       "or change history)");
            return;
        }
        // A given text stands in for the file, so the path need not exist on disk.
        const bool given = m_given && m_given->texts.contains(*path);
        // The existence test comes before the type test, as it always has.
        if (!given && !FileExists(*path)) {
            Report(function, FunctionProblem::MissingTarget, DisplayPath(*path));
            return;
        }
        // An unknown type is noted as skipped, not as a problem, so it does not refuse even a
        // Patch. On a missing file the function has already been reported as MissingTarget.
        if (RecordsOfType(function.type) == TypeRecords::None) {
            m_outcome.skipped.push_back({function.number, function.file, function.type});
            return;
        }
        // Leaves without any report, but only after the path, existence and type tests, whose
        // findings still count for a path to be skipped.
        if (m_given && m_given->skip.contains(*path)) return;
        // With unknown types gone, neither of these being true means Replace.
        const bool addAfter = function.type == kAddAfter;
        const bool addBefore = function.type == kAddBefore;
        Target* target = Load(function, *path);
        if (target == nullptr) return;
        if (auto held = PutInForm(target->form, function, DisplayPath(*path)); !held) {
            Report(function, FunctionProblem::UnholdableText, DisplayPath(*path),
                   held.error().message);
            return;
        }
        if (m_observer) {
            // The observer sees the text before this function's edit. Where the pieces are not in
            // one block it gets a view of a temporary flat copy that ends with the call, so it
            // must copy what it wants to keep.
            const auto whole = target->Current().Contiguous();
            m_observer(function, *path, whole ? *whole : target->Current().Flat(), target->form);
        }
        const auto problem = m_mode == PatchMode::Patch
                                 ? Patch(*target, function)
                                 : UnPatch(*target, function, addAfter, addBefore);
        if (problem) {
            Report(function, *problem, DisplayPath(*path));
        } else if (target->changedBy.empty() && target->working) {
            target->changedBy = function.file;
        }
    }

    std::optional<FunctionProblem> Patch(Target& target, const ModFunction& function) {
        auto edit = PatchEdit(target.Current(), function, target.form.LineBreak());
        if (!edit) return edit.error();
        // The offset counts in the text as the earlier functions left it, not in the original, so
        // the edits only make sense replayed in order. The removed bytes must be taken before the
        // Splice, which overwrites them; the inserted text moves here after it, because the Splice
        // still needs it.
        m_outcome.edits.push_back({function.number,
                                   target.path,
                                   edit->offset,
                                   target.Current().Substr(edit->offset, edit->removed),
                                   {}});
        target.Splice(edit->offset, edit->removed, edit->inserted);
        m_outcome.edits.back().inserted = std::move(edit->inserted);
        return std::nullopt;
    }

    // Patch with the roles turned round: it looks for what Patch would have put in. When nothing
    // is found the target stays as it is.
    std::optional<FunctionProblem> UnPatch(Target& target, const ModFunction& function,
                                           bool addAfter, bool addBefore) {
        const std::string lineBreak(target.form.LineBreak());
        if (!addAfter && !addBefore) {
            // An empty Replace text leaves no trace to search for, so the removed text cannot be
            // put back. Otherwise the first match, whatever its letter case, becomes the Find text
            // as the mod spells it.
            if (function.replace.empty()) return FunctionProblem::EmptySearch;
            const auto at = FindNoCase(target.Current(), function.replace);
            if (at == std::string::npos) return FunctionProblem::NotFound;
            target.Splice(at, function.replace.size(), function.find);
            return std::nullopt;
        }
        // First where Patch put it, beside the Find text, which keeps the file's spelling.
        if (!function.find.empty()) {
            // With Find "abc", Add "xy" and CR LF, AddAfter looks for "abc", the break and "xy". A
            // match at 10 takes out 4 bytes from 13, AddBefore's 4 bytes from 10; either way "abc"
            // stays.
            const auto pattern = addAfter ? function.find + lineBreak + function.add
                                          : function.add + lineBreak + function.find;
            const auto at = FindNoCase(target.Current(), pattern);
            if (at != std::string::npos) {
                target.Splice(addAfter ? at + function.find.size() : at,
                              function.add.size() + lineBreak.size(), {});
                return std::nullopt;
            }
        }
        // Then anywhere, but never a lone line break.
        if (function.add.empty())
            return function.find.empty() ? FunctionProblem::EmptySearch : FunctionProblem::NotFound;
        // The line break goes with the added text, on the side where Patch put it, so no empty
        // line is left behind.
        const auto pattern = addAfter ? lineBreak + function.add : function.add + lineBreak;
        const auto at = FindNoCase(target.Current(), pattern);
        if (at == std::string::npos) return FunctionProblem::NotFound;
        target.Splice(at, pattern.size(), {});
        return std::nullopt;
    }

    // Must come last, as it empties the targets. UnPatch may get here with problems reported and
    // still write what it could revert. After a refusal the edits already recorded stay in the
    // outcome, but writes is empty.
    void Finish() {
        if (m_outcome.refused) return;
        for (auto& target : m_targets) {
            // Functions that cancel each other out leave a working text equal to the original, and
            // such a file is not rewritten.
            if (!target.working || *target.working == target.original) continue;
            m_outcome.writes.push_back({target.path, target.changedBy, std::move(target.bytes),
                                        ToFileBytes(target.form, std::move(*target.working)),
                                        target.stamp});
        }
    }

    const GameFolder& m_folder;
    PatchMode m_mode;
    const EngineTargets* m_given;
    const FunctionObserver& m_observer;
    ApplyOutcome m_outcome;
    std::vector<Target> m_targets;
    std::map<QString, std::size_t> m_index;  // by FileIdentity
};

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The largest Amount returns early, without the problem's own text. For the unsafe, unreadable and
// unholdable problems the reason is already a full message, so path and mode are not used.
std::string Describe(const FunctionReport& report, PatchMode mode) {
    std::string text;
    if (report.first == report.last) {
        text = "Function " + std::to_string(report.first) + " (" + report.file + "): ";
    } else if (report.last == std::numeric_limits<FunctionNumber>::max()) {
        // An Amount beyond any count reads as the largest; its number would mean nothing.
        return "Functions from " + std::to_string(report.first) +
               " on (no records): the Amount is beyond any count of functions a mod can hold; " +
               (report.first > 1
                    ? "the file holds functions 1 to " + std::to_string(report.first - 1)
                    : std::string("the file holds no function"));
    } else {
        text = "Functions " + std::to_string(report.first) + " to " + std::to_string(report.last) +
               " (no records): ";
    }
    switch (report.problem) {
        case FunctionProblem::MissingTarget:
            return text + MissingFileMessage(report.path);
        case FunctionProblem::UnsafeTarget:
        case FunctionProblem::UnreadableTarget:
        case FunctionProblem::UnholdableText:
            return text + report.reason;
        case FunctionProblem::EmptySearch:
            return text + (mode == PatchMode::Patch ? "the text to find is empty"
                                                    : "the text to take out is empty");
        case FunctionProblem::NotFound:
            return text +
                   (mode == PatchMode::Patch ? "the text to find is not in "
                                             : "the text to take out is not in ") +
                   report.path;
    }
    return text;
}

// A value as a short part of a message: one line, at most max bytes and "...", never a cut
// UTF-8 character.
std::string Excerpt(std::string_view text, std::size_t max) {
    std::string shown(text.substr(0, max));
    if (text.size() > max) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(shown[i]); };
        // Steps back from the last kept byte to the start of its character, then drops that
        // character if it lacks bytes. With max 40 and a three-byte character starting at byte 38,
        // only 2 of its bytes fit, so the text is cut to 38 before the dots. max must be at least
        // 1, or there is no last byte to look at.
        std::size_t start = shown.size() - 1;
        while (start > 0 && (byte(start) & 0xC0) == 0x80) --start;
        const std::size_t length = byte(start) >= 0xF0   ? 4
                                   : byte(start) >= 0xE0 ? 3
                                   : byte(start) >= 0xC0 ? 2
                                                         : 1;
        if (shown.size() - start < length) shown.resize(start);
        shown += "...";
    }
    // Each of the two becomes its own space, so a CR LF shows as two.
    for (char& c : shown)
        if (c == '\r' || c == '\n') c = ' ';
    return shown;
}

}  // namespace

PatchMode ModeFromText(std::string_view mode) {
    // The match is exact: "patch" or an empty mode means UnPatch.
    return mode == "Patch" ? PatchMode::Patch : PatchMode::UnPatch;
}

std::string MissingFileMessage(std::string_view path) {
    return "Error file doesnt exist" + std::string(kCrLf) + std::string(path);
}

namespace {

TextEdit EditAt(const ModFunction& function, std::string_view lineBreak, std::size_t at);

// One search for both kinds of text, so PatchEdit gives the same edit on a plain string as on
// pieces: the first match, letter case ignored.
template <class Text>
std::expected<TextEdit, FunctionProblem> EditIn(const Text& text, const ModFunction& function,
                                                std::string_view lineBreak) {
    if (function.find.empty()) return std::unexpected(FunctionProblem::EmptySearch);
    const auto at = FindNoCase(text, function.find);
    if (at == std::string::npos) return std::unexpected(FunctionProblem::NotFound);
    return EditAt(function, lineBreak, at);
}

// Checks nothing itself: callers have matched the Find text at this offset and ruled out unknown
// types, which would be treated as Replace. With Find "abc", Add "xy" and CR LF, AddAfter removes
// 3 bytes and inserts 7, of which keptHead says the first 3 are the Find text again. It is
// inserted as the mod spells it, so a matched "ABC" becomes "abc".
TextEdit EditAt(const ModFunction& function, std::string_view lineBreak, std::size_t at) {
    TextEdit edit;
    edit.offset = at;
    edit.removed = function.find.size();
    if (function.type == kAddAfter) {
        edit.inserted = function.find + std::string(lineBreak) + function.add;
        edit.keptHead = function.find.size();
    } else if (function.type == kAddBefore) {
        edit.inserted = function.add + std::string(lineBreak) + function.find;
        edit.keptTail = function.find.size();
    } else {
        edit.inserted = function.replace;
    }
    return edit;
}

}  // namespace

std::expected<TextEdit, FunctionProblem> PatchEdit(std::string_view text,
                                                   const ModFunction& function,
                                                   std::string_view lineBreak) {
    return EditIn(text, function, lineBreak);
}

// For a caller that already knows the place: it tests the text there instead of searching. A match
// may end exactly at the end, so in 10 bytes a Find text of 3 fits at 7 but is NotFound at 8.
std::expected<TextEdit, FunctionProblem> PatchEditAt(const PieceText& text,
                                                     const ModFunction& function,
                                                     std::string_view lineBreak, std::size_t at) {
    if (function.find.empty()) return std::unexpected(FunctionProblem::EmptySearch);
    if (at + function.find.size() > text.size() ||
        !EqualNoCase(text.Substr(at, function.find.size()), function.find))
        return std::unexpected(FunctionProblem::NotFound);
    return EditAt(function, lineBreak, at);
}

template <Pieces T>
std::expected<TextEdit, FunctionProblem> PatchEdit(const T& text, const ModFunction& function,
                                                   std::string_view lineBreak) {
    return EditIn(text, function, lineBreak);
}
// The template's body is only in this source file, so callers elsewhere can link only to the types
// instantiated here; another kind of pieces needs its own line.
template std::expected<TextEdit, FunctionProblem> PatchEdit(const PieceText&, const ModFunction&,
                                                            std::string_view);

ApplyOutcome ApplyModText(const GameFolder& folder, std::string_view modText, PatchMode mode,
                          std::string_view modFileShown, const EngineTargets* targets,
                          const FunctionObserver& observer) {
    const ModRecords records(modText);
    const auto amountText = records.Find(kAmountRecord);
    const auto amount = ParseAmount(amountText);
    if (!amount) {
        // No function has run at this point, so the reason goes into refusal instead of problems,
        // and DescribeOutcome shows it alone.
        ApplyOutcome refused;
        refused.mode = mode;
        refused.refused = true;
        refused.refusal = "The Amount of " + std::string(modFileShown) + " is " +
                          Quoted(amountText) + ", not a whole number";
        return refused;
    }
    return Engine(folder, mode, targets, observer).Run(records, *amount);
}

ApplyOutcome ApplyMod(const GameFolder& folder, Veriables& vars, const QString& modFilePath,
                      std::string_view mode) {
    const PatchMode patchMode = ModeFromText(mode);
    auto text = ReadManagerFile(modFilePath);
    if (!text) {
        // Cleared so that the caller does not find the text of an earlier mod here after a failed
        // read.
        vars.WorkText.clear();
        ApplyOutcome refused;
        refused.mode = patchMode;
        refused.refused = true;
        refused.refusal = text.error().message;
        return refused;
    }
    vars.WorkText = std::move(*text);
    return ApplyModText(folder, vars.WorkText, patchMode, DisplayPath(modFilePath));
}

std::string DescribeSkipped(const ApplyOutcome& outcome) {
    if (outcome.skipped.empty()) return {};
    // A hostile mod may hold thousands; a message box shows a screenful.
    constexpr std::size_t kListed = 20;
    std::string text =
        "These functions were skipped: their type is not \"AddAfter\", \"AddBefore\" or "
        "\"Replace\" (letter case counts), so they change nothing:";
    // With 25 skipped functions this lists 20, and the last line says "and 5 more". Excerpt keeps
    // each entry to one line even when the mod's file name or type holds line breaks.
    for (std::size_t i = 0; i < outcome.skipped.size() && i < kListed; ++i) {
        const auto& function = outcome.skipped[i];
        text += kCrLf;
        text += "Function " + std::to_string(function.number) + " (" + Excerpt(function.file, 200) +
                "): type " + Quoted(Excerpt(function.type, 40));
    }
    if (outcome.skipped.size() > kListed) {
        text += kCrLf;
        text += "and " + std::to_string(outcome.skipped.size() - kListed) + " more";
    }
    return text;
}

std::string DescribeOutcome(const ApplyOutcome& outcome) {
    // An empty text means there is nothing to tell. Skipped functions do not count here;
    // DescribeSkipped has them.
    if (!outcome.refused && outcome.problems.empty()) return {};
    std::string text;
    if (outcome.refused) {
        text = kNothingChanged;
        // A refusal concerns the mod as a whole, so it is given first and no functions are listed.
        if (!outcome.refusal.empty()) return outcome.refusal + "." + std::string(kCrLf) + text;
        text += outcome.mode == PatchMode::Patch ? " These functions cannot be applied:"
                                                 : " These functions cannot be reverted:";
    } else {
        // Only UnPatch gets here, because in Patch mode every reported problem also sets refused.
        text = "These functions were not reverted; everything else was:";
    }
    for (const auto& report : outcome.problems) {
        // Refusing UnPatch names only what made it refuse.
        if (outcome.refused && outcome.mode == PatchMode::UnPatch &&
            !RefusesUnPatch(report.problem))
            continue;
        text += kCrLf;
        text += Describe(report, outcome.mode);
    }
    return text;
}

}  // namespace qmm

// The patch engine: a whole mod worked out in memory, as the writes it needs or why not.
#pragma once

#include <QString>
#include <expected>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mods/ModDefinition.h"
#include "patching/TargetForm.h"
#include "platform/GameFolder.h"
#include "platform/TextFile.h"
#include "platform/journal/Staging.h"
#include "state/Veriables.h"
#include "text/PieceText.h"

namespace qmm {

// The patch engine: works out a whole mod in memory and says what to write, or why not.

enum class PatchMode { Patch, UnPatch };

// Only the exact text "Patch" selects Patch; any other text selects UnPatch.
PatchMode ModeFromText(std::string_view mode);

enum class FunctionProblem {
    MissingTarget,     // no ordinary file there
    UnsafeTarget,      // absolute, drive, UNC, climbs out of the folder, unusable characters
    UnreadableTarget,  // there but cannot be read, or not the UTF-16 its mark says
    UnholdableText,    // a mod text that the target's form cannot hold
    EmptySearch,       // nothing to look for
    NotFound,          // the text to look for is not in the file
};

// One function (or a run of functions that have no records at all) that did not go through.
struct FunctionReport {
    FunctionNumber first = 0;
    FunctionNumber last = 0;  // == first unless a run of record-less functions
    std::string file;         // the File<n> value
    std::string path;         // the target as shown to users
    FunctionProblem problem = FunctionProblem::MissingTarget;
    std::string reason;  // for unsafe and unreadable targets
};

// A target whose text changes: written whole by the write phase, shown by qmm's diff. The new
// text is pieces of the old one and the inserted texts, so both cost one copy of the file.
struct PlannedWrite {
    QString path;
    std::string file;  // File<n> of the first function that changed it
    PieceText oldText;
    PieceText newText;
    // What the file system said of the file when oldText was read, if it vouches for it.
    std::optional<FileStamp> stamp = std::nullopt;
    // The other file whose mapped pages newText holds, if any: written only while it is as read.
    std::optional<MappedSource> source = std::nullopt;
};

// What Patch did for one function: at offset in the text as it stood then (in the target's
// form: after any byte order mark, UTF-8 for UTF-16), removed bytes went and inserted bytes came.
struct AppliedEdit {
    FunctionNumber number = 0;
    QString path;
    std::size_t offset = 0;
    std::string removed;
    std::string inserted;
};

// A function that was skipped because its type is none of "AddAfter", "AddBefore" and
// "Replace" (letter case counts); it changes nothing and refuses nothing.
struct SkippedFunction {
    FunctionNumber number = 0;
    std::string file;  // the File<n> value
    std::string type;  // the Type<n> value
};

struct ApplyOutcome {
    PatchMode mode = PatchMode::Patch;
    // Nothing may be written and the registry stays as it is.
    bool refused = false;
    // Why the mod as a whole was refused (unreadable mod file, bad Amount), else empty.
    std::string refusal;
    // Patch: every function that failed. UnPatch: the functions that were refused (when
    // refused) or that are skipped because their target is missing or their text absent.
    std::vector<FunctionReport> problems;
    // Functions of another type, in ascending order; the run went on without them.
    std::vector<SkippedFunction> skipped;
    // Changed targets in the order the functions first touched them; unchanged ones are left.
    std::vector<PlannedWrite> writes;
    // Patch: every function's edit, in the order they were made.
    std::vector<AppliedEdit> edits;
};

// The edit Patch makes for one function in text: the first match of Find (letter case
// ignored) is replaced. The engine and the history's replay both make their edits here, so
// how a function's texts meet a target belongs here alone. The inserted bytes begin (AddAfter) or
// end (AddBefore) with the Find text as the mod spells it: keptHead and keptTail say how many of
// them stand in for the matched text rather than bringing new text.
struct TextEdit {
    std::size_t offset = 0;
    std::size_t removed = 0;
    std::string inserted;
    std::size_t keptHead = 0;
    std::size_t keptTail = 0;
};
// The text and the function are in the target's form (TargetForm: ReadTargetForm, PutInForm),
// and lineBreak is the form's: what AddAfter and AddBefore put between Find and Add.
std::expected<TextEdit, FunctionProblem> PatchEdit(std::string_view text,
                                                   const ModFunction& function,
                                                   std::string_view lineBreak);
template <Pieces T>
std::expected<TextEdit, FunctionProblem> PatchEdit(const T& text, const ModFunction& function,
                                                   std::string_view lineBreak);

// The same edit with its match already known to start at at: refused (NotFound) unless Find
// stands there, letter case ignored. A replay that knows where each edit matched makes it so.
std::expected<TextEdit, FunctionProblem> PatchEditAt(const PieceText& text,
                                                     const ModFunction& function,
                                                     std::string_view lineBreak, std::size_t at);

// How the engine sees the targets, by the path a function's File<n> resolves to: a text
// to work on in place of the file's, or a target to leave out (not read, not reported).
struct EngineTargets {
    std::map<QString, PieceText> texts;
    std::set<QString> skip;
};

// What a function meets: called for every function of a known type whose target was read and
// whose texts the target's form holds, before its edit is made, with the function's texts in
// that form and the target's text as the earlier functions left it.
using FunctionObserver = std::function<void(const ModFunction& function, const QString& path,
                                            std::string_view text, const TargetForm& form)>;

// ApplyMod on a definition text already read; targets as EngineTargets say.
ApplyOutcome ApplyModText(const GameFolder& folder, std::string_view modText, PatchMode mode,
                          std::string_view modFileShown, const EngineTargets* targets = nullptr,
                          const FunctionObserver& observer = {});

// Reads the mod definition file into vars.WorkText and works out every function in ascending
// order, each on what the earlier ones left; each target is read once. Writes nothing.
ApplyOutcome ApplyMod(const GameFolder& folder, Veriables& vars, const QString& modFilePath,
                      std::string_view mode);

// The message for an outcome that was refused or left functions out; empty when all went well.
std::string DescribeOutcome(const ApplyOutcome& outcome);

// The warning that names the skipped functions; empty when none was skipped.
std::string DescribeSkipped(const ApplyOutcome& outcome);

// The missing-target message of the engine.
std::string MissingFileMessage(std::string_view path);

}  // namespace qmm

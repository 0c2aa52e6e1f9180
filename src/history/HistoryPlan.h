// What a change does to the history: the originals to keep, records and index, exact UnPatch.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/ChangeHistory.h"
#include "mods/ActiveRegistry.h"
#include "patching/ChangeCommit.h"
#include "patching/PatchEngine.h"
#include "platform/GameFolder.h"
#include "platform/journal/Staging.h"

namespace qmm {

// What a command changes in the history besides its targets: the history's files, which go
// in the same journaled change, and the originals to keep before that change.
struct HistoryChange {
    struct Original {
        std::string hash;
        QString source;  // a file that holds it now, to link; empty to write text
        std::string text;
        std::optional<FileStamp> stamp = std::nullopt;  // source's, as it was read
    };
    std::vector<FileReplacement> files;
    std::vector<Original> originals;
    std::int64_t modified = 0;  // the time every target written gets, as the index says
    std::string warning;        // told after the change, when it did not go as planned
};

// Whether a change is made or only worked out: a dry run makes the checks a real run makes and
// writes nothing.
struct ChangeOptions {
    bool dryRun = false;
};

// The recorded mods on one target patched again on a text.
struct Replayed {
    PieceText text;  // pieces of the base and of the inserted texts
    // The first recorded mod that does not apply, and its function.
    std::optional<RecordNumber> failed;
    FunctionNumber function = 0;
    // It failed because it edits text that the left-out mod brought.
    bool onLeftOutText = false;
    // With leftOut, the text with it too (what the manager last wrote), when every edit of
    // that replay applied.
    std::optional<PieceText> withLeftOut;
};

// Each function of a record that edited key, as its recorded definition has it, in the order
// of its edits.
Result<std::vector<ModFunction>> FunctionsOn(const ChangeHistory& history, RecordNumber record,
                                             std::string_view key);

// Patches the recorded mods on key again on base, in order, without the record leftOut.
// With leftOut, a mod whose edit lay in text that leftOut brought does not apply either.
Result<Replayed> Replay(const ChangeHistory& history, std::string_view key, PieceText base,
                        const std::vector<RecordNumber>& mods,
                        std::optional<RecordNumber> leftOut = std::nullopt);

// Whether a tracked file no longer holds what the manager last wrote: gone, or other bytes.
// text, when given, is what the file holds now; else the file is hashed whatever its time.
bool ChangedOutside(const TrackedTarget& target, const QString& path,
                    const std::string* text = nullptr);
bool ChangedOutside(const TrackedTarget& target, const QString& path, const PieceText& text);

// A tracked file as it is now, if it still holds what the manager last wrote (judged by its
// bytes); nothing when it was changed outside. builtOn: the new text is built on it, so all its
// pages are read anyway, and are hashed where they are mapped rather than streamed first.
std::optional<SharedText> ReadAsWritten(const TrackedTarget& target, const QString& path,
                                        bool builtOn = false);

// The file a text built on an original shows, when it holds the original's mapped pages; whole
// is all of the original as read, when the caller has it (the pieces are then copied from the
// file rather than written from the pages).
std::optional<MappedSource> SourceOf(const PieceText& text, const QString& originalPath,
                                     const std::optional<FileStamp>& stamp,
                                     const PieceText& whole = {});

// Whether every original still has the hash and size the index gives it; with replay also
// whether the recorded mods patched again on it give what the manager last wrote, which a
// history without check lines needs, as nothing else vouches for its index and records.
Status CheckOriginals(const ChangeHistory& history, bool replay);

// The refusal for a file changed outside, which says how to adopt it (or, when it is gone, how
// to take its mods out).
std::string ChangedOutsideMessage(const QString& path);

// Patch: a record of what the engine did, the files it changes for the first time tracked
// with their originals. Refused (an error) when a tracked target was changed outside.
// The engine's edits move into the record.
Result<HistoryChange> PlanPatchHistory(const GameFolder& folder, const ChangeHistory& history,
                                       std::string_view modName, std::string definition,
                                       ApplyOutcome& engine);

// UnPatch: each target of a recorded mod gets its original with the other recorded mods
// patched again; a mod without a record is taken out by searching for its texts, in the
// original where the history follows the file. Refused (engine.refused) when a tracked target
// was changed outside or another mod no longer applies without this one.
struct UnPatchPlan {
    ApplyOutcome engine;
    HistoryChange history;
};
// In a dry run, a file's old text is the one the records give where its hash is the file's:
// pieces of the original, so that the diff looks only around the edits and the file is not read.
UnPatchPlan PlanUnPatchHistory(const GameFolder& folder, const ChangeHistory& history,
                               std::string_view modName, std::string_view currentDefinition,
                               std::string_view shownPath, const ChangeOptions& options = {});

// Before the journaled change of a real run: the history's folders made, the originals kept.
// files: all that the change replaces; the history's folders among theirs are made.
Status PrepareHistory(const ChangeHistory& history, const HistoryChange& change,
                      const std::vector<FileReplacement>& files, PreparedHistory& prepared);

// The journaled change of a command with its history; in a dry run only the checks it makes.
// A real run keeps the originals first and takes them away again when the change does not
// go through; afterwards what the history no longer names goes. lock guards the folder's lock
// that a real run holds (a dry run holds none).
Status CommitWithHistory(const GameFolder& folder, const LockGuard* lock,
                         const ChangeHistory* history, std::vector<PlannedWrite> writes,
                         const std::vector<RegistryChange>& registry, HistoryChange change,
                         const ChangeOptions& options);

// For a refused Patch: where a text to find is in a tracked file's original, the recorded mod
// whose change took it away, one line each (empty when there is none to name).
std::string ExplainNotFound(const GameFolder& folder, const ChangeHistory& history,
                            std::string_view definition, const ApplyOutcome& engine);

}  // namespace qmm

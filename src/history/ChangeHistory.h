// The change history in Mods/!History: originals, records, the index and the log.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mods/ModDefinition.h"
#include "platform/GameFolder.h"
#include "platform/Result.h"
#include "platform/TextFile.h"
#include "platform/journal/Staging.h"

namespace qmm {

// The change history in Mods/!History: the original of every target the manager changed, a
// record of every installed mod as it was patched, and what the manager last wrote to each
// target. Its files are text: lines of space-separated fields, where a field's bytes below
// "!", "%" and DEL are written as %XX (a lone "%" is the empty text).

using RecordNumber = std::uint64_t;

// A mod that is installed with a record, in install order.
struct HistoryMod {
    RecordNumber record = 0;
    std::string name;
};

// A target the manager changed. Its original is the text the recorded mods are patched on
// (the file before the manager first changed it, less what record-less mods took out since);
// the file holds the records of mods patched again on the original, in install order.
struct TrackedTarget {
    std::string key;  // path below the game folder, "/" between elements
    std::string original;
    std::uint64_t originalSize = 0;
    std::string written;  // hash of what the manager last wrote
    std::uint64_t writtenSize = 0;
    std::int64_t writtenTime = 0;  // the modification time it gave that file
    std::vector<RecordNumber> mods;
    // Where each edit of its mods matched as they were last patched again on the original, in
    // their order and each record's: the byte in the text as it stood then. Good only while
    // atWritten is written; empty when not known.
    std::vector<std::uint64_t> at = {};
    std::string atWritten = {};
};

struct HistoryIndex {
    RecordNumber next = 1;
    std::vector<HistoryMod> mods;
    std::vector<TrackedTarget> targets;

    const TrackedTarget* Target(std::string_view key) const;
    TrackedTarget* Target(std::string_view key);
    const HistoryMod* Mod(RecordNumber record) const;
};

// What one function did at Patch time, in the target's own bytes.
struct RecordedEdit {
    FunctionNumber number = 0;
    std::string key;
    std::uint64_t offset = 0;
    std::string removed;
    std::string inserted;
};

struct ChangeRecord {
    std::string mod;
    std::string time;
    std::string definition;  // the mod definition text as patched
    std::vector<RecordedEdit> edits;
};

struct LogEntry {
    std::string time;
    std::string action;  // Patch, UnPatch, Restore, Adopt
    std::string mod;
    std::vector<std::string> files;
};

// A mod of a list kept for undo: its name and the ContentHash of its definition.
struct UndoMod {
    std::string name;
    std::string definition;
    bool operator==(const UndoMod&) const = default;
};

// The recorded mods in their order at one time, and the change that left (or brought) them.
struct UndoList {
    std::string action;   // the log's word for the change: "Patch", "Order", "Adopt", ...
    std::string subject;  // the log's mod field
    // An adopt came after it: the files adopted have other originals than they had then.
    bool adopted = false;
    std::vector<UndoMod> mods;
};

// The lists undo and redo switch to, each newest last.
struct UndoLists {
    std::vector<UndoList> undo;
    std::vector<UndoList> redo;
};

// Whether a change is an ordinary one, which keeps the list before it for undo, or moves a
// list between the two stacks.
enum class HistoryStep { Change, Undo, Redo };

// Undo keeps this many lists, the newest.
inline constexpr std::size_t kUndoLists = 50;

std::string EscapeField(std::string_view bytes);
Result<std::string> UnescapeField(std::string_view field);

std::string IndexText(const HistoryIndex& index);
Result<HistoryIndex> ParseIndex(std::string_view text);
std::string RecordText(const ChangeRecord& record);
Result<ChangeRecord> ParseRecord(std::string_view text);
std::string LogLine(const LogEntry& entry);
// Lines that cannot be read are left out; the log only tells, nothing is built on it.
std::vector<LogEntry> ParseLog(std::string_view text);
std::string UndoText(const UndoLists& lists);
Result<UndoLists> ParseUndo(std::string_view text);

// The log keeps this many entries, the newest.
inline constexpr std::size_t kLogEntries = 1000;

// The key of a target path: its path below the game folder, through links that stay inside.
std::string TargetKey(const GameFolder& folder, const QString& path);

// The key index follows the file at path by: its TargetKey, or for a file of several names (hard
// links) the key of a tracked target that is another name of it, so that it is tracked once.
std::string TrackedKey(const GameFolder& folder, const HistoryIndex& index, const QString& path);

// Whether the history may track a target: never the manager's own files ("!" names in Mods).
bool Trackable(const GameFolder& folder, std::string_view key);

// Trackable for many keys: the key of the Mods folder, which follows links, is found once.
class TrackableKeys {
public:
    explicit TrackableKeys(const GameFolder& folder);
    bool operator()(std::string_view key) const;

private:
    std::string m_modsPrefix;
};

// Now as "2024-06-11T10:00:00Z".
std::string HistoryTime();

class ChangeHistory {
public:
    // How much of the history Load checks beyond its index and records.
    enum class Check {
        Whole,  // every original hashed, too
        // As Whole, but an original that still has the very stamp (device, inode, size, times,
        // the change time no program can set back) it had when a change last hashed it whole
        // is taken as checked (Checked.txt): a file is not changed without a new change time.
        Known,
        Names,  // only what it names, for a sweep of what it does not: its originals unread
    };
    // A folder without a history reads as an empty one. A history that is damaged, edited by
    // hand or has a part that is a link is an error whose message says what is wrong and where.
    static Result<ChangeHistory> Load(const GameFolder& folder, Check check = Check::Known);

    // The log as the folder holds it, unchecked; empty when there is none or it cannot be read.
    // For telling what the last change did, never for deciding.
    static std::string ReadLog(const GameFolder& folder);

    const HistoryIndex& Index() const { return m_index; }
    const std::string& LogText() const { return m_log; }

    QString Folder() const { return m_folder; }
    QString IndexPath() const;
    QString LogPath() const;
    QString RecordPath(RecordNumber record) const;
    QString OriginalPath(std::string_view hash) const;
    QString UndoPath() const;
    QString CheckedPath() const;
    QString DefinitionPath(std::string_view hash) const;

    // The lists undo and redo switch to. A damaged or hand-edited Undo.txt is an error here
    // only: the rest of the history stays usable, and the next ordinary change starts afresh.
    const Result<UndoLists>& Undo() const { return m_undo; }
    // The definition of this ContentHash, from a record of the index or as kept for undo,
    // checked against its hash.
    Result<std::string> KeptDefinition(std::string_view hash) const;

    // A record, checked against the index; it lives as long as the history.
    Result<const ChangeRecord*> Record(RecordNumber record) const;
    // The functions a record made on one target, in the order it made them. The record's
    // definition is read once for all its targets: a mod of many files is replayed on each.
    Result<std::vector<ModFunction>> FunctionsOn(RecordNumber record, std::string_view key) const;
    // An original, checked against its hash and size before it is used.
    Result<std::string> Original(const TrackedTarget& target) const;
    // The same as pieces, read once: a large one is mapped and hashed as it is mapped
    // (ReadSharedTextFile). A mapped text is the original only while its file keeps the stamp
    // given with it, which a write of it must check (MappedSource).
    Result<SharedText> OriginalPieces(const TrackedTarget& target) const;
    // That the original of this hash was found to hold its bytes while it had this stamp: while
    // it keeps it, OriginalPieces takes its hash as known instead of reading every page.
    void KnowOriginal(const std::string& hash, const FileStamp& stamp,
                      std::shared_ptr<const HashMarks> marks = nullptr) const;
    // The stamp the original of this hash had when a change last hashed it whole and found its
    // bytes, as Checked.txt says (read by a Known load only); none when it says nothing.
    const FileStamp* CheckedStamp(const std::string& hash) const;
    // That the original of this hash was hashed whole and held its bytes at this stamp: the
    // next change writes it into Checked.txt.
    void NoteChecked(const std::string& hash, const FileStamp& stamp) const;

    // The first recorded mod of the name, letter case ignored (as the registry line UnPatch
    // removes), or nothing.
    const HistoryMod* FindMod(std::string_view name) const;

    // The files that carry a new index, log line and records in the journaled change.
    // Also the undo lists: an ordinary change keeps the list before it and drops the redo
    // lists; undo and redo move the newest list of one stack to the other. The definitions
    // a list names that no record of index holds go to definitions/ in the same change.
    std::vector<FileReplacement> Files(const HistoryIndex& index,
                                       const std::vector<LogEntry>& entries,
                                       std::map<RecordNumber, ChangeRecord> records,
                                       HistoryStep step = HistoryStep::Change) const;

private:
    std::vector<FileReplacement> UndoFiles(const HistoryIndex& index,
                                           const std::vector<LogEntry>& entries,
                                           const std::map<RecordNumber, ChangeRecord>& records,
                                           HistoryStep step) const;

    QString m_folder;
    HistoryIndex m_index;
    std::string m_log;
    mutable std::map<RecordNumber, ChangeRecord> m_records;
    mutable std::map<std::string, VouchedHash> m_knownOriginals;  // by hash, see KnowOriginal
    mutable std::map<std::string, FileStamp> m_checked;  // by hash, see CheckedStamp
    std::string m_checkedText;                           // Checked.txt as read
    struct RecordFunctions;
    mutable std::map<RecordNumber, std::shared_ptr<const RecordFunctions>> m_functions;
    std::set<RecordNumber> m_rewrite;  // records whose text the next change writes again
    Result<UndoLists> m_undo = UndoLists{};
};

// What PrepareHistory made, so that a change that did not go through takes it away again.
struct PreparedHistory {
    std::vector<QString> made;  // files and folders, in the order made
    // Files kept by a hard link, with their stamps right before it and after it: the link
    // moved only their change time.
    struct Linked {
        QString path;
        FileStamp before;
        FileStamp after;
    };
    std::vector<Linked> linked;
};
void UndoPrepared(const PreparedHistory& prepared);

// Makes a folder and the ones above it that are missing, noting each in prepared.
Status MakeFolder(const QString& folder, PreparedHistory& prepared);

// Keeps an original under its hash before the change that needs it: a hard link to source
// where the file system allows (the source is then replaced by a rename, never written
// into), else a copy of text. An original that is already there with that content stays. With
// the stamp of source as it was read, a link to that very file is known to hold it unread.
Status KeepOriginal(const ChangeHistory& history, std::string_view hash, const QString& source,
                    std::string_view text, PreparedHistory& prepared,
                    const std::optional<FileStamp>& stamp = std::nullopt);

// Removes the originals and records that the index on disk no longer names. Runs after a
// change is committed: anything left by a change that never committed goes too.
void CollectHistoryGarbage(const GameFolder& folder);

// What a change writes of the history's own files, read back: its index and undo lists, each
// when the change writes it.
struct HistoryWrites {
    std::optional<HistoryIndex> index;
    std::optional<Result<UndoLists>> undo;
    bool unreadable = false;  // an index written that does not read back
};
HistoryWrites WrittenHistory(const ChangeHistory& history,
                             const std::vector<FileReplacement>& files);

// The same right after a change made under the lock on before, the history it loaded: what the
// change wrote and before's own files stand for the history on disk, which is not loaded again.
void CollectHistoryGarbage(const GameFolder& folder, const ChangeHistory& before,
                           const HistoryWrites& written);

}  // namespace qmm

// Replacing files as one change: new contents staged and synced beside their files, then renames.
#pragma once

// ReplaceFiles, in order:
//   CheckReplaceable   no folder, read-only file or dangling link among the targets
//   journal Prepared   names every staged file, so that a crash while staging leaves nothing
//   stage and sync     each new content beside its file, as StagedPath(target, run); another
//                      name of a file in the change, a hard link of that file's staged one
//   last look          every target still has the stamp the change was made from
//   journal Committed  synced before the first rename: from here recovery finishes the change
//   rename             each staged file over its target, each folder synced once
//   journal removed
// A failure before the commit removes what was staged and the journal, and changes nothing.
// Before each journal write, each group of staged files and each rename the writer makes sure
// it still holds the folder's lock; a lock lost after the commit leaves the journal for the
// next run to finish.

#include <QString>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "platform/FolderLock.h"
#include "platform/GameFolder.h"
#include "platform/Result.h"
#include "platform/TextFile.h"
#include "text/PieceText.h"

namespace qmm {

// What the file being replaced held when it was read, and the stamp that vouches for it.
struct ReadContent {
    PieceText text;
    FileStamp stamp;
};

// The file's stamp when it was last found, by its bytes, to hold what the new text was made from.
struct CheckedStamp {
    FileStamp stamp;
};

// What vouches for the file being replaced: the change is committed only while the file keeps
// the stamp given here (with nothing, the stamp it has when the change is made).
//   Unvouched     nothing: the file as the change finds it
//   ReadContent   the content as read; where the new text holds pieces of it, they are copied
//                 from the file by the system, as cp copies, rather than written from memory
//   CheckedStamp  the stamp its bytes were last compared at; they were not kept
using Unvouched = std::monostate;
using Vouched = std::variant<Unvouched, ReadContent, CheckedStamp>;

// The stamp a Vouched gives, or nothing when it gives none.
const FileStamp* VouchedStamp(const Vouched& vouched);
FileStamp* VouchedStamp(Vouched& vouched);

// Another file whose mapped pages a new text holds (a kept original it was built from), and its
// stamp when it was read and hashed: the pages are those bytes only while it keeps that stamp.
struct MappedSource {
    QString path;
    FileStamp stamp;
    // The text is all of it, as read, and nothing needs it after the change: the new file may be
    // the very file (a hard link), neither written nor synced again.
    bool linkable = false;
    // All of it as read (its mapping), when known: the new text's pieces of it are then copied
    // from the file by the system, as a target's own pieces are (ReadContent).
    PieceText whole = {};
};

// A new whole content for one file.
struct FileReplacement {
    QString path;
    PieceText text;
    Vouched vouched = Unvouched{};
    // The modification time the new file gets (FileTimeTicks), so that a record of it can be
    // written in the same change; none keeps the time of writing.
    std::optional<std::int64_t> modified = std::nullopt;
    // The staged file is kept only while this file keeps its stamp, after the text is written.
    std::optional<MappedSource> source = std::nullopt;
    // Another name (a hard link) of a file earlier in the same change, by its path there: its
    // staged file becomes a link of that one's, so that both names stay one file. Its text
    // is not used.
    QString sameFileAs = {};
};

// A file's modification time in the file clock's ticks, or nothing when it has none to give.
std::optional<std::int64_t> FileTimeTicks(const QString& path);

// Now, in the same ticks.
std::int64_t NowTicks();

// Replaces several files as one change. Each new content is first written and synced beside its
// file; a journal in the Mods folder then names them all before the first rename, and goes when
// the last is in place. After a crash at any moment the files are all old, or all new once
// RecoverJournal has run. A failure before the journal is committed changes nothing.
// The caller holds the folder's lock, which lock guards.
[[nodiscard]] Status ReplaceFiles(const GameFolder& folder, const LockGuard& lock,
                                  const std::vector<FileReplacement>& files);

// The checks ReplaceFiles makes before it writes anything: no folder, no read-only file, no
// link that leads nowhere.
[[nodiscard]] Status CheckReplaceable(const std::vector<FileReplacement>& files);

// Puts one staged file in place of its target by a rename, made durable; for recovery, which
// finishes a change file by file.
[[nodiscard]] Status RenameOver(const QString& staged, const QString& target);

// Makes a rename or removal in folder durable; QSaveFile syncs the file, not its folder.
void SyncFolder(const QString& folder);

}  // namespace qmm

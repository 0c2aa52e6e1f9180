#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppFolder.h"
#include "platform/FolderLock.h"
#include "platform/Result.h"
#include "platform/TextFile.h"
#include "text/PieceText.h"

namespace qmm {

// What the file being replaced held when it was read, and the stamp that vouches for it.
struct ReadContent {
    PieceText text;
    FileStamp stamp;
};

// Another file whose mapped pages a new text holds (a kept original it was built from), and its
// stamp when it was read and hashed: the pages are those bytes only while it keeps that stamp.
struct MappedSource {
    QString path;
    FileStamp stamp;
    // The text is all of it, as read, and nothing needs it after the change: the new file may be
    // the very file (a hard link), neither written nor synced again.
    bool linkable = false;
};

// A new whole content for one file.
struct FileReplacement {
    QString path;
    PieceText text;
    // The modification time the new file gets (FileTimeTicks), so that a record of it can be
    // written in the same change; none keeps the time of writing.
    std::optional<std::int64_t> modified = std::nullopt;
    // Where text holds pieces of it, they are copied from the file by the system, as cp
    // copies, rather than written from memory; only while the file keeps that stamp.
    std::optional<ReadContent> read = std::nullopt;
    // The staged file is kept only while this file keeps its stamp, after the text is written.
    std::optional<MappedSource> source = std::nullopt;
    // Without read: the file's stamp when it was last found to hold what text was made from.
    // The change is committed only while it keeps it.
    std::optional<FileStamp> checked = std::nullopt;
};

// A file's modification time in the file clock's ticks, or nothing when it has none to give.
std::optional<std::int64_t> FileTimeTicks(const QString& path);

// Now, in the same ticks.
std::int64_t NowTicks();

// Replaces several files as one change. Each new content is first written and synced beside its
// file; a journal in the Mods folder then names them all before the first rename, and goes when
// the last is in place. After a crash at any moment the files are all old, or all new once
// RecoverJournal has run. A failure before the journal is committed changes nothing.
// The caller holds the folder's lock.
[[nodiscard]] Status ReplaceFiles(const AppFolder& folder,
                                  const std::vector<FileReplacement>& files);

// The checks ReplaceFiles makes before it writes anything: no folder, no read-only file, no
// link that leads nowhere.
[[nodiscard]] Status CheckReplaceable(const std::vector<FileReplacement>& files);

// Completes the change a crash interrupted (or drops one that was not committed yet), under
// the folder's lock. Returns what to tell the user once, or nothing when there was no journal.
// Each file is found again by its place in the folder, however this run names the folder, and
// a file changed through a link is finished through the same link. Nothing is touched unless
// every file of a committed change is found as the change left it; then the error names what
// is left, and the journal stays for a later run. A damaged journal is refused the same way.
[[nodiscard]] Result<std::optional<std::string>> RecoverJournal(const AppFolder& folder,
                                                                const FolderLock& lock);

// What every writer does first: takes the folder's lock (waiting up to wait for another writer)
// and finishes a change a crash interrupted, so that every decision is taken on what the disk
// holds. recovered is what recovery has to tell the user once, if anything. A recovery that
// fails lets the lock go; its message is followed by notStarted on a line of its own, if given.
struct LockedFolder {
    FolderLock lock;
    std::optional<std::string> recovered;
};
[[nodiscard]] Result<LockedFolder> LockAndRecover(
    const AppFolder& folder, std::string_view notStarted = {},
    std::chrono::milliseconds wait = FolderLock::kWait);

// Where the journal lives.
QString JournalPath(const AppFolder& folder);

}  // namespace qmm

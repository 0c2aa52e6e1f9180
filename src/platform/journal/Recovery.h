// Finishing or dropping a change a crash interrupted, and what every writer does first.
#pragma once

// A writer:  LockAndRecover (the lock, then RecoverJournal), its decisions on the disk as it
//            now is, then ReplaceFiles; the lock goes with the LockedFolder.
// A reader:  no lock and no recovery; PendingChangeNote says when its answer may be out of date.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FolderLock.h"
#include "platform/GameFolder.h"
#include "platform/Result.h"
#include "platform/TextFile.h"

namespace qmm {

// Completes the change a crash interrupted (or drops one that was not committed yet), under
// the folder's lock. Returns what to tell the user once, or nothing when there was no journal.
// Each file is found again by its place in the folder, however this run names the folder, and
// a file changed through a link is finished through the same link. Nothing is touched unless
// every file of a committed change is found as the change left it; then the error names what
// is left, and the journal stays for a later run. A damaged journal is refused the same way.
// Each step is taken only while lock is still held; once it is lost the journal stays too.
[[nodiscard]] Result<std::optional<std::string>> RecoverJournal(const GameFolder& folder,
                                                                const LockGuard& lock);

// What every writer does first: takes the folder's lock (waiting up to wait for another writer)
// and finishes a change a crash interrupted, so that every decision is taken on what the disk
// holds. recovered is what recovery has to tell the user once, if anything. A recovery that
// fails lets the lock go; its message is followed by notStarted on a line of its own, if given.
struct LockedFolder {
    FolderLock lock;
    std::optional<std::string> recovered;
};
[[nodiscard]] Result<LockedFolder> LockAndRecover(
    const GameFolder& folder, std::string_view notStarted = {},
    std::chrono::milliseconds wait = FolderLock::kWait);

// For the commands that only read: what to say when a change stands unfinished in the folder
// (under way in another process, or interrupted), or nothing when there is none.
std::optional<std::string> PendingChangeNote(const GameFolder& folder);

// What a reader took its answer from, as the file system tells it: the files every change
// replaces (the journal, the registry, the mod list and the history's index).
struct ReadMark {
    std::vector<std::optional<FileStamp>> stamps;
    bool operator==(const ReadMark&) const = default;
};
ReadMark MarkFiles(const GameFolder& folder);
// After a reader's answer: what to say when a change was made, or began, since before (its
// answer may mix files from before and after it), or nothing when none was.
std::optional<std::string> ChangedWhileReadNote(const GameFolder& folder, const ReadMark& before);

}  // namespace qmm

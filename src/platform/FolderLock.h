// The game folder's lock: one writer at a time.
#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/AppFolder.h"
#include "platform/Result.h"

class QLockFile;

namespace qmm {

// One writer at a time in an application folder: whatever writes there or finishes an
// interrupted change holds this lock, a file in the Mods folder, for as long as it works.
// A lock left by a process that died is taken over; one held by a live process is waited for
// a few seconds and then refused, with nothing changed.
class FolderLock {
public:
    static constexpr std::chrono::milliseconds kWait{5000};

    // Takes the lock, waiting up to wait for another writer to finish. The Mods folder must
    // exist. The error says who holds the lock, or why the lock file cannot be made.
    static Result<FolderLock> Take(const AppFolder& folder, std::chrono::milliseconds wait = kWait);

    FolderLock(FolderLock&&) noexcept;
    FolderLock& operator=(FolderLock&&) noexcept;
    ~FolderLock();

private:
    explicit FolderLock(std::unique_ptr<QLockFile> file);
    std::unique_ptr<QLockFile> m_file;
};

QString LockPath(const AppFolder& folder);

// For the commands that only read: what to say when a change stands unfinished in the folder
// (under way in another process, or interrupted), or nothing when there is none.
std::optional<std::string> PendingChangeNote(const AppFolder& folder);

}  // namespace qmm

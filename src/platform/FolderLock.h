#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <optional>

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

// The process that holds the folder's lock, while it runs; nothing when none does.
std::optional<qint64> LockHolder(const AppFolder& folder);

}  // namespace qmm

// The game folder's lock: one writer at a time.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/GameFolder.h"
#include "platform/Result.h"

class QLockFile;

namespace qmm {

// What a writer asks before each step of its commit that matters (staging its files, writing
// the journal, each rename): whether it still holds the folder's lock. Someone who deletes or
// replaces the lock file lets a second writer in; the first then stops, saying why.
class LockGuard {
public:
    [[nodiscard]] virtual Status StillHeld() const = 0;

protected:
    LockGuard() = default;
    LockGuard(const LockGuard&) = default;
    LockGuard& operator=(const LockGuard&) = default;
    ~LockGuard() = default;
};

// One writer at a time in a game folder: whatever writes there or finishes an
// interrupted change holds this lock, a file in the Mods folder, for as long as it works.
// A lock left by a process that died is taken over; one held by a live process is waited for
// a few seconds and then refused, with nothing changed.
class FolderLock final : public LockGuard {
public:
    static constexpr std::chrono::milliseconds kWait{5000};

    // Takes the lock, waiting up to wait for another writer to finish. The Mods folder must
    // exist. The error says who holds the lock, or why the lock file cannot be made. A lock path
    // that is anything but an ordinary file (a folder, a pipe, a link) is refused at once.
    static Result<FolderLock> Take(const GameFolder& folder,
                                   std::chrono::milliseconds wait = kWait);

    // Whether the file at the lock's path is still the very file this lock holds.
    [[nodiscard]] Status StillHeld() const override;

    FolderLock(FolderLock&&) noexcept;
    FolderLock& operator=(FolderLock&&) noexcept;
    ~FolderLock();

private:
    FolderLock(std::unique_ptr<QLockFile> file, QString path, std::uint64_t device,
               std::uint64_t inode);
    std::unique_ptr<QLockFile> m_file;
    QString m_path;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
};

// Mods/!Lock.txt by that very name, as the journal: only this program writes it, and a writer
// need not list a Mods folder of many mods to find it.
QString LockPath(const GameFolder& folder);

// The process that holds the folder's lock, while it runs; nothing when none does.
std::optional<qint64> LockHolder(const GameFolder& folder);

}  // namespace qmm

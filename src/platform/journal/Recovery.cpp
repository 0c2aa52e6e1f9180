#include "platform/journal/Recovery.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <expected>
#include <vector>

#include "platform/FileError.h"
#include "platform/TextFile.h"
#include "platform/journal/JournalFile.h"
#include "platform/journal/Staging.h"
#include "text/ContentHash.h"

namespace qmm {

namespace {

[[nodiscard]] Status RemoveJournal(const QString& path) {
    QFile journal(path);
    // Gone already: a writer whose lock was deleted under it took back its own uncommitted one.
    if (!journal.remove() && QFileInfo(path).exists())
        return Fail(ErrorKind::WriteFailed,
                    FileErrorText("remove", path, journal.errorString().toStdString()));
    return {};
}

// The file as shown to the user: where this run finds it in the folder.
QString Shown(const GameFolder& folder, const JournalEntry& entry) {
    return entry.name.isEmpty() ? entry.target : folder.Root() + QLatin1Char('/') + entry.name;
}

// Finds an entry's files as this run names the folder: the target and its staged file, or
// why they cannot be trusted to be the ones the change meant.
std::expected<JournalEntry, std::string> Locate(const GameFolder& folder,
                                                const JournalEntry& entry) {
    if (entry.name.isEmpty()) {
        // The previous version named its files as its own run named the folder.
        const QString canonicalRoot = QFileInfo(folder.Root()).canonicalFilePath();
        const QString canonicalDir =
            QFileInfo(QFileInfo(entry.target).absolutePath()).canonicalFilePath();
        const bool inside = !NameBelow(folder.Root(), entry.target).isEmpty() ||
                            (!canonicalRoot.isEmpty() && !canonicalDir.isEmpty() &&
                             !NameBelow(canonicalRoot, canonicalDir + QLatin1Char('/') +
                                                           QFileInfo(entry.target).fileName())
                                  .isEmpty());
        if (!inside) return std::unexpected("it is not inside " + DisplayPath(folder.Root()));
        return entry;
    }
    JournalEntry found = entry;
    const QString named = Shown(folder, entry);
    const QFileInfo info(named);
    if (!entry.link.isEmpty()) {
        // Finished through the same link, or not at all.
        if (!info.isSymLink()) return std::unexpected("it is no longer a link");
        if (QDir::cleanPath(info.canonicalFilePath()) != QDir::cleanPath(entry.link))
            return std::unexpected("the link no longer leads to " + DisplayPath(entry.link));
        found.target = entry.link;
    } else {
        if (info.isSymLink()) return std::unexpected("it has become a link since");
        found.target = named;
    }
    // The staged file keeps the name of its run, which the journal gave.
    found.staged = found.target + entry.staged.mid(entry.target.size());
    return found;
}

// The staged file as this program wrote it: an ordinary file, not a link put in its place.
bool IsStagedFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

// The hash of a file's content, as the journal's hash of it was made.
std::optional<QByteArray> HashOf(const QString& path, const QByteArray& like) {
    if (like.size() == 32) {
        const auto hash = FileContentHash(path);
        if (!hash) return std::nullopt;
        return QByteArray::fromStdString(*hash);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return std::nullopt;
    return hash.result().toHex();
}

// Whether a committed entry can be finished: its staged file holds the new content, or it is
// gone because the target holds it already.
std::optional<std::string> Unfinishable(const JournalEntry& entry) {
    if (IsStagedFile(entry.staged)) {
        if (!entry.hash.isEmpty() && HashOf(entry.staged, entry.hash) != entry.hash)
            return "its new content " + DisplayPath(entry.staged) + " is damaged";
        if (!entry.old.isEmpty() && HashOf(entry.target, entry.old) != entry.old)
            return "it was changed after the interrupted run read it, and its new content "
                   "would undo that";
        return std::nullopt;
    }
    if (QFileInfo(entry.staged).isSymLink() || QFileInfo(entry.staged).isDir())
        return DisplayPath(entry.staged) + " is not the file this program staged";
    if (!FileExists(entry.target)) return "it is missing, and so is its new content";
    if (!entry.hash.isEmpty() && HashOf(entry.target, entry.hash) != entry.hash)
        return "its new content is missing, and the file does not hold it";
    return std::nullopt;
}

std::string Listed(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += "\r\n" + line;
    return text;
}

}  // namespace

Result<std::optional<std::string>> RecoverJournal(const GameFolder& folder, const LockGuard& lock) {
    const QString path = JournalPath(folder);
    // A journal that was still being written: the change it was to name had not begun.
    bool removedAny = false;
    for (const auto& staged : LeftJournalStagedPaths(folder))
        removedAny = QFile::remove(staged) || removedAny;
    if (removedAny) SyncFolder(folder.ModsFolder());
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return std::optional<std::string>();
    // Every step from here changes files: each is made only while the lock is still held.
    const auto lockLost = [&](const Error& why) {
        return Fail(why.kind, why.message + "\r\nThe journal " + DisplayPath(path) +
                                  " of an interrupted change stays, so the next start "
                                  "finishes that change.");
    };

    const auto refuse = [&](const std::string& why) {
        return Fail(ErrorKind::Invalid,
                    "The journal " + DisplayPath(path) + " of an interrupted change is damaged (" +
                        why + "), so the change cannot be finished.\r\n" +
                        std::string(kNothingChanged) +
                        " Check the files of that change, then remove the journal.");
    };
    if (info.size() > kMaxJournalBytes) return refuse("it is larger than any journal");
    const auto text = ReadTextFile(path);
    if (!text) return std::unexpected(text.error());
    auto journal = ParseJournal(*text);
    if (!journal) return refuse(journal.error());

    std::vector<JournalEntry> entries;
    std::vector<std::string> left;
    entries.reserve(journal->entries.size());
    for (const auto& entry : journal->entries) {
        auto found = Locate(folder, entry);
        if (found)
            entries.push_back(std::move(*found));
        else
            left.push_back(DisplayPath(Shown(folder, entry)) + ": " + found.error());
    }

    if (journal->state == JournalState::Prepared) {
        // No file was replaced yet: only the staged files go, and any that cannot be found
        // again is named, since the journal that knew it goes too.
        if (auto held = lock.StillHeld(); !held) return lockLost(held.error());
        for (const auto& entry : entries) {
            const QFileInfo staged(entry.staged);
            if ((staged.exists() || staged.isSymLink()) && !QFile::remove(entry.staged))
                left.push_back(DisplayPath(entry.staged) + ": it cannot be removed");
        }
        if (auto removed = RemoveJournal(path); !removed) return std::unexpected(removed.error());
        SyncFolder(folder.ModsFolder());
        std::string message =
            "An earlier change was interrupted before it changed any file; "
            "nothing was changed.";
        if (!left.empty()) message += " These files of it were not touched:" + Listed(left);
        return std::optional<std::string>(message);
    }

    const auto unfinished = [&](std::string what) {
        return Fail(ErrorKind::WriteFailed,
                    "An earlier change was interrupted, and " + what + Listed(left) +
                        "\r\nThe journal " + DisplayPath(path) +
                        " stays, so the next start tries again. Remove it only once these files "
                        "are put right by hand.");
    };
    for (const auto& entry : entries)
        if (const auto why = Unfinishable(entry))
            left.push_back(DisplayPath(Shown(folder, entry)) + ": " + *why);
    if (!left.empty())
        return unfinished("it cannot be finished, so no file was touched. What stops it:");

    for (const auto& entry : entries) {
        if (!IsStagedFile(entry.staged)) continue;
        if (auto held = lock.StillHeld(); !held) return lockLost(held.error());
        if (auto moved = RenameOver(entry.staged, entry.target); !moved)
            left.push_back(moved.error().message);
    }
    if (!left.empty()) return unfinished("only part of it could be finished. Still left:");
    if (auto held = lock.StillHeld(); !held) return lockLost(held.error());
    if (auto removed = RemoveJournal(path); !removed) return std::unexpected(removed.error());
    SyncFolder(folder.ModsFolder());
    return std::optional<std::string>(
        "An earlier change was interrupted; it has now been completed.");
}

Result<LockedFolder> LockAndRecover(const GameFolder& folder, std::string_view notStarted,
                                    std::chrono::milliseconds wait) {
    auto lock = FolderLock::Take(folder, wait);
    if (!lock) return std::unexpected(lock.error());
    auto recovered = RecoverJournal(folder, *lock);
    if (!recovered) {
        Error error = recovered.error();
        if (!notStarted.empty()) error.message += "\r\n" + std::string(notStarted);
        return std::unexpected(std::move(error));
    }
    return LockedFolder{std::move(*lock), std::move(*recovered)};
}

std::optional<std::string> PendingChangeNote(const GameFolder& folder) {
    const QString journal = JournalPath(folder);
    if (!QFileInfo::exists(journal)) return std::nullopt;
    if (const auto pid = LockHolder(folder))
        return "A change is under way in this folder (process " + std::to_string(*pid) +
               "); this answer is from the files as they are now, before it ends.";
    return "An earlier change was interrupted; its journal " + DisplayPath(journal) +
           " stands. This answer is from the files as they are now; the next Patch, UnPatch, "
           "qmm recover or start of the manager finishes the change.";
}

ReadMark MarkFiles(const GameFolder& folder) {
    ReadMark mark;
    for (const QString& path : {JournalPath(folder), folder.RegistryPath(), folder.ModListPath(),
                                folder.ModsFolder() + QStringLiteral("/!History/Index.txt")})
        mark.stamps.push_back(StampOf(path));
    return mark;
}

std::optional<std::string> ChangedWhileReadNote(const GameFolder& folder, const ReadMark& before) {
    // Each file is replaced by a rename, so a change shows even when it kept sizes and times.
    if (MarkFiles(folder) == before) return std::nullopt;
    return std::string(
        "A change was made in this folder while this answer was read; it may mix "
        "files from before and after it. Ask again once the change is done.");
}

}  // namespace qmm

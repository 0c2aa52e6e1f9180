#include "platform/Journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "platform/TextFile.h"
#include "records/SaveSystem.h"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qmm {

namespace {

constexpr std::string_view kPrepared = "prepared";
constexpr std::string_view kCommitted = "committed";
const QString kStagedSuffix = QStringLiteral(".qmm-staged");

std::filesystem::path FsPath(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Makes a rename or removal in folder durable; QSaveFile syncs the file, not its folder.
void SyncFolder([[maybe_unused]] const QString& folder) {
#ifndef _WIN32
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

bool SyncFile(QFile& file) {
    if (!file.flush()) return false;
#ifdef _WIN32
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// Paths go into the journal as hex, so no character of a name can disturb the records.
std::string ToHex(const QString& path) {
    return QFile::encodeName(path).toHex().toStdString();
}

QString FromHex(const std::string& hex) {
    return QFile::decodeName(QByteArray::fromHex(QByteArray::fromStdString(hex)));
}

struct Entry {
    QString staged;
    QString target;
};

std::string JournalText(std::string_view state, const std::vector<Entry>& entries) {
    std::string text = "### Pending change of Quorrin's Mod Manager ###";
    AppendRecord(text, "State", state);
    AppendRecord(text, "Count", std::to_string(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        AppendRecord(text, "Staged" + std::to_string(i + 1), ToHex(entries[i].staged));
        AppendRecord(text, "Target" + std::to_string(i + 1), ToHex(entries[i].target));
    }
    return text;
}

void RemoveStaged(const std::vector<Entry>& entries) {
    for (const auto& entry : entries) QFile::remove(entry.staged);
}

[[nodiscard]] Status StageFile(const FileReplacement& file, const QString& staged) {
    QFile out(staged);
    // Unbuffered, so that a short write (full disk) is reported by the write itself.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return WriteError(file.path, out.errorString().toStdString());
    if (QFileInfo(file.path).exists())
        out.setPermissions(QFile::permissions(file.path) &
                           ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser));
    const auto fail = [&] {
        const auto reason = out.errorString().toStdString();
        out.close();
        QFile::remove(staged);
        return WriteError(file.path, reason);
    };
    // A full disk shows as a short write first; the next write gives the reason.
    for (std::size_t done = 0; done < file.text.size();) {
        const auto n = out.write(file.text.data() + done, qint64(file.text.size() - done));
        if (n <= 0) return fail();
        done += std::size_t(n);
    }
    if (!SyncFile(out)) return fail();
    out.close();
    if (file.modified) {
        // Only a record of what was written depends on it; a file system that keeps coarser
        // times makes the next check hash the file instead.
        std::error_code ignored;
        std::filesystem::last_write_time(
            FsPath(staged),
            std::filesystem::file_time_type(
                std::filesystem::file_time_type::duration(*file.modified)),
            ignored);
    }
    return {};
}

// The journal goes in place by a rename too, from a fixed name that recovery knows: a crash
// while it is written leaves no stray temporary file, only one that recovery removes.
QString JournalStagedPath(const AppFolder& folder) {
    return JournalPath(folder) + kStagedSuffix;
}

[[nodiscard]] Status WriteJournal(const AppFolder& folder, std::string_view state,
                                  const std::vector<Entry>& entries) {
    const QString path = JournalPath(folder);
    const QString staged = JournalStagedPath(folder);
    if (auto written = StageFile({path, JournalText(state, entries)}, staged); !written)
        return written;
    std::error_code error;
    std::filesystem::rename(FsPath(staged), FsPath(path), error);
    if (error) {
        QFile::remove(staged);
        return WriteError(path, error.message());
    }
    SyncFolder(folder.ModsFolder());
    return {};
}

// Renames every staged file over its target; a missing staged file was renamed already.
[[nodiscard]] Status RollForward(const std::vector<Entry>& entries) {
    for (const auto& entry : entries) {
        if (!QFileInfo::exists(entry.staged)) continue;
        std::error_code error;
        std::filesystem::rename(FsPath(entry.staged), FsPath(entry.target), error);
        if (error)
            return Fail(ErrorKind::WriteFailed,
                        FileErrorText("replace", entry.target, error.message()));
        SyncFolder(QFileInfo(entry.target).absolutePath());
    }
    return {};
}

}  // namespace

std::optional<std::int64_t> FileTimeTicks(const QString& path) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(FsPath(path), error);
    if (error) return std::nullopt;
    return std::int64_t(time.time_since_epoch().count());
}

std::int64_t NowTicks() {
    return std::int64_t(std::filesystem::file_time_type::clock::now().time_since_epoch().count());
}

QString JournalPath(const AppFolder& folder) {
    return *folder.ModsFile("!Journal.txt");
}

namespace {

// A link is replaced through: the file it leads to gets the new text, as it gave the old one.
QString ReplacedPath(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() ? info.canonicalFilePath() : path;
}

}  // namespace

Status CheckReplaceable(const std::vector<FileReplacement>& files) {
    for (const auto& file : files) {
        const auto refuse = [&](std::string_view why) {
            return NothingChanged(WriteError(file.path, why).error());
        };
        const QString path = ReplacedPath(file.path);
        if (path.isEmpty()) return refuse("it is a link that leads nowhere");
        const QFileInfo info(path);
        if (info.isDir()) return refuse("it is a folder");
        if (IsReadOnly(info)) return refuse(kReadOnlyFile);
    }
    return {};
}

Status ReplaceFiles(const AppFolder& folder, const std::vector<FileReplacement>& files) {
    if (files.empty()) return {};
    if (auto replaceable = CheckReplaceable(files); !replaceable) return replaceable;
    std::vector<Entry> entries;
    for (const auto& file : files) {
        const QString target = ReplacedPath(file.path);
        entries.push_back({target + kStagedSuffix, target});
    }

    // Named first, so that a crash while staging leaves nothing behind after recovery.
    const auto giveUp = [&](const Error& error) {
        RemoveStaged(entries);
        QFile::remove(JournalPath(folder));
        return NothingChanged(error);
    };
    if (auto prepared = WriteJournal(folder, kPrepared, entries); !prepared)
        return NothingChanged(prepared.error());
    for (std::size_t i = 0; i < files.size(); ++i)
        if (auto staged = StageFile(files[i], entries[i].staged); !staged)
            return giveUp(staged.error());
    if (auto committed = WriteJournal(folder, kCommitted, entries); !committed)
        return giveUp(committed.error());
    // From here on the change happens: what a failure leaves is finished by the next start.
    if (auto moved = RollForward(entries); !moved)
        return Fail(moved.error().kind,
                    moved.error().message +
                        "\r\nThe change is recorded and will be completed at the next start.");
    QFile::remove(JournalPath(folder));
    SyncFolder(folder.ModsFolder());
    return {};
}

Result<std::optional<std::string>> RecoverJournal(const AppFolder& folder) {
    const QString path = JournalPath(folder);
    // A journal that was still being written: the change it was to name had not begun.
    if (QFile::remove(JournalStagedPath(folder))) SyncFolder(folder.ModsFolder());
    auto text = ReadTextFile(path);
    if (!text) {
        if (text.error().kind == ErrorKind::NotFound) return std::optional<std::string>();
        return std::unexpected(text.error());
    }
    const auto state = FindRecord("State", *text);
    std::vector<Entry> entries;
    const auto count = std::strtoull(FindRecord("Count", *text).c_str(), nullptr, 10);
    for (unsigned long long i = 1; i <= count && i <= 100000; ++i) {
        const auto n = std::to_string(i);
        const auto staged = FromHex(FindRecord("Staged" + n, *text));
        const auto target = FromHex(FindRecord("Target" + n, *text));
        // Only our own staged files below the application folder are renamed or removed.
        if (staged != target + kStagedSuffix ||
            !QDir::cleanPath(target).startsWith(QDir::cleanPath(folder.Root()) + QLatin1Char('/')))
            continue;
        entries.push_back({staged, target});
    }
    std::string message;
    if (state == kCommitted) {
        if (auto moved = RollForward(entries); !moved) return std::unexpected(moved.error());
        message = "An earlier Patch or UnPatch was interrupted; it has now been completed.";
    } else {
        RemoveStaged(entries);
        message =
            "An earlier Patch or UnPatch was interrupted before it changed any file; "
            "nothing was changed.";
    }
    if (!QFile::remove(path))
        return Fail(ErrorKind::WriteFailed, "Cannot remove " + DisplayPath(path));
    SyncFolder(folder.ModsFolder());
    return std::optional<std::string>(message);
}

}  // namespace qmm

#include "patching/ChangeCommit.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <optional>
#include <set>

#include "mods/ManagerFileText.h"
#include "platform/TextFile.h"
#include "text/ContentHash.h"

namespace qmm {

namespace {

// Whether the file at path still holds text. A target that went, became a folder or was edited
// since it was read must not be replaced by a text worked out from what it was. The same stamp
// as at the read says so without reading the file again (true); a stamp that differs (a touch, a
// copy of the same bytes put in its place) leaves it to the bytes (false when they are the
// same), compared piece by piece so that a large target is not held twice. A text that shows
// the file as it is (mapped) would always compare equal: the file's hash is compared with the
// hash made when it was read.
// Where the bytes say so (false), checked is the stamp the file had before they were compared.
[[nodiscard]] Result<bool> StillAsRead(const QString& path, const PieceText& text,
                                       const std::optional<FileStamp>& stamp,
                                       std::optional<FileStamp>& checked) {
    const auto changed = [&](std::string_view why) {
        return NothingChanged(WriteError(path, why).error());
    };
    const auto now = StampOf(path);
    const QFileInfo info(path);
    if (!info.exists()) return changed("it is no longer there");
    if (!info.isFile()) return changed("it is no longer an ordinary file");
    if (info.size() != qint64(text.size())) return changed("it was changed since it was read");
    if (stamp && now == stamp) return true;
    checked = now;
    if (text.Live()) {
        const auto hash = FileContentHash(path);
        if (!hash || *hash != ContentHash(text)) return changed("it was changed since it was read");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return changed("it cannot be read again (" + file.errorString().toStdString() + ")");
    constexpr std::size_t kPiece = 256 * 1024;
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    for (auto span : text.Spans()) {
        while (!span.empty()) {
            const auto n = file.read(piece.get(), qint64(std::min(kPiece, span.size())));
            if (n <= 0 || span.substr(0, std::size_t(n)) != std::string_view(piece.get(), n))
                return changed("it was changed since it was read");
            span.remove_prefix(std::size_t(n));
        }
    }
    return false;
}

// Every write replaces a file by a rename, which would leave the file's other names (hard
// links) on the old file: each other name below the game folder is replaced too, by a link of
// the new file, in the same change. It is vouched for by its stamp now, just after the file's
// own check: the same file, unless something put another in its place. Names another write of
// the change replaces are left to it.
void AddOtherNames(const GameFolder& folder, std::vector<FileReplacement>& files,
                   const std::set<QString>& written) {
    std::vector<QString> reached;
    for (const auto& file : files) {
        const QFileInfo info(file.path);
        reached.push_back(info.isSymLink() ? ReachedPath(folder.Root(), file.path) : file.path);
    }
    const auto names = OtherNames(folder, reached);
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (const auto& name : names[i]) {
            if (written.contains(name)) continue;
            const auto stamp = StampOf(name);
            if (!stamp) continue;
            files.push_back({.path = name,
                             .text = {},
                             .vouched = CheckedStamp{*stamp},
                             .sameFileAs = files[i].path});
        }
    }
}

}  // namespace

Result<std::vector<FileReplacement>> PlanCommit(const GameFolder& folder,
                                                std::vector<PlannedWrite> writes,
                                                const RegistryChange& change) {
    return PlanCommit(folder, std::move(writes), std::vector<RegistryChange>{change}, {});
}

Result<std::vector<FileReplacement>> PlanCommit(const GameFolder& folder,
                                                std::vector<PlannedWrite> writes,
                                                const std::vector<RegistryChange>& changes,
                                                CommitExtras extras) {
    const QString registryPath = folder.RegistryPath();
    // Whether each stamp still holds: only then may the staging copy from the file itself.
    std::vector<bool> stamped;
    std::vector<std::optional<FileStamp>> checked(writes.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const auto& write = writes[i];
        auto same = StillAsRead(write.path, write.oldText, write.stamp, checked[i]);
        if (!same) return std::unexpected(same.error());
        stamped.push_back(*same);
        if (write.source && StampOf(write.source->path) != write.source->stamp)
            return NothingChanged(WriteError(write.path, DisplayPath(write.source->path) +
                                                             ", which it is built from, was "
                                                             "changed since it was read")
                                      .error());
    }

    // A mod may edit the registry itself, as any other file below the folder and under any
    // name that reaches it; the registry change then goes on top of the mod's text, so neither
    // is lost.
    std::vector<FileReplacement> files;
    files.reserve(writes.size() + 1 + extras.files.size());
    std::optional<PieceText> registryByMod;
    // By where the name leads: a hard link of the registry is another file's name too, which
    // the rename of the registry would leave behind with the mod's edit lost.
    const auto reached = [&folder](const QString& path) {
        const QString canonical = ReachedPath(folder.Root(), path);
        return canonical.isEmpty() ? path : canonical;
    };
    const QString registryIdentity = reached(registryPath);
    std::set<QString> written;
    for (const auto& write : writes) written.insert(reached(write.path));
    for (std::size_t i = 0; i < writes.size(); ++i) {
        auto& write = writes[i];
        if (reached(write.path) == registryIdentity) {
            registryByMod = std::move(write.newText);
        } else {
            // A stamp that still holds vouches for the text as read; else the file is vouched
            // for by the stamp its bytes were compared at.
            Vouched vouched = Unvouched{};
            if (stamped[i])
                vouched = ReadContent{std::move(write.oldText), *write.stamp};
            else if (checked[i])
                vouched = CheckedStamp{*checked[i]};
            files.push_back({.path = write.path,
                             .text = std::move(write.newText),
                             .vouched = std::move(vouched),
                             .modified = extras.modified,
                             .source = std::move(write.source)});
        }
    }
    AddOtherNames(folder, files, written);

    // The registry is read as every reader reads it and written back whole in the program's
    // form: a registry saved with LF line breaks (or as UTF-16) becomes CR LF, never half each.
    std::string registryText;
    if (registryByMod) {
        auto text = ManagerFileText(registryByMod->Flat());
        if (!text)
            return NothingChanged(
                WriteError(registryPath, "as the mod leaves it, " + text.error().message).error());
        registryText = std::move(*text);
    } else {
        // Read the registry before any target is written, so an unreadable one changes nothing.
        auto registry = ReadManagerFile(registryPath);
        if (!registry && registry.error().kind != ErrorKind::NotFound)
            return NothingChanged(registry.error());
        if (registry) registryText = std::move(*registry);
    }
    bool changed = registryByMod.has_value();
    for (const auto& change : changes)
        changed = ApplyRegistryChange(registryText, change) || changed;
    if (changed) files.push_back({registryPath, std::move(registryText)});
    for (auto& file : extras.files) files.push_back(std::move(file));
    if (auto replaceable = CheckReplaceable(files); !replaceable)
        return std::unexpected(replaceable.error());
    return files;
}

Status CommitChanges(const GameFolder& folder, const LockGuard& lock,
                     std::vector<PlannedWrite> writes, const RegistryChange& change) {
    if (auto held = lock.StillHeld(); !held) return NothingChanged(held.error());
    auto files = PlanCommit(folder, std::move(writes), change);
    if (!files) return std::unexpected(files.error());
    // The targets and the registry change together or not at all, also across a crash; the
    // history's files join them where a command has them.
    return ReplaceFiles(folder, lock, *files);
}

}  // namespace qmm

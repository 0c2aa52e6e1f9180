#include "catalogue/WritePhase.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>

#include "platform/OwnFileText.h"
#include "platform/TextFile.h"

namespace qmm {

namespace {

// Whether the file at path still holds text, compared in pieces so a large target is not held
// twice. A target that went, became a folder or was edited since it was read must not be
// replaced by a text worked out from what it was.
[[nodiscard]] Status StillAsRead(const QString& path, std::string_view text) {
    const auto changed = [&](std::string_view why) {
        return NothingChanged(WriteError(path, why).error());
    };
    const QFileInfo info(path);
    if (!info.exists()) return changed("it is no longer there");
    if (!info.isFile()) return changed("it is no longer an ordinary file");
    if (info.size() != qint64(text.size())) return changed("it was changed since it was read");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return changed("it cannot be read again (" + file.errorString().toStdString() + ")");
    std::string piece(std::min<std::size_t>(text.size(), 1 << 20), '\0');
    for (std::size_t done = 0; done < text.size();) {
        const auto n = file.read(piece.data(), qint64(std::min(piece.size(), text.size() - done)));
        if (n <= 0 ||
            text.substr(done, std::size_t(n)) != std::string_view(piece.data(), std::size_t(n)))
            return changed("it was changed since it was read");
        done += std::size_t(n);
    }
    return {};
}

}  // namespace

Result<std::vector<FileReplacement>> PlanCommit(const AppFolder& folder,
                                                std::vector<PlannedWrite> writes,
                                                const RegistryChange& change) {
    return PlanCommit(folder, std::move(writes), std::vector<RegistryChange>{change}, {});
}

Result<std::vector<FileReplacement>> PlanCommit(const AppFolder& folder,
                                                std::vector<PlannedWrite> writes,
                                                const std::vector<RegistryChange>& changes,
                                                CommitExtras extras) {
    const QString registryPath = folder.RegistryPath();
    for (const auto& write : writes)
        if (auto same = StillAsRead(write.path, write.oldText); !same)
            return std::unexpected(same.error());

    // A mod may edit the registry itself, as any other file below the folder and under any
    // name that reaches it; the registry change then goes on top of the mod's text, so neither
    // is lost.
    std::vector<FileReplacement> files;
    files.reserve(writes.size() + 1 + extras.files.size());
    std::optional<std::string> registryByMod;
    const QString registryIdentity = FileIdentity(registryPath);
    for (auto& write : writes) {
        if (FileIdentity(write.path) == registryIdentity)
            registryByMod = std::move(write.newText);
        else
            files.push_back({write.path, std::move(write.newText), extras.modified});
    }

    // The registry is read as every reader reads it and written back whole in the program's
    // form: a registry saved with LF line breaks (or as UTF-16) becomes CR LF, never half each.
    std::string registryText;
    if (registryByMod) {
        auto text = OwnFileText(std::move(*registryByMod));
        if (!text)
            return NothingChanged(
                WriteError(registryPath, "as the mod leaves it, " + text.error().message).error());
        registryText = std::move(*text);
    } else {
        // Read the registry before any target is written, so an unreadable one changes nothing.
        auto registry = ReadOwnFile(registryPath);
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

Status CommitChanges(const AppFolder& folder, std::vector<PlannedWrite> writes,
                     const RegistryChange& change) {
    auto files = PlanCommit(folder, std::move(writes), change);
    if (!files) return std::unexpected(files.error());
    // The targets and the registry change together or not at all, also across a crash; the
    // history's files join them where a command has them.
    return ReplaceFiles(folder, *files);
}

}  // namespace qmm

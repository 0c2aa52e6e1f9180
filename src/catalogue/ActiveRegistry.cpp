#include "catalogue/ActiveRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <unordered_set>

#include "catalogue/NoCaseSearch.h"
#include "platform/Journal.h"
#include "platform/TextFile.h"
#include "records/RemoveEnterD.h"
#include "records/SaveSystem.h"

namespace qmm {

namespace {

std::string Folded(std::string_view text) {
    std::string folded(text);
    for (auto& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// The part of a record name that a header line files it under: up to its first "'>".
std::string_view HeaderKey(std::string_view name) {
    return name.substr(0, name.find(kHeaderClose));
}

}  // namespace

InstalledMods::InstalledMods(std::string_view registryText) : m_index(registryText) {
    std::unordered_set<std::string_view> seen;
    CutLines(registryText, [&](std::string_view raw) {
        const auto line = RemoveEnterDView(raw);
        if (!line.starts_with(kHeaderOpen)) return true;
        const auto afterOpen = line.substr(kHeaderOpen.size());
        if (afterOpen.find(kHeaderClose) == std::string_view::npos) return true;
        const auto key = HeaderKey(afterOpen);
        if (seen.insert(key).second) m_spellings[Folded(key)].push_back(key);
        return true;
    });
}

bool InstalledMods::Has(std::string_view modName) const {
    // A name holding "'>" folds only the part before it; no real mod name holds one.
    const auto key = HeaderKey(modName);
    const auto found = m_spellings.find(Folded(key));
    if (found == m_spellings.end()) return false;
    for (const auto spelling : found->second) {
        const auto name = std::string(spelling) + std::string(modName.substr(key.size()));
        if (m_index.HasValue(name)) return true;
    }
    return false;
}

std::string RegistryLine(std::string_view modName) {
    return "<Name='" + std::string(modName) + "'><Data>Enabled</Data>";
}

bool RemoveRegistryLine(std::string& registryText, std::string_view modName) {
    const auto line = RegistryLine(modName);
    if (ReplaceFirstNoCase(registryText, line + std::string(kCrLf), {})) return true;
    // A last line edited by hand may lack its CR LF.
    if (registryText.size() < line.size()) return false;
    const auto start = registryText.size() - line.size();
    if (start > 0 && registryText[start - 1] != '\n') return false;
    if (!EqualNoCase(std::string_view(registryText).substr(start), line)) return false;
    registryText.erase(start);
    return true;
}

namespace {

// Whether the file at path still holds text, compared in pieces so a large target is not held
// twice. A target that went, became a folder or was edited since it was read must not be
// replaced by a text worked out from what it was.
Status StillAsRead(const QString& path, std::string_view text) {
    const auto changed = [&](std::string_view why) {
        return Fail(ErrorKind::WriteFailed, "Cannot write " + DisplayPath(path) + ": " +
                                                std::string(why) + "\r\nNothing was changed.");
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
    const QString registryPath = folder.RegistryPath();
    for (const auto& write : writes)
        if (auto same = StillAsRead(write.path, write.oldText); !same)
            return std::unexpected(same.error());

    // A mod may edit the registry itself, as any other file below the folder; the registry
    // change then goes on top of the mod's text, so neither is lost.
    std::vector<FileReplacement> files;
    files.reserve(writes.size() + 1);
    std::optional<std::string> registryByMod;
    for (auto& write : writes) {
        if (write.path == registryPath)
            registryByMod = std::move(write.newText);
        else
            files.push_back({write.path, std::move(write.newText)});
    }

    std::string registryText;
    if (registryByMod) {
        registryText = std::move(*registryByMod);
    } else {
        // Read the registry before any target is written, so an unreadable one changes nothing.
        auto registry = ReadTextFile(registryPath);
        if (!registry && registry.error().kind != ErrorKind::NotFound)
            return Fail(registry.error().kind,
                        registry.error().message + "\r\nNothing was changed.");
        if (registry) registryText = std::move(*registry);
    }
    const bool removed = change.kind == RegistryChange::Kind::Remove &&
                         RemoveRegistryLine(registryText, change.modName);

    if (change.kind == RegistryChange::Kind::Append) {
        // The same text AppendLine would leave: a last line without its CR LF gets one first.
        if (!registryText.empty() && !registryText.ends_with(kCrLf)) registryText += kCrLf;
        registryText += RegistryLine(change.modName);
        registryText += kCrLf;
        files.push_back({registryPath, std::move(registryText)});
    } else if (removed || registryByMod) {
        files.push_back({registryPath, std::move(registryText)});
    }
    if (auto replaceable = CheckReplaceable(files); !replaceable)
        return std::unexpected(replaceable.error());
    return files;
}

Status CommitChanges(const AppFolder& folder, std::vector<PlannedWrite> writes,
                     const RegistryChange& change) {
    auto files = PlanCommit(folder, std::move(writes), change);
    if (!files) return std::unexpected(files.error());
    // The targets and the registry change together or not at all, also across a crash.
    return ReplaceFiles(folder, *files);
}

}  // namespace qmm

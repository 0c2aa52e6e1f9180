#include "catalogue/ActiveRegistry.h"

#include "catalogue/NoCaseSearch.h"
#include "platform/TextFile.h"
#include "records/SaveSystem.h"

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

// Puts back the old text of the targets already replaced, newest first.
std::string Restore(const std::vector<PlannedWrite>& writes, std::size_t written) {
    std::string failures;
    while (written-- > 0) {
        if (const auto restored = WriteTextFile(writes[written].path, writes[written].oldText);
            !restored)
            failures += "\r\n" + restored.error().message;
    }
    if (failures.empty())
        return "\r\nThe files already written were restored; nothing was changed.";
    return "\r\nThese files could not be restored and hold the mod's changes:" + failures;
}

}  // namespace

Status CommitChanges(const AppFolder& folder, const std::vector<PlannedWrite>& writes,
                     const RegistryChange& change) {
    const QString registryPath = folder.RegistryPath();
    // Read the registry before any target is written, so an unreadable one changes nothing.
    auto registry = ReadTextFile(registryPath);
    const bool registryMissing = !registry && registry.error().kind == ErrorKind::NotFound;
    if (!registry && !registryMissing)
        return Fail(registry.error().kind, registry.error().message + "\r\nNothing was changed.");
    std::string registryText = registry ? std::move(*registry) : std::string();
    const bool removed = change.kind == RegistryChange::Kind::Remove &&
                         RemoveRegistryLine(registryText, change.modName);

    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (const auto written = WriteTextFile(writes[i].path, writes[i].newText); !written)
            return Fail(ErrorKind::WriteFailed, written.error().message + Restore(writes, i));
    }

    Status done;
    if (change.kind == RegistryChange::Kind::Append) {
        done = AppendLine(registryPath, RegistryLine(change.modName));
    } else if (removed) {
        done = WriteTextFile(registryPath, registryText);
    }
    if (!done)
        return Fail(ErrorKind::WriteFailed, done.error().message + Restore(writes, writes.size()));
    return {};
}

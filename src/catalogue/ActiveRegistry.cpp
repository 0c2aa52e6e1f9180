#include "catalogue/ActiveRegistry.h"

#include "catalogue/NoCaseSearch.h"
#include "platform/Journal.h"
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

    std::vector<FileReplacement> files;
    files.reserve(writes.size() + 1);
    for (const auto& write : writes) files.push_back({write.path, write.newText});
    if (change.kind == RegistryChange::Kind::Append) {
        // The same text AppendLine would leave: a last line without its CR LF gets one first.
        if (!registryText.empty() && !registryText.ends_with(kCrLf)) registryText += kCrLf;
        registryText += RegistryLine(change.modName);
        registryText += kCrLf;
        files.push_back({registryPath, std::move(registryText)});
    } else if (removed) {
        files.push_back({registryPath, std::move(registryText)});
    }
    // The targets and the registry change together or not at all, also across a crash.
    if (auto replaced = ReplaceFiles(folder, files); !replaced) return replaced;
    return {};
}

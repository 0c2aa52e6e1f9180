#include "catalogue/ActiveRegistry.h"

#include <algorithm>

#include "catalogue/NoCaseSearch.h"
#include "platform/OwnFileText.h"
#include "records/SaveSystem.h"

namespace qmm {

bool IsInstalled(std::string_view registryText, std::string_view modName) {
    return !FindRecord(modName, registryText).empty();
}

bool IsInstalled(const AppFolder& folder, std::string_view modName) {
    const auto registry = ReadOwnFile(folder.RegistryPath());
    return registry && IsInstalled(*registry, modName);
}

std::string RegistryLine(std::string_view modName) {
    return "<Name='" + std::string(modName) + "'><Data>Enabled</Data>";
}

bool RemoveRegistryLine(std::string& registryText, std::string_view modName) {
    const auto line = RegistryLine(modName);
    if (ReplaceFirstNoCase(registryText, line + std::string(kCrLf), {})) return true;
    // A line edited by hand may lack its CR LF (the last one) or carry spaces or tabs after its
    // closing tag, and still reads as installed; it goes with its line break.
    const std::string_view text(registryText);
    for (std::size_t start = 0; start < text.size();) {
        const auto lineEnd = std::min(text.find(kCrLf, start), text.size());
        const auto next = std::min(lineEnd + kCrLf.size(), text.size());
        if (EqualNoCase(TrimTrailingBlanks(text.substr(start, lineEnd - start)), line)) {
            registryText.erase(start, next - start);
            return true;
        }
        start = next;
    }
    return false;
}

bool ApplyRegistryChange(std::string& registryText, const RegistryChange& change) {
    if (change.kind == RegistryChange::Kind::Remove)
        return RemoveRegistryLine(registryText, change.modName);
    if (!registryText.empty() && !registryText.ends_with(kCrLf)) registryText += kCrLf;
    registryText += RegistryLine(change.modName);
    registryText += kCrLf;
    return true;
}

}  // namespace qmm

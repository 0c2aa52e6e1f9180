#include "catalogue/ActiveRegistry.h"

#include "catalogue/NoCaseSearch.h"
#include "records/SaveSystem.h"

namespace qmm {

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

bool ApplyRegistryChange(std::string& registryText, const RegistryChange& change) {
    if (change.kind == RegistryChange::Kind::Remove)
        return RemoveRegistryLine(registryText, change.modName);
    if (!registryText.empty() && !registryText.ends_with(kCrLf)) registryText += kCrLf;
    registryText += RegistryLine(change.modName);
    registryText += kCrLf;
    return true;
}

}  // namespace qmm

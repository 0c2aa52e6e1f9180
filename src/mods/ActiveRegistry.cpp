#include "mods/ActiveRegistry.h"

#include <algorithm>

#include "mods/ManagerFileText.h"
#include "records/RemoveEnterD.h"
#include "records/SaveSystem.h"
#include "text/AsciiCase.h"
#include "text/NoCaseSearch.h"

namespace qmm {

namespace {

constexpr std::size_t kScannedSpellings = 4;

}  // namespace

std::size_t InstalledMods::NoCaseHash::operator()(std::string_view name) const {
    // FNV-1a over the folded bytes.
    std::size_t hash = 14695981039346656037ull;
    for (const char c : name) {
        hash ^= FoldAscii(static_cast<unsigned char>(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

bool InstalledMods::NoCaseEqual::operator()(std::string_view a, std::string_view b) const {
    return EqualNoCase(a, b);
}

InstalledMods::InstalledMods(std::string_view registryText) : m_index(registryText) {
    m_spellings.reserve(static_cast<std::size_t>(
        std::count(registryText.begin(), registryText.end(), '\r') + 1));
    CutLines(registryText, [&](std::string_view raw) {
        const auto key = HeaderLineKey(RemoveEnterDView(raw));
        if (!key) return true;
        auto& spellings = m_spellings[*key];
        if (std::find(spellings.begin(), spellings.end(), *key) == spellings.end())
            spellings.push_back(*key);
        return true;
    });
}

bool InstalledMods::Has(std::string_view modName) const {
    // A name holding "'>" folds only the part before it; no real mod name holds one.
    const auto key = HeaderKey(modName);
    const auto found = m_spellings.find(key);
    if (found == m_spellings.end()) return false;
    const auto rest = modName.substr(key.size());
    for (const auto spelling : found->second) {
        if (rest.empty() ? m_index.HasValue(spelling)
                         : m_index.HasValue(std::string(spelling) + std::string(rest)))
            return true;
    }
    return false;
}

bool IsInstalled(std::string_view registryText, std::string_view modName) {
    // One name needs no index: the spellings of its key, then each one's record, by scans.
    const auto key = HeaderKey(modName);
    std::vector<std::string_view> spellings;
    bool many = false;
    CutLines(registryText, [&](std::string_view raw) {
        const auto found = HeaderLineKey(RemoveEnterDView(raw));
        if (found && EqualNoCase(*found, key) &&
            std::find(spellings.begin(), spellings.end(), *found) == spellings.end()) {
            spellings.push_back(*found);
            // A registry of many spellings of one name would cost a scan each.
            many = spellings.size() > kScannedSpellings;
        }
        return !many;
    });
    if (many) return InstalledMods(registryText).Has(modName);
    const auto rest = modName.substr(key.size());
    return std::any_of(spellings.begin(), spellings.end(), [&](std::string_view spelling) {
        return !FindRecord(std::string(spelling) + std::string(rest), registryText).empty();
    });
}

bool IsInstalled(const GameFolder& folder, std::string_view modName) {
    const auto registry = ReadManagerFile(folder.RegistryPath());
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
    AppendCrLfLine(registryText, RegistryLine(change.modName));
    return true;
}

}  // namespace qmm

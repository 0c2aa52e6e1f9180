// The registry of installed mods, Mods/!Active.txt: reading it and the changes to it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/GameFolder.h"
#include "records/RecordIndex.h"

namespace qmm {

// The active-mod registry: one "<Name='mod'><Data>Enabled</Data>" line per Patch run.

// Which mods a registry text holds as installed: a mod is one mod in any ASCII letter case, as
// its definition file is found, so a record of the name in any case that holds a value (as
// FindRecord reads it) counts. Built once for many names; the text must outlive it.
class InstalledMods {
public:
    explicit InstalledMods(std::string_view registryText);

    bool Has(std::string_view modName) const;

private:
    // A name's hash and equality ignoring ASCII letter case, so that no folded copy is made of
    // any name, filed or looked up: a registry may list thousands of mods.
    struct NoCaseHash {
        std::size_t operator()(std::string_view name) const;
    };
    struct NoCaseEqual {
        bool operator()(std::string_view a, std::string_view b) const;
    };

    RecordIndex m_index;
    // Record names as they stand, filed ignoring letter case (each spelling only once).
    std::unordered_map<std::string_view, std::vector<std::string_view>, NoCaseHash, NoCaseEqual>
        m_spellings;
};

// Whether a registry text records the mod, in any letter case: InstalledMods's answer for one
// name, without its index. For many names, build InstalledMods once.
bool IsInstalled(std::string_view registryText, std::string_view modName);
// The same for the folder's registry, read now; a missing or unreadable one records nothing.
bool IsInstalled(const GameFolder& folder, std::string_view modName);

// The registry line of a mod, without its CR LF.
std::string RegistryLine(std::string_view modName);

// Takes out the first registry line of the name, letter case ignored. Failing that, the first
// line that matches once the spaces and tabs after it are ignored, or a matching last line
// without its CR LF. Returns whether a line went.
bool RemoveRegistryLine(std::string& registryText, std::string_view modName);

struct RegistryChange {
    enum class Kind { Append, Remove };
    Kind kind = Kind::Append;
    std::string modName;
};

// Append adds the mod's line with its CR LF, after giving a last line without one its CR LF
// (AppendCrLfLine); Remove is RemoveRegistryLine. Returns whether the text changed.
bool ApplyRegistryChange(std::string& registryText, const RegistryChange& change);

}  // namespace qmm

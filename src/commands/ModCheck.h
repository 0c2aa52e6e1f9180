// What Patch would do and meet for one mod, worked out without writing: "qmm check".
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "platform/GameFolder.h"
#include "platform/Result.h"

namespace qmm {

// What a mod would do on the game folder as it is now, and whether Patch would take it, worked
// out by the patch engine without writing anything: the core of "qmm check" and of the
// manager's "Check this mod".

enum class CheckLevel {
    Note,     // what the mod will do
    Warning,  // Patch goes through, but maybe not as meant
    Refusal,  // Patch would be refused
};

struct CheckFinding {
    CheckLevel level = CheckLevel::Note;
    std::string line;  // one line: "Function 2 (data\units.ini): warning: ..."
};

// The report on one mod definition.
struct ModCheck {
    std::string heading;
    std::vector<CheckFinding> findings;
    bool definition = true;  // false for an archive's readme and the like: no summary

    CheckLevel Worst() const;
};

struct CheckReport {
    std::vector<ModCheck> mods;

    CheckLevel Worst() const;
    // Per mod its heading, one line per finding and a summary, CR LF apart.
    std::string Text() const;
};

// The findings on a definition text (as ReadManagerFile gives it), on the folder as it is now:
// per function the target as resolved or missing, the type known or skipped, how often the
// text to find occurs (and where), whether the text to add is there already and the line
// breaks of the mod's texts against the target's; then records beyond Amount, records no
// reader reads, and functions Amount names that have no records.
ModCheck CheckModText(const GameFolder& folder, std::string_view text, std::string heading);

// A mod by name: its definition in the Mods folder, with the installed mods it conflicts with
// (changing the same text, from the change history); an installed mod is a refusal, since
// Patch is not offered for it. An error when there is no such definition.
Result<CheckReport> CheckNamedMod(const GameFolder& folder, std::string_view name);

// A definition file or a .zip or .7z archive anywhere (a download not added yet); each
// definition also says the name "qmm add" would give it, whether that name can be added, and
// the installed mods it conflicts with.
Result<CheckReport> CheckModFile(const GameFolder& folder, const QString& path);

}  // namespace qmm

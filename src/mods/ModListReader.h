// The mod list file, Mods/!Mods.txt: the sorted list, the overview, and its rewrite.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/GameFolder.h"
#include "platform/Result.h"
#include "state/Veriables.h"

namespace qmm {

// What the manager shows of the mod list file: the sorted mod list and the overview text.
struct ModListState {
    std::vector<std::string> ModList;  // sorted ignoring case; equal names in the order added
    std::string Overview;              // "name = On" / "name = Off", CR LF apart
};

// Each line of text cleaned (RemoveEnterD, RemoveComment, RemoveSpaces) into a mod name.
std::vector<std::string> ModNames(std::string_view text);

// Puts names in the mod list's order: ascending ignoring letter case, equal names as they came.
void SortModNames(std::vector<std::string>& names);

// The mod list file's text for names in list order, as LoadModList writes it: CR LF apart,
// no line break after the last.
std::string ModListFileText(const std::vector<std::string>& names);

// Appends one line per line of a mod list text to overview: the mod name, then " = On" when
// the registry text records it (IsInstalled) and " = Off" when not; lineBreak goes between
// lines. The manager window and qmm list both show this.
void AppendOverview(std::string& overview, std::string_view modListText,
                    std::string_view registryText, std::string_view lineBreak);

// What ModListReader builds from a mod list text.
enum class ModListMode { List, Overview };

// List mode adds every name of text to state.ModList at its sorted place; overview mode
// appends one line per name to state.Overview, reading the registry once. Neither empties its
// target first. A registry that exists but cannot be read is returned as an error, after the
// overview was built with every mod "Off".
[[nodiscard]] Status ModListReader(std::string_view text, ModListMode mode,
                                   const GameFolder& folder, ModListState& state);

// Whether LoadModList writes the file back in normal form.
enum class ModListFile { Rewrite, ReadOnly };

// Loads the mod list file into the empty state.ModList and rewrites it in normal form.
// A missing file or Mods folder reads as the empty text and the rewrite creates it. A file that
// cannot be read loads as one empty entry and is left alone; a failed rewrite is returned as an
// error after the list was loaded. ReadOnly (when the folder's lock is held elsewhere) only
// reads the file.
[[nodiscard]] Status LoadModList(const GameFolder& folder, ModListState& state,
                                 ModListFile file = ModListFile::Rewrite);

// Rebuilds state.Overview from the mod list file; vars.WorkText holds that file's text after.
[[nodiscard]] Status RefreshModOverview(const GameFolder& folder, Veriables& vars,
                                        ModListState& state);

}  // namespace qmm

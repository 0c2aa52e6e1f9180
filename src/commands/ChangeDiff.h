// The unified diff of a planned write, as qmm --dry-run prints it and the preview shows it.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "patching/PatchEngine.h"
#include "platform/GameFolder.h"

namespace qmm {

// The path of a planned write below the game folder, in the file system's bytes: the name the
// diff's headers give it.
std::string DiffName(const GameFolder& folder, const QString& path);

// The unified diff of one planned write under the header name: of its bytes, or of its text as
// UTF-8 for a UTF-16 file; empty when nothing changes.
std::string PlannedDiff(const PlannedWrite& change, std::string_view name);

// The diffs of every planned write, one after the other, as a window shows them: a control in a
// file name would break the diff's lines, so it shows as "?".
std::string PlannedDiffText(const GameFolder& folder, const std::vector<PlannedWrite>& changes);

}  // namespace qmm

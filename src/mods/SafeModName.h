// Which mod names are safe as a file name, a list line and a record name.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/Result.h"

namespace qmm {

// Mod names come from downloaded definitions and become a file name in the Mods folder, a
// line of the mod list and a record name in the registry.

inline constexpr std::size_t kMaxModNameBytes = 128;

// Refuses (Invalid, the message says why) a name that is not a safe file name on Windows and
// here, or that the mod list or the registry would read back as another name: empty, longer
// than kMaxModNameBytes, not UTF-8, control or invisible formatting characters, \ / : * ? " < >
// |, a leading space, a trailing dot or space, ";" (a comment in the mod list), a leading "!"
// (the manager's own files) and the device names of Windows (CON, NUL, COM1, ...).
// An accepted name reads back unchanged from the mod list and stays in the Mods folder.
Status CheckModName(std::string_view name);

}  // namespace qmm

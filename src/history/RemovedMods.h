// Where "qmm remove" keeps the definitions of the mods it takes off the list.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "platform/GameFolder.h"
#include "platform/Result.h"
#include "platform/journal/Staging.h"

namespace qmm {

// Where "qmm remove" keeps the definitions of the mods it takes off the list, so that nothing
// a user downloaded is lost and "qmm add" on the kept file brings the mod back:
// Mods/!History/removed/<name>.txt, the definition's bytes as they were.

// Mods/!History/removed.
QString RemovedModsFolder(const GameFolder& folder);

// The kept definition of a mod name (which CheckModName accepts).
QString KeptDefinitionPath(const GameFolder& folder, std::string_view modName);

// Makes the keeping's folder and returns the file replacement that keeps bytes as the mod's
// definition, to go into the same change as the list without it. A definition kept earlier
// under the name is replaced by the newer one.
Result<FileReplacement> KeepRemovedDefinition(const GameFolder& folder, std::string_view modName,
                                              std::string bytes);

// The last step of a remove, which comes after its change of the list and the kept copy: the
// definition in Mods goes. A run killed between them leaves a definition that no list line
// names and whose bytes are its kept copy's; this deletes each such definition (nothing is lost,
// its bytes are kept) and returns their names. The caller holds the folder's lock.
std::vector<std::string> FinishRemovals(const GameFolder& folder);

// What finishing them tells, or the empty text for none.
std::string FinishedRemovalsText(const std::vector<std::string>& names);

}  // namespace qmm

// The manager's own files read alike in every line-break and byte order mark form.
#pragma once

#include <QString>
#include <string>

#include "platform/Result.h"

namespace qmm {

// The manager's own files (the mod list, the registry, mod definitions) as people save them.
// A text in the form the program writes (CR LF, no byte order mark, 8-bit) comes back as it is.
// Otherwise a UTF-8 byte order mark is dropped, a text that starts with a UTF-16 byte order
// mark (either byte order) is decoded to UTF-8, and every lone CR and lone LF becomes CR LF.
// Invalid UTF-16 is refused (Invalid) rather than guessed at.
[[nodiscard]] Result<std::string> ManagerFileText(std::string bytes);

// ReadTextFile, then ManagerFileText; the error names the path.
[[nodiscard]] Result<std::string> ReadManagerFile(const QString& path);

}  // namespace qmm

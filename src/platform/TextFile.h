#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "platform/FileError.h"
#include "platform/Result.h"

namespace qmm {

// Whole-file helpers. Texts are bytes: read and written exactly, no line-ending change.

// NotFound when there is no such file; ReadFailed for a folder, a pipe or anything else that
// is not an ordinary file, and for an unreadable one.
[[nodiscard]] Result<std::string> ReadTextFile(const QString& path);

// Replaces the file crash-safely (temporary file, flush, rename; permissions, owner and group
// kept as far as this user may): after a crash it holds the old or the new content, never a mix.
[[nodiscard]] Status WriteTextFile(const QString& path, std::string_view text);

// True for an ordinary file (links followed); "*" and "?" are ordinary characters.
bool FileExists(const QString& path);

// Adds line + CR LF at the end, creating a missing file. A last line that lacks its CR LF gets
// one first, so two lines never merge. Replaces the file crash-safely like WriteTextFile.
[[nodiscard]] Status AppendLine(const QString& path, std::string_view line);

}  // namespace qmm

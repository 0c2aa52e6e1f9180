// One wording for file errors, and "Nothing was changed.".
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "platform/Result.h"

class QFileInfo;

namespace qmm {

// One wording for what went wrong with a file, so that a sentence reads the same wherever it
// is built and whether a window or qmm shows it.

// A native path for messages.
std::string DisplayPath(const QString& path);

// "Cannot <doing> <path>: <reason>", the path as users see it.
std::string FileErrorText(std::string_view doing, const QString& path, std::string_view reason);

// "Cannot read <path>: <reason>", of kind NotFound or ReadFailed.
[[nodiscard]] std::unexpected<Error> ReadError(ErrorKind kind, const QString& path,
                                               std::string_view reason);

// "Cannot write <path>: <reason>", of kind WriteFailed.
[[nodiscard]] std::unexpected<Error> WriteError(const QString& path, std::string_view reason);

// The last line of a message about a change that was refused or given up before any file
// changed.
inline constexpr std::string_view kNothingChanged = "Nothing was changed.";

// The error with kNothingChanged on a line of its own after its message.
[[nodiscard]] std::unexpected<Error> NothingChanged(const Error& error);

// A refusal that gives its reason on the same line: "Nothing was changed: " + why.
std::string NothingChangedBecause(std::string_view why);

// The reason given for a read-only file.
inline constexpr std::string_view kReadOnlyFile = "the file is read-only";

// A file that is there and that this process may not write, or whose permissions let nobody
// write it: read-only to its owner, even where this process could write it anyway (as root).
bool IsReadOnly(const QFileInfo& info);

}  // namespace qmm

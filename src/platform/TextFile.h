// Whole files as bytes: read, write crash-safely, stamp, compare.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileError.h"
#include "platform/Result.h"
#include "text/ContentHash.h"
#include "text/PieceText.h"

namespace qmm {

// Whole-file helpers. Texts are bytes: read and written exactly, no line-ending change.

// NotFound when there is no such file; ReadFailed for a folder, a pipe or anything else that
// is not an ordinary file, and for an unreadable one.
[[nodiscard]] Result<std::string> ReadTextFile(const QString& path);

// The content hash of a file's whole content, read in pieces so a large file is not held in
// memory.
[[nodiscard]] Result<std::string> FileContentHash(const QString& path);

// What the file system says of a file: which file it is, its size, when its content and when
// anything of it last changed. A file that another program writes, replaces, truncates or
// touches gets another stamp.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch
    std::int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at path (links followed), or nothing when there is none to give.
std::optional<FileStamp> StampOf(const QString& path);
// The same for an open file (a POSIX descriptor).
std::optional<FileStamp> StampOf(int descriptor);

// FileContentHash with the stamp that vouches for it, as ReadStampedTextFile gives one: none
// when the file changed while it was hashed, or so shortly before that a second change in the
// same tick would not show. While the file keeps that stamp it need not be hashed again.
struct StampedHash {
    std::string hash;
    std::optional<FileStamp> stamp;
    std::shared_ptr<const HashMarks> marks;  // of a large file, for the hash of an edit of it
};
[[nodiscard]] Result<StampedHash> StampedFileContentHash(const QString& path);

// A text as read, and the stamp that vouches for it: the same stamp later means the same bytes
// without reading them again. None when the file changed while it was read, or so shortly
// before that a second change in the same tick of the file system's clock would not show.
struct StampedText {
    std::string text;
    std::optional<FileStamp> stamp;
};

// ReadTextFile with the stamp. The text is read once, into memory that is not filled first.
[[nodiscard]] Result<StampedText> ReadStampedTextFile(const QString& path);

// The same as pieces. A large file whose stamp vouches for it is mapped rather than read: its
// bytes are the file system's own pages, nothing is copied or filled, and its hash is made (and
// kept with the text) while the file is known to be as read. Such a text is Live(): it shows the
// file as it is, so a changed stamp means changed bytes unless the file's hash is the same.
struct SharedText {
    PieceText text;
    std::optional<FileStamp> stamp;
};
// The hash a caller knows a file to have while it keeps a stamp (as a record of what was
// written there says): a text read with that stamp keeps it instead of being hashed, so that a
// mapped file's pages need not be read at all.
struct VouchedHash {
    FileStamp stamp;
    std::string hash;
    std::shared_ptr<const HashMarks> marks = nullptr;  // kept with the text too, if any
};
[[nodiscard]] Result<SharedText> ReadSharedTextFile(const QString& path,
                                                    const VouchedHash* vouched = nullptr);

// Replaces the file crash-safely (temporary file, flush, rename; permissions, owner and group
// kept as far as this user may): after a crash it holds the old or the new content, never a mix.
[[nodiscard]] Status WriteTextFile(const QString& path, std::string_view text);

// True for an ordinary file (links followed); "*" and "?" are ordinary characters.
bool FileExists(const QString& path);

// Adds line + CR LF at the end, creating a missing file. A last line that lacks its CR LF gets
// one first, so two lines never merge. Replaces the file crash-safely like WriteTextFile.
[[nodiscard]] Status AppendLine(const QString& path, std::string_view line);

}  // namespace qmm

/*
 * Builds the text of file errors in layers: ReadError and WriteError wrap FileErrorText, which
 * takes its path from DisplayPath. NothingChanged works on an error already built.
 */
#include "platform/FileError.h"

#include <QDir>
#include <QFileInfo>

namespace qmm {

std::string DisplayPath(const QString& path) {
    return QDir::toNativeSeparators(path).toStdString();
}

std::string FileErrorText(std::string_view doing, const QString& path, std::string_view reason) {
    std::string text = "Cannot ";
    text += doing;
    text += ' ';
    text += DisplayPath(path);
    text += ": ";
    text += reason;
    return text;
}

std::unexpected<Error> ReadError(ErrorKind kind, const QString& path, std::string_view reason) {
    return Fail(kind, FileErrorText("read", path, reason));
}

std::unexpected<Error> WriteError(const QString& path, std::string_view reason) {
    return Fail(ErrorKind::WriteFailed, FileErrorText("write", path, reason));
}

// The kind is passed on unchanged, so a caller can still tell the errors apart by it.
std::unexpected<Error> NothingChanged(const Error& error) {
    return Fail(error.kind, error.message + "\r\n" + std::string(kNothingChanged));
}

std::string NothingChangedBecause(std::string_view why) {
    // The sentence of kNothingChanged without its full stop.
    std::string text(kNothingChanged.substr(0, kNothingChanged.size() - 1));
    text += ": ";
    text += why;
    return text;
}

// A missing file is not read-only. For root a file of mode 0444 counts as writable, so only the
// test of the permission bits catches it.
bool IsReadOnly(const QFileInfo& info) {
    constexpr auto anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return info.exists() && (!info.isWritable() || !(info.permissions() & anyWrite));
}

}  // namespace qmm

#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>

#include "platform/FileOwner.h"

namespace qmm {

namespace {

std::string Reason(const QFileDevice& file) {
    return file.errorString().toStdString();
}

}  // namespace

Result<std::string> ReadTextFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return ReadError(ErrorKind::NotFound, path, "no such file");
    if (info.isDir()) return ReadError(ErrorKind::ReadFailed, path, "it is a folder");
    // A pipe or a device would block or never end; only ordinary files are texts.
    if (!info.isFile()) return ReadError(ErrorKind::ReadFailed, path, "it is not an ordinary file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadError(ErrorKind::ReadFailed, path, Reason(file));
    // Read straight into the text: one copy of a large file in memory, not two.
    std::string text;
    text.resize(static_cast<std::size_t>(std::max<qint64>(file.size(), 0)));
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            // Grow only if the file really is longer than it said: growing a large text
            // would hold it twice for a moment.
            char probe[4096];
            const qint64 n = file.read(probe, sizeof probe);
            if (n < 0) return ReadError(ErrorKind::ReadFailed, path, Reason(file));
            if (n == 0) break;
            text.resize(text.size() + std::max<std::size_t>(std::size_t(n), 64 * 1024));
            std::memcpy(text.data() + got, probe, std::size_t(n));
            got += std::size_t(n);
            continue;
        }
        const qint64 n = file.read(text.data() + got, static_cast<qint64>(text.size() - got));
        if (n < 0) return ReadError(ErrorKind::ReadFailed, path, Reason(file));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

Status WriteTextFile(const QString& path, std::string_view text) {
    const QFileInfo info(path);
    if (info.isDir()) return WriteError(path, "it is a folder");
    if (IsReadOnly(info)) return WriteError(path, kReadOnlyFile);
    QSaveFile file(path);
    // Never fall back to writing in place: that is what tears files.
    file.setDirectWriteFallback(false);
    // Unbuffered: a buffered flush drops the error of a short write (full disk, file size
    // limit), and QSaveFile would then commit a torn file as a success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return WriteError(path, Reason(file));
    KeepOwner(file.handle(), path);
    std::size_t done = 0;
    while (done < text.size()) {
        const qint64 n = file.write(text.data() + done, static_cast<qint64>(text.size() - done));
        if (n <= 0) {
            const auto reason = Reason(file);
            file.cancelWriting();
            return WriteError(path, reason);
        }
        done += static_cast<std::size_t>(n);
    }
    if (!file.commit()) return WriteError(path, Reason(file));
    return {};
}

bool FileExists(const QString& path) {
    return QFileInfo(path).isFile();
}

Status AppendLine(const QString& path, std::string_view line) {
    auto text = ReadTextFile(path);
    if (!text) {
        if (text.error().kind != ErrorKind::NotFound) return std::unexpected(text.error());
        text.emplace();
    }
    if (!text->empty() && !text->ends_with("\r\n")) *text += "\r\n";
    *text += line;
    *text += "\r\n";
    return WriteTextFile(path, *text);
}

}  // namespace qmm

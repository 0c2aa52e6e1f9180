/*
 * Decides which folder a start opens and checks or prepares a folder the user names.
 * HoldsModsFolder is the shared test: ChooseGameFolder uses it to pass over candidates,
 * CheckGameFolder to refuse one with a message.
 */
#include "platform/FolderChoice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "platform/GameFolder.h"
#include "platform/TextFile.h"

namespace qmm {

// Works on the text alone: "/games/x/../y/" becomes "/games/y", whether or not it exists.
QString GameFolderPath(const QString& folder) {
    return QDir::cleanPath(QDir(folder).absolutePath());
}

// Without the test for empty, an empty folder would resolve to "/Mods" at the top of the file
// system.
bool HoldsModsFolder(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(GameFolder(folder).ModsFolder()).isDir();
}

Status CheckGameFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.exists())
        return Fail(ErrorKind::NotFound, "The folder " + DisplayPath(folder) + " does not exist.");
    if (!info.isDir()) return Fail(ErrorKind::Invalid, DisplayPath(folder) + " is not a folder.");
    if (!HoldsModsFolder(folder))
        return Fail(ErrorKind::NotFound,
                    "The folder " + DisplayPath(folder) +
                        " holds no folder Mods. A game folder is the folder the mods' file paths "
                        "start from; make a folder Mods in it for the mods' files.");
    return {};
}

Status MakeModsFolder(const QString& folder) {
    const QString mods = QDir(folder).filePath(QStringLiteral("Mods"));
    std::error_code error;
    // create_directory returns false with no error set when the folder is already there, so both
    // results are tested and the message covers both.
    if (!std::filesystem::create_directory(QFile::encodeName(mods).toStdString(), error) || error)
        return Fail(ErrorKind::WriteFailed,
                    "The folder Mods could not be made in " + DisplayPath(folder) + ": " +
                        (error ? error.message() : std::string("it is there already")) +
                        ". Check that you may write in the folder, or make Mods in it yourself.");
    return {};
}

// A given folder wins even when it holds no Mods, and is not checked here; the other two are
// skipped unless they hold it.
FolderChoice ChooseGameFolder(const QString& given, const QString& programFolder,
                              const QString& remembered) {
    if (!given.isEmpty()) return {FolderSource::Given, GameFolderPath(given)};
    if (HoldsModsFolder(programFolder))
        return {FolderSource::ProgramFolder, GameFolderPath(programFolder)};
    if (HoldsModsFolder(remembered)) return {FolderSource::Remembered, GameFolderPath(remembered)};
    return {FolderSource::Ask, {}};
}

}  // namespace qmm

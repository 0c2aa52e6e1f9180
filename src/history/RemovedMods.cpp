#include "history/RemovedMods.h"

#include <QDir>
#include <QFile>

#include "platform/TextFile.h"

namespace qmm {

QString RemovedModsFolder(const GameFolder& folder) {
    return folder.ModsFolder() + QStringLiteral("/!History/removed");
}

QString KeptDefinitionPath(const GameFolder& folder, std::string_view modName) {
    return RemovedModsFolder(folder) + QLatin1Char('/') +
           QFile::decodeName(QByteArray(modName.data(), qsizetype(modName.size()))) +
           QStringLiteral(".txt");
}

Result<FileReplacement> KeepRemovedDefinition(const GameFolder& folder, std::string_view modName,
                                              std::string bytes) {
    const QString keeping = RemovedModsFolder(folder);
    if (!QDir().mkpath(keeping))
        return Fail(ErrorKind::WriteFailed, "Cannot create the folder " + DisplayPath(keeping));
    return FileReplacement{KeptDefinitionPath(folder, modName), std::move(bytes)};
}

}  // namespace qmm

/*
 * Keeps the definition of a removed mod as a copy, and later deletes the one in Mods once the two
 * are proven equal. KeepRemovedDefinition checks the paths and makes the folder, but leaves the
 * writing of the copy to the change its result goes into. FinishRemovals runs after that change
 * and works from the disk alone: it needs nothing remembered from the earlier step, so it can be
 * run again after an interruption.
 */
#include "history/RemovedMods.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "mods/ManagerFileText.h"
#include "mods/ModListReader.h"
#include "mods/SafeModName.h"
#include "platform/FileError.h"
#include "platform/TextFile.h"
#include "text/AsciiCase.h"

namespace qmm {

QString RemovedModsFolder(const GameFolder& folder) {
    return folder.ModsFolder() + QStringLiteral("/!History/removed");
}

QString KeptDefinitionPath(const GameFolder& folder, std::string_view modName) {
    // decodeName turns the name's bytes into a path the way encodeName in FinishRemovals turns
    // them back, so both sides agree on the name.
    return RemovedModsFolder(folder) + QLatin1Char('/') +
           QFile::decodeName(QByteArray(modName.data(), qsizetype(modName.size()))) +
           QStringLiteral(".txt");
}

Result<FileReplacement> KeepRemovedDefinition(const GameFolder& folder, std::string_view modName,
                                              std::string bytes) {
    const QString keeping = RemovedModsFolder(folder);
    const QString kept = KeptDefinitionPath(folder, modName);
    // The history holds no link: one planted there would lead the copy out of the game folder.
    for (const QString& part : {QFileInfo(keeping).absolutePath(), keeping, kept}) {
        // Tested from the outermost folder inwards. A part that does not exist yet passes. The
        // link test comes first because exists() follows links and calls a dangling one absent.
        const QFileInfo info(part);
        if (info.isSymLink() || (info.exists() && (part == kept ? !info.isFile() : !info.isDir())))
            return Fail(ErrorKind::WriteFailed,
                        DisplayPath(part) +
                            (info.isSymLink()
                                 ? " is a link"
                                 : " is not a " + std::string(part == kept ? "file" : "folder")) +
                            ", so the definition cannot be kept there; nothing was removed.");
    }
    if (!QDir().mkpath(keeping))
        return Fail(ErrorKind::WriteFailed, "Cannot create the folder " + DisplayPath(keeping));
    return FileReplacement{kept, std::move(bytes)};
}

std::vector<std::string> FinishRemovals(const GameFolder& folder) {
    std::vector<std::string> finished;
    const QDir keeping(RemovedModsFolder(folder));
    if (!keeping.exists()) return finished;
    // Copies read through a link are no one's word that a definition is kept.
    if (QFileInfo(keeping.path()).isSymLink() ||
        QFileInfo(QFileInfo(keeping.path()).absolutePath()).isSymLink())
        return finished;
    // A list that cannot be read says nothing of what is still listed.
    auto list = ReadManagerFile(folder.ModListPath());
    // A missing list counts as an empty one, so no kept name is held back by it; any other read
    // error stops here.
    if (!list && list.error().kind != ErrorKind::NotFound) return finished;
    const auto listed = ModNames(list ? std::string_view(*list) : std::string_view());
    const auto names = keeping.entryList({QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden);
    for (const QString& keptName : names) {
        const QString kept = keeping.filePath(keptName);
        if (QFileInfo(kept).isSymLink()) continue;
        // "Foo.txt" gives "Foo": the four characters cut are the extension the filter asked for.
        const std::string name = QFile::encodeName(keptName.chopped(4)).toStdString();
        if (!CheckModName(name)) continue;
        // Case is ignored, so a list line "foo" still protects the definition of a kept "Foo.txt".
        if (std::ranges::any_of(listed, [&](const auto& line) { return EqualNoCase(line, name); }))
            continue;
        const auto definition = folder.ModsFile(name + ".txt");
        if (!definition || !FileExists(*definition) || QFileInfo(*definition).isSymLink()) continue;
        const auto keptBytes = ReadTextFile(kept);
        const auto bytes = ReadTextFile(*definition);
        // Only equal bytes allow the delete. A different definition put in Mods under the same
        // name stays, as does one whose copy cannot be read.
        if (!keptBytes || !bytes || *keptBytes != *bytes) continue;
        // A delete that fails leaves the name out of the result; the next call finds the same
        // state and tries again.
        if (QFile::remove(*definition)) finished.push_back(name);
    }
    if (!finished.empty()) SyncFolder(folder.ModsFolder());
    return finished;
}

std::string FinishedRemovalsText(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names)
        text += std::string(text.empty() ? "" : "\r\n") + "An interrupted remove of \"" + name +
                "\" was finished: its definition in Mods is deleted, as its kept copy in " +
                "Mods/!History/removed holds it.";
    return text;
}

}  // namespace qmm

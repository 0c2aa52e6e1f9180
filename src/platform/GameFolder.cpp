/*
 * Turns relative paths into paths on disk and tells when two paths are the same file. ResolvePath
 * is the centre of the first part: CheckedElements refuses a bad path before the disk is touched,
 * then FindEntry matches one element at a time ignoring ASCII case, and GameFolder's methods build
 * on that. FileIdentity and OtherNames do the second part with device and inode numbers. Nothing
 * is cached, so each call sees the disk as it is then.
 */
#include "platform/GameFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/TextFile.h"
#include "text/AsciiCase.h"
#include "text/PathElements.h"

namespace qmm {

namespace {

[[nodiscard]] std::unexpected<Error> Unsafe(std::string_view relative, std::string_view why) {
    return Fail(ErrorKind::Unsafe,
                "Refused unsafe path \"" + std::string(relative) + "\": " + std::string(why));
}

// The entry of folder whose name equals element ignoring ASCII case, or element itself.
QString FindEntry(const QString& folder, const QByteArray& element) {
    const QString exact = QFile::decodeName(element);
    const QFileInfo exactInfo(folder + QLatin1Char('/') + exact);
    // An exact match wins without listing the folder. A link whose target is gone fails exists(),
    // so it is asked for separately.
    if (exactInfo.exists() || exactInfo.isSymLink()) return exact;
    const QDir dir(folder);
    if (!dir.exists()) return exact;
    std::vector<QByteArray> matches;
    const auto names = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    const std::string_view wanted(element.constData(), static_cast<std::size_t>(element.size()));
    for (const auto& name : names) {
        const QByteArray bytes = QFile::encodeName(name);
        if (EqualNoCase(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                        wanted))
            matches.push_back(bytes);
    }
    // A name not on disk keeps the spelling asked for, so a file yet to be made can be resolved
    // too.
    if (matches.empty()) return exact;
    // Listing order is arbitrary, so the smallest name in byte order is taken: of "MODS" and
    // "Mods" it is "MODS", on every run.
    return QFile::decodeName(*std::min_element(matches.begin(), matches.end()));
}

// A file of several names: its stamp (device and inode) and how many names it has.
struct LinkedFile {
    FileStamp stamp;
    std::uintmax_t links = 0;
};
// Nothing for a folder, a missing file, a file with a single name, or one whose link count or
// stamp cannot be read.
std::optional<LinkedFile> SeveralNames(const QString& path) {
    if (!QFileInfo(path).isFile()) return std::nullopt;
    std::error_code error;
    const auto links =
        std::filesystem::hard_link_count(QFile::encodeName(path).toStdString(), error);
    if (error || links < 2) return std::nullopt;
    const auto stamp = StampOf(path);
    if (!stamp) return std::nullopt;
    return LinkedFile{*stamp, links};
}

// The path's real name in bytes, as the system gives it.
std::string RealBytes(const QString& path) {
    // Given a null buffer, realpath allocates the result, which must go back through free.
    char* real = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!real) return {};
    std::string bytes(real);
    std::free(real);
    return bytes;
}

}  // namespace

// Empty when path does not exist. Qt's canonical path is kept if it still leads to the same device
// and inode; a name that does not survive decoding may not. Then the path is rebuilt from raw
// bytes below root: with root "/g" really at "/data/g", the file "/data/g/Mods/a" becomes
// "/g/Mods/a".
QString ReachedPath(const QString& root, const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return {};
    const auto wanted = StampOf(path);
    const auto got = StampOf(canonical);
    if (!wanted || (got && got->device == wanted->device && got->inode == wanted->inode))
        return canonical;
    const std::string real = RealBytes(path);
    const std::string realRoot = RealBytes(root);
    const QString base = QDir::cleanPath(root);
    if (real.empty() || realRoot.empty()) return canonical;
    if (real == realRoot) return base;
    // The added "/" keeps "/data/g2" from counting as inside "/data/g".
    if (!real.starts_with(realRoot + '/')) return canonical;
    return base + QLatin1Char('/') +
           QFile::decodeName(QByteArray::fromStdString(real.substr(realRoot.size() + 1)));
}

namespace {

// The elements of a relative path that ResolvePath accepts, or its refusal.
Result<std::vector<std::string_view>> CheckedElements(std::string_view relative) {
    // System calls stop at a NUL, so they would open a shorter path than the one checked.
    if (relative.find('\0') != std::string_view::npos)
        return Unsafe(relative, "it holds a NUL character");
    if (!relative.empty() && IsPathSeparator(relative.front()))
        return Unsafe(relative, "it is absolute or names a network share");
    if (relative.size() >= 2 && relative[1] == ':' &&
        IsAsciiLetter(static_cast<unsigned char>(relative[0])))
        return Unsafe(relative, "it names a drive");

    auto elements = SplitPathElements(relative);
    if (elements.climbs > 0) return Unsafe(relative, "it climbs out of its folder");
    for (const auto element : elements.names) {
        const QByteArray bytes(element.data(), static_cast<qsizetype>(element.size()));
        // Bytes that change on the way through QString and back would name another file than the
        // one asked for.
        if (QFile::encodeName(QFile::decodeName(bytes)) != bytes)
            return Fail(ErrorKind::Invalid, "The path \"" + std::string(relative) +
                                                "\" holds characters this system cannot use");
    }
    return std::move(elements.names);
}

}  // namespace

// Looks at the text only; the path need not exist.
Status CheckRelativePath(std::string_view relative) {
    if (auto elements = CheckedElements(relative); !elements)
        return std::unexpected(elements.error());
    return {};
}

// Each element is looked up in the folder matched so far: with "Mods" on disk, "mods/a.txt" gives
// base + "/Mods/a.txt". Links are not resolved.
Result<QString> ResolvePath(const QString& base, std::string_view relative) {
    const auto elements = CheckedElements(relative);
    if (!elements) return std::unexpected(elements.error());
    QString path = base;
    for (const auto element : *elements)
        path += QLatin1Char('/') +
                FindEntry(path, QByteArray(element.data(), static_cast<qsizetype>(element.size())));
    return path;
}

// Two paths to one file give equal text, also through hard links, which have different canonical
// paths. The "inode:" prefix cannot be mistaken for an absolute path. A missing file gets its
// cleaned absolute path.
QString FileIdentity(const QString& path) {
    if (const auto linked = SeveralNames(path))
        return QStringLiteral("inode:%1:%2").arg(linked->stamp.device).arg(linked->stamp.inode);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}

// The result runs parallel to paths: names[i] holds the other names found for paths[i], and stays
// empty for a file with one name.
std::vector<std::vector<QString>> OtherNames(const GameFolder& folder,
                                             const std::vector<QString>& paths) {
    std::vector<std::vector<QString>> names(paths.size());
    // The root is resolved so that the names listed below it compare equal to those from
    // ReachedPath.
    const QString root = ReachedPath(folder.Root(), folder.Root());
    if (root.isEmpty()) return names;
    const QString mods = ReachedPath(folder.Root(), folder.ModsFolder());
    // The files of several names, by device and inode, and how many names are still unfound.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> files;
    std::set<std::uint64_t> sizes;
    std::set<QString> seen, ownFolders;
    std::uintmax_t unfound = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto file = SeveralNames(paths[i]);
        // The first path to a file gets the list. A later path to the same file is skipped here,
        // and can turn up in the first one's list.
        if (!file || !files.emplace(std::pair(file->stamp.device, file->stamp.inode), i).second)
            continue;
        const QString self = ReachedPath(folder.Root(), paths[i]);
        seen.insert(self);
        ownFolders.insert(QFileInfo(self).absolutePath());
        sizes.insert(file->stamp.size);
        // A file with three links has two names left to find.
        unfound += file->links - 1;
    }
    if (files.empty()) return names;
    // Lists a folder, noting the names of the files in it and, when wanted, its sub-folders.
    const auto search = [&](const QString& at, std::vector<QString>* folders) {
        const auto entries = QDir(at).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const auto& entry : entries) {
            // A symbolic link is no name of the file itself, and following one could leave the
            // root or go round in a loop.
            if (entry.isSymLink()) continue;
            // Entries directly in Mods that start with "!", such as !Mods.txt, are left out,
            // folders included.
            if (at == mods && entry.fileName().startsWith(QLatin1Char('!'))) continue;
            if (entry.isDir()) {
                if (folders) folders->push_back(entry.filePath());
                continue;
            }
            // The size is known from the listing: only a file of the same size can be one.
            if (!entry.isFile() || !sizes.contains(std::uint64_t(entry.size()))) continue;
            const auto stamp = StampOf(entry.filePath());
            if (!stamp) continue;
            const auto file = files.find(std::pair(stamp->device, stamp->inode));
            // Folders in ownFolders may be listed again by the walk below. Counting a name twice
            // would bring unfound to zero too early and end the walk with names missing.
            if (file == files.end() || !seen.insert(entry.filePath()).second) continue;
            names[file->second].push_back(entry.filePath());
            if (unfound > 0) --unfound;
        }
    };
    // The files' own folders come first; if they hold all the names, the walk through the whole
    // tree is never started.
    for (const auto& own : ownFolders)
        if (own == root || own.startsWith(root + QLatin1Char('/'))) search(own, nullptr);
    std::vector<QString> folders{root};
    // Names outside the root are never met, so unfound then stays above zero and the whole tree is
    // walked.
    while (!folders.empty() && unfound > 0) {
        // Moved out before the pop, because search adds to this same vector while it still uses
        // the path.
        const QString at = std::move(folders.back());
        folders.pop_back();
        search(at, &folders);
    }
    return names;
}

GameFolder::GameFolder(QString root) : m_root(std::move(root)) {
    // Stops at one character so that the root "/" survives; "/g//" becomes "/g".
    while (m_root.size() > 1 &&
           (m_root.endsWith(QLatin1Char('/')) || m_root.endsWith(QLatin1Char('\\'))))
        m_root.chop(1);
}

Result<QString> GameFolder::UserFile(const QString& path) const {
    // Qt counts ":name" as an absolute resource path; here it is a file name like any other.
    if (!path.startsWith(QLatin1Char(':')) && QDir::isAbsolutePath(path)) return path;
    const QByteArray bytes = QFile::encodeName(path);
    const std::string_view relative(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Forms that are absolute on Windows get ResolvePath's refusal.
    if (relative.empty() || IsPathSeparator(relative.front()) || relative.find(':') == 1)
        return ResolvePath(m_root, relative);
    // Each ".." that climbs above the folder moves the base up instead of being refused.
    const auto elements = SplitPathElements(relative);
    QString base = m_root;
    // With the root "/games/q", "../x/a" climbs once: the base becomes "/games" and "x/a" is
    // resolved below it. At "/" further climbing stays there.
    for (std::size_t i = 0; i < elements.climbs; ++i) base = QFileInfo(base).path();
    std::string below;
    for (const auto element : elements.names) {
        if (!below.empty()) below += '/';
        below += element;
    }
    // Only the names are left by now, so letter case is still matched but no climb is refused.
    return ResolvePath(base, below);
}

QString GameFolder::ModsFolder() const {
    // Read without a test because this fixed name passes every check, whether or not the folder
    // exists.
    return *ResolvePath(m_root, "Mods");
}

Result<QString> GameFolder::ModsFile(std::string_view fileName) const {
    return ResolvePath(ModsFolder(), fileName);
}

QString GameFolder::ModListPath() const {
    return *ModsFile("!Mods.txt");
}

QString GameFolder::RegistryPath() const {
    return *ModsFile("!Active.txt");
}

}  // namespace qmm

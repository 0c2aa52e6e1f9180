/*
 * Sets up game folders in temporary directories, runs the patch commands on them and reads back
 * what is on disk. The fixture methods take relative paths and resolve them through Path, so a
 * test names files the same way when it writes, reads and checks them. Setup that fails throws,
 * while Read gives a marker text and Update raises a GoogleTest assertion. A TestGame hands the
 * same vars and state to each Patch and UnPatch it runs.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace qmm {

// m_dir is declared before m_root, so the folder exists by the time its path is copied.
TempGameFolder::TempGameFolder() : m_root(m_dir.path()) {
    if (!m_dir.isValid()) throw std::runtime_error("no temporary folder");
    QDir(m_root).mkpath(QStringLiteral("Mods"));
}

FolderLock TempGameFolder::Lock() const {
    auto lock = FolderLock::Take(Folder());
    if (!lock) throw std::runtime_error("cannot take the lock: " + lock.error().message);
    return std::move(*lock);
}

QString TempGameFolder::Path(std::string_view relative) const {
    // A string_view need not end in a null, so the size is passed along.
    return m_root + QLatin1Char('/') +
           QString::fromUtf8(relative.data(), qsizetype(relative.size()));
}

void TempGameFolder::Write(std::string_view relative, std::string_view bytes) const {
    const QString path = Path(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write fixture " + path.toStdString());
    file.write(bytes.data(), qint64(bytes.size()));
}

std::string TempGameFolder::Read(std::string_view relative) const {
    QFile file(Path(relative));
    // Any failure to open gives this text, also for a folder or a file without read permission.
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll().toStdString();
}

bool TempGameFolder::Exists(std::string_view relative) const {
    return QFileInfo::exists(Path(relative));
}

void TestGame::Mod(const std::string& name, const std::vector<BuiltFunction>& functions) const {
    app.Write("Mods/" + name + ".txt", ModBuilder(functions).Text());
}

CommandOutcome TestGame::Patch(const std::string& name) {
    return PatchMod(app.Folder(), vars, state, name);
}

CommandOutcome TestGame::UnPatch(const std::string& name) {
    return UnPatchMod(app.Folder(), vars, state, name);
}

std::vector<std::string> TestGame::Kept() const {
    std::vector<std::string> kept;
    // Originals come before records, and a folder that does not exist adds nothing.
    for (const char* folder : {"Mods/!History/originals", "Mods/!History/records"})
        for (const auto& name : QDir(app.Path(folder)).entryList(QDir::Files))
            kept.push_back(std::string(folder) + "/" + name.toStdString());
    return kept;
}

void TestGame::Update(const std::string& file, const std::string& from,
                      const std::string& to) const {
    auto text = app.Read(file);
    // Leaves before the replace, which would throw on npos.
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), to);
    app.Write(file, text);
}

std::string LargeIni(const std::string& last) {
    std::string text;
    // Whole sections are added until the text reaches 2 MiB (2,097,152 bytes). Section 95, for
    // example, is [Unit_95] with HP = 5, as 95 % 90 is 5.
    for (int i = 0; text.size() < (2u << 20); ++i)
        text += "[Unit_" + std::to_string(i) + "]\r\nHP = " + std::to_string(i % 90) + "\r\n";
    return text + last;
}

void LetTimesSettle() {
    ::usleep(1'100'000);
}

// The old folder is noted before the change. If entering fails, the throw skips the destructor,
// but there is then nothing to restore.
WorkingFolder::WorkingFolder(const QString& path) : m_before(QDir::currentPath()) {
    if (!QDir::setCurrent(path)) throw std::runtime_error("cannot enter " + path.toStdString());
}

WorkingFolder::~WorkingFolder() {
    QDir::setCurrent(m_before);
}

std::string CrLf(std::initializer_list<std::string_view> lines) {
    std::string out;
    bool first = true;
    for (auto line : lines) {
        // The break goes between lines only: "a" and "b" give "a\r\nb", and a last empty line is
        // what makes the text end in a break.
        if (!first) out += "\r\n";
        out += line;
        first = false;
    }
    return out;
}

std::map<std::string, std::string> TreeSnapshot(const QString& root) {
    std::map<std::string, std::string> tree;
    // System lets pipes and broken links be listed. Linked folders are not entered, since
    // FollowSymlinks is not set.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(it.fileInfo());
        // Drops root and the slash after it, so root must not end in one: below "/tmp/a",
        // "/tmp/a/Mods/x.txt" becomes "Mods/x.txt".
        const auto key = path.mid(root.size() + 1).toStdString();
        const auto permissions = std::to_string(int(info.permissions()));
        // Links are asked for first because isDir and isFile look through to the target. Only
        // regular files are opened, as opening a pipe could block.
        if (info.isSymLink()) {
            tree[key] = "link to " + info.symLinkTarget().toStdString();
        } else if (info.isDir()) {
            tree[key] = "folder " + permissions;
        } else if (info.isFile()) {
            QFile file(path);
            tree[key] = "file " + permissions + " " +
                        (file.open(QIODevice::ReadOnly) ? file.readAll().toStdString()
                                                        : std::string("<unreadable>"));
        } else {
            tree[key] = "other " + permissions;
        }
    }
    return tree;
}

std::string Messages(const CommandOutcome& outcome) {
    std::string text;
    for (const auto& step : outcome.steps)
        if (step.kind == WindowStep::Kind::ShowMessage) text += step.message.text + "\n";
    return text;
}

}  // namespace qmm

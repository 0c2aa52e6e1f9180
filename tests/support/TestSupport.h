#pragma once

#include <QString>
#include <QTemporaryDir>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "commands/PatchCommands.h"
#include "platform/AppFolder.h"

namespace qmm {

// A temporary application folder with a Mods folder, removed when the test ends.
class TempAppFolder {
public:
    TempAppFolder();

    const QString& Root() const { return m_root; }
    AppFolder Folder() const { return AppFolder(m_root); }

    // Native path of a "/"-separated path below the folder.
    QString Path(std::string_view relative) const;

    // Writes bytes exactly, creating folders on the way.
    void Write(std::string_view relative, std::string_view bytes) const;

    // The bytes of a file, or "<missing>" when there is none.
    std::string Read(std::string_view relative) const;

    bool Exists(std::string_view relative) const;

private:
    QTemporaryDir m_dir;
    QString m_root;
};

// Makes a folder the working folder for the scope, and restores the one before.
class WorkingFolder {
public:
    explicit WorkingFolder(const QString& path);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    QString m_before;
};

// "\r\n"-joined lines, for readable fixtures.
std::string CrLf(std::initializer_list<std::string_view> lines);

// Everything below root, for before/after comparisons: each file's bytes and permissions, each
// folder, and anything else (a pipe, a link) by its kind, keyed by the path relative to root.
std::map<std::string, std::string> TreeSnapshot(const QString& root);

// The texts of every message a command shows, one a line.
std::string Messages(const CommandOutcome& outcome);

// Writes bytes into the file at offset, in place, and puts its access and modification times
// back: an edit that only the change time (and the bytes) can tell. False when it cannot.
[[nodiscard]] bool EditInPlaceKeepingTimes(const QString& path, qint64 offset,
                                           std::string_view bytes);

}  // namespace qmm

// Readable QString values in failure messages; beside QString, where GoogleTest looks.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// What the journal's tests share: journals written by hand, recovery under the lock, leftovers.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FolderLock.h"
#include "platform/journal/Recovery.h"
#include "records/SaveSystem.h"
#include "support/TestSupport.h"

namespace qmm {

inline std::string Hex(const QString& path) {
    return QFile::encodeName(path).toHex().toStdString();
}

inline Result<std::optional<std::string>> Recover(const GameFolder& folder) {
    const auto lock = FolderLock::Take(folder);
    EXPECT_TRUE(lock) << lock.error().message;
    return RecoverJournal(folder, *lock);
}

inline std::string JournalOf(const std::vector<std::pair<std::string, std::string>>& records) {
    std::string text = "###";
    for (const auto& [name, value] : records) AppendRecord(text, name, value);
    return text;
}

// A journal as the previous version leaves it when it dies at that state: absolute paths only.
inline void WriteOldJournal(const TempGameFolder& app, std::string_view state,
                            const std::vector<std::string>& targets) {
    std::vector<std::pair<std::string, std::string>> records{
        {"State", std::string(state)}, {"Count", std::to_string(targets.size())}};
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto n = std::to_string(i + 1);
        records.push_back({"Staged" + n, Hex(app.Path(targets[i] + ".qmm-staged"))});
        records.push_back({"Target" + n, Hex(app.Path(targets[i]))});
    }
    app.Write("Mods/!Journal.txt", JournalOf(records));
}

// Staged files, the journal and the lock, wherever a change leaves them.
inline QStringList Leftovers(const TempGameFolder& app) {
    QStringList found;
    for (const auto& sub : {QStringLiteral(""), QStringLiteral("/Mods"), QStringLiteral("/data")})
        for (const auto& name : QDir(app.Root() + sub).entryList(QDir::Files))
            if (name.contains(QStringLiteral(".qmm-staged")) ||
                name == QStringLiteral("!Journal.txt") || name == QStringLiteral("!Lock.txt"))
                found << name;
    return found;
}

}  // namespace qmm

// What the journal's tests share: journals written by hand, recovery under the lock, leftovers.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <functional>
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

// The folder's lock as a writer holds it, lost at the writer's check number at: its file is
// removed (then meanwhile runs, as a second writer would) or replaced by another file.
class LockLostAt final : public LockGuard {
public:
    enum class How { Removed, Replaced };

    LockLostAt(const TempGameFolder& app, int at, How how, std::function<void()> meanwhile = {})
        : m_app(app), m_lock(app.Lock()), m_at(at), m_how(how), m_meanwhile(std::move(meanwhile)) {}

    Status StillHeld() const override {
        if (++m_checks == m_at) {
            QFile::remove(LockPath(m_app.Folder()));
            if (m_how == How::Replaced) m_app.Write("Mods/!Lock.txt", "not the lock");
            if (m_meanwhile) m_meanwhile();
        }
        return m_lock.StillHeld();
    }

    // Whether the writer came to the check at which the lock was lost.
    bool Lost() const { return m_checks >= m_at; }

private:
    const TempGameFolder& m_app;
    FolderLock m_lock;
    int m_at;
    How m_how;
    std::function<void()> m_meanwhile;
    mutable int m_checks = 0;
};

inline constexpr std::string_view kLockLost = " was removed or replaced while this change ran";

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

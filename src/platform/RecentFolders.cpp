/*
 * Keeps a list of folders under one settings key, newest first. Remember rewrites the whole list
 * from what List returns, and Last takes its front. Each call opens the settings anew, so no list
 * is held between calls.
 */
#include "platform/RecentFolders.h"

#include <QSettings>

#include "platform/FolderChoice.h"

namespace qmm {

namespace {

const QString kRecentKey = QStringLiteral("GameFolders/Recent");

// Named explicitly, not from the application object, so the manager and qmm share one file.
QSettings Settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                     QStringLiteral("quorrins-mod-manager"),
                     QStringLiteral("quorrins-mod-manager"));
}

}  // namespace

QStringList RecentFolders::List() const {
    QStringList folders;
    // Empty entries, repeats and anything past kMaxKept are skipped on reading, so a list edited
    // by hand comes out clean.
    for (const auto& folder : Settings().value(kRecentKey).toStringList())
        if (!folder.isEmpty() && !folders.contains(folder) && folders.size() < kMaxKept)
            folders.append(folder);
    return folders;
}

QString RecentFolders::Last() const {
    const auto folders = List();
    return folders.isEmpty() ? QString() : folders.front();
}

void RecentFolders::Remember(const QString& folder) {
    const QString path = GameFolderPath(folder);
    QStringList folders = List();
    // Removed before it is prepended, so a known folder moves: A, B, C becomes C, A, B.
    folders.removeAll(path);
    folders.prepend(path);
    while (folders.size() > kMaxKept) folders.removeLast();
    auto settings = Settings();
    settings.setValue(kRecentKey, folders);
    settings.sync();
}

}  // namespace qmm

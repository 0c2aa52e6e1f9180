#include "gui/DiskWatch.h"

#include <QFileInfo>

namespace qmm {

DiskWatch::DiskWatch(QObject* parent, int quietMs) : QObject(parent) {
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietMs);
    connect(&m_quiet, &QTimer::timeout, this, &DiskWatch::Settled);
    // A Patch writes the target files, the registry and the history one after another.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &DiskWatch::Poke);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &DiskWatch::Poke);
}

void DiskWatch::Watch(const QStringList& paths) {
    QStringList wanted;
    // Qt warns of every path it cannot watch; a file not there yet is told by its folder.
    for (const QString& path : paths)
        if (!path.isEmpty() && QFileInfo::exists(path) && !wanted.contains(path)) wanted << path;
    QStringList gone;
    for (const QString& path : m_watcher.files() + m_watcher.directories())
        if (!wanted.contains(path)) gone << path;
    if (!gone.isEmpty()) m_watcher.removePaths(gone);
    // A file replaced by rename has dropped out of the lists: its new file is watched anew.
    QStringList added;
    for (const QString& path : wanted)
        if (!m_watcher.files().contains(path) && !m_watcher.directories().contains(path))
            added << path;
    if (!added.isEmpty()) m_watcher.addPaths(added);
}

void DiskWatch::Poke() {
    m_quiet.start();
}

}  // namespace qmm

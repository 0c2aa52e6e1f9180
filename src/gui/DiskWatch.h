// Tells, once a burst of changes has settled, that files the window shows changed on disk.
//
//   Watch(paths)  the files and folders to watch; a missing one is left out until the next call
//   Settled       one signal per burst, the quiet time after its last change
//
// A change replaces a file by rename, which ends the watch on the old file: the owner calls
// Watch again after every re-read, and the folder's watch tells of the new file.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace qmm {

class DiskWatch : public QObject {
    Q_OBJECT
public:
    explicit DiskWatch(QObject* parent = nullptr, int quietMs = 200);

    void Watch(const QStringList& paths);
    // As if a change had been seen now: the window's own reasons to read again wait alike.
    void Poke();

signals:
    void Settled();

private:
    QFileSystemWatcher m_watcher;
    QTimer m_quiet;
};

}  // namespace qmm

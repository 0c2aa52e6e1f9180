// The game folders the manager opened, kept in the user's settings.
#pragma once

#include <QString>
#include <QStringList>

namespace qmm {

// The game folders the manager opened, most recent first, in the user's settings (QSettings:
// on Linux "quorrins-mod-manager/quorrins-mod-manager.conf" in the user's configuration folder).
// The manager writes them; qmm only reads the last one, so scripts that name folders never change
// what the manager opens next.
class RecentFolders {
public:
    static constexpr int kMaxKept = 8;

    // Most recent first; empty when there is no settings file or it cannot be read.
    QStringList List() const;

    // The last game folder used, or the empty text.
    QString Last() const;

    // Puts the folder first, drops an older copy of it and anything past kMaxKept. A settings
    // file that cannot be written loses the memory only: the folder still opens.
    void Remember(const QString& folder);
};

}  // namespace qmm

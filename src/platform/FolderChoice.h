// Which game folder a start opens: the folder choice rules.
#pragma once

#include <QString>

#include "platform/Result.h"

namespace qmm {

// The folder path as the programs keep and show it: absolute and clean, links not resolved.
QString GameFolderPath(const QString& folder);

// True when the folder holds a folder Mods, found ignoring letter case as the manager finds it.
bool HoldsModsFolder(const QString& folder);

// A folder a user names is a game folder when it is a folder and holds Mods; the message says
// what is wrong and what to do.
Status CheckGameFolder(const QString& folder);

// Makes the folder Mods in folder, a folder without one; the message says why it could not.
Status MakeModsFolder(const QString& folder);

// Where a start takes the game folder from, in the order the rules try them.
enum class FolderSource {
    Given,          // named on the command line
    ProgramFolder,  // the program's own folder, which holds Mods: the way it always worked
    Remembered,     // the last game folder used, which still holds Mods
    Ask,            // none of those: the user is to name one
};

struct FolderChoice {
    FolderSource source;
    QString folder;  // empty for Ask
};

// The folder choice rules; given and remembered may be empty.
FolderChoice ChooseGameFolder(const QString& given, const QString& programFolder,
                              const QString& remembered);

}  // namespace qmm

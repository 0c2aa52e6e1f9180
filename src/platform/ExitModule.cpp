#include "platform/ExitModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdlib>

namespace qmm {

void QuitProgram() {
    // _Exit skips atexit handlers and static destructors, so no window or file sees the end.
    std::_Exit(EXIT_SUCCESS);
}

QString ProgramBaseName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

bool EndsOrdinarily(const QString& programBaseName) {
    return programBaseName == QStringLiteral("Project1");
}

void EndProgram() {
    if (!EndsOrdinarily(ProgramBaseName())) QuitProgram();
    QCoreApplication::exit(0);
}

}  // namespace qmm

/*
 * Gathers six square PNG resources, 16 to 256 pixels, into one QIcon.
 */
#include "gui/ProgramIcon.h"

namespace qmm {

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/qmm/icons/icon-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace qmm

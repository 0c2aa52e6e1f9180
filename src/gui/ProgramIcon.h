// The program's icon, built into the program so that a window has it wherever it runs from.
#pragma once

#include <QIcon>

namespace qmm {

// dist/icon.svg drawn at the sizes desktops ask for: PNG needs no SVG plugin at run time.
QIcon ProgramIcon();

}  // namespace qmm

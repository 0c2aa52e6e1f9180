// Ending the program at once, and the running program's name.
#pragma once

#include <QString>

namespace qmm {

// Ends the process at once: no window's close handling runs, nothing is saved, nothing asked.
[[noreturn]] void QuitProgram();

// The running program file's name without its folder and its extension.
QString ProgramBaseName();

// True when a program of this base name ends the ordinary way: exactly "Project1".
bool EndsOrdinarily(const QString& programBaseName);

// Ends the whole program. Under the name "Project1" the event loop stops as soon as the
// current event step returns and the windows are destroyed without their close handling;
// under any other name QuitProgram ends the process here.
void EndProgram();

}  // namespace qmm

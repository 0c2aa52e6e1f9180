#pragma once

// What another program may do to a file between the manager's look at it and its write: one
// table, so that every test of the checks before a write means the same by each name.

#include <QString>
#include <string_view>

namespace qmm {

enum class OutsideEdit {
    LeftAlone,
    WrittenIntoSameSize,        // its first byte written over in place: a new time, same size
    EditedInPlaceKeepingTimes,  // the same with its access and modification times put back
    Touched,                    // a new modification time, its bytes as they were
    ReplacedByACopy,            // a copy of its bytes renamed over it: another file, same bytes
    CutShort,                   // to half its size
    MadeLonger,                 // a line added at its end
    Removed,
    ReplacedByAFolder,
};

// The edit's name, for the failure output of a row.
const char* OutsideEditName(OutsideEdit edit);

// Makes the edit on the ordinary file at path; a failure of the test when it cannot.
void MakeOutsideEdit(OutsideEdit edit, const QString& path);

// Writes bytes into the file at offset, in place, and puts its access and modification times
// back: an edit that only the change time (and the bytes) can tell. False when it cannot.
[[nodiscard]] bool EditInPlaceKeepingTimes(const QString& path, qint64 offset,
                                           std::string_view bytes);

}  // namespace qmm

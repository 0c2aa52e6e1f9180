// The open-file dialog the windows ask for a path with.
#pragma once

#include <QString>
#include <string_view>

#include "platform/GameFolder.h"

class QWidget;

namespace qmm {

class Prompts;

// The filter the open-file question starts with: one pair of display text and pattern, each
// ended by a NUL.
inline constexpr std::string_view kAllFilesFilter{"All Files (*.*)\0*.*\0", 20};
// The windows' question for mods to add: definition files and the archives "qmm add" takes,
// then anything.
inline constexpr std::string_view kModFilesFilter{
    "Mods and archives (*.txt;*.zip;*.7z)\0*.txt;*.zip;*.7z\0All Files (*.*)\0*.*\0", 74};

// The longest path the open-file question hands back.
inline constexpr qsizetype kMaxDialogPath = 254;

// Asks the user for a file path, modal to owner, starting in the game folder. A name
// that does not exist yet is accepted and nothing is created. Returns the full path, or the
// empty text on cancel, on failure or when the path is longer than kMaxDialogPath.
QString OpenFileDialog(Prompts& prompts, QWidget* owner, const GameFolder& folder,
                       std::string_view filter);

}  // namespace qmm

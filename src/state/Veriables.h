// The state both windows share for the whole run.
#pragma once

#include <QString>
#include <array>
#include <string>

namespace qmm {

// The state shared by both windows for the whole run. One object, owned by main(), handed
// to each window by reference; tests make their own.
struct Veriables {
    static constexpr int kSlots = 256;

    // The shared working text: records are looked up in it and appended to it.
    std::string WorkText;

    // Hand-off from the manager to the editor.
    bool EditorOpen = false;
    bool EditExisting = false;
    QString EditPath;

    // The editor's function table; slot n holds function n, slot 0 none.
    std::string CurFunc;
    std::string FuncAmount;
    std::string ModNameText;
    std::string ModDescText;
    std::array<std::string, kSlots> FuncFile;
    std::array<std::string, kSlots> FuncType;
    std::array<std::string, kSlots> FuncOrig;
    std::array<std::string, kSlots> FuncCustom;
};

}  // namespace qmm

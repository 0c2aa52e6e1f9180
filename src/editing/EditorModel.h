// The editor's function table and its load and save, without a window.
#pragma once

#include <QString>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mods/ModDefinition.h"
#include "platform/GameFolder.h"
#include "platform/Result.h"
#include "state/Veriables.h"

namespace qmm {

class RecordIndex;

// What the editor's boxes show, byte for byte. The window mirrors these into its widgets.
struct EditorFields {
    std::string ModName;
    std::string ModDesc;
    std::string FileToEdit;
    std::string OrigTxt;
    std::string CustTxt;
    std::string CurrentEditFunc;
    std::string FunctionType{kReplace};
    QString ModFileLoc;  // the mod location the user typed or chose; relative: below the game
                         // folder
};

inline constexpr std::string_view kTooManyFunctions = "Too many functions";

// The drop-down entries of FunctionType, in their order.
inline constexpr std::array<std::string_view, 3> kFunctionTypeEntries = {kAddAfter, kAddBefore,
                                                                         kReplace};

// The mod editor's function table (kept in Veriables), its function list ModFunctions and its
// boxes. The window's controls would run handlers when code sets them; here every operation
// does what those handlers would have done, so the outcome does not depend on widget signals.
// The editing boxes (FileToEdit, OrigTxt, CustTxt, FunctionType) belong to the function that
// CurrentEditFunc shows: they store into it and into nothing when none is shown, so a text
// typed right after a load cannot land in a function the user never chose.
class EditorModel {
public:
    // Functions the table can hold (slots 1 to 255) and the most NewFunction makes.
    static constexpr std::size_t kMaxLoaded = Veriables::kSlots - 1;
    static constexpr std::size_t kMaxCreated = Veriables::kSlots - 2;

    // Relative mod locations are taken below folder, the game folder.
    EditorModel(Veriables& vars, GameFolder folder);

    const EditorFields& Fields() const { return m_fields; }
    const std::vector<std::string>& FunctionLabels() const { return m_labels; }
    // The entry whose function the boxes show and store into; -1 for none.
    int SelectedFunction() const { return m_selected; }
    const std::string& FuncCount() const { return m_funcCount; }
    void SetFuncCount(std::string count) { m_funcCount = std::move(count); }

    // Empties the table (every slot), the list and the boxes; FunctionType, FuncCount and the
    // mod location stay.
    void ClearEditor();
    // ClearEditor, then FuncCount "0": how every caller starts a new or loaded mod.
    void ClearAll();

    // Adds the next function with type Replace and the file FileToEdit showed, and selects it.
    // Refuses with "Too many functions" once the count is 254 or more, changing nothing.
    [[nodiscard]] Status NewFunction();
    // The user chose entry index of ModFunctions: the boxes show that function, FunctionType
    // its type (also an empty one: the box shows what will be saved).
    void SelectFunction(int index);
    // Stores the FunctionType text as the shown function's type and relabels its entry.
    void SetFunctionType();
    // The user picked an entry of FunctionType: it shows the entry, then SetFunctionType.
    void PickFunctionType(std::string_view entry);
    // The user typed into FunctionType: it shows the text, nothing is stored yet.
    void TypeFunctionType(std::string text);
    // The user pressed Return in FunctionType or left it: a typed entry name, exactly, counts
    // as picking that entry; any other text gives way to the stored type again.
    void FinishFunctionType();

    // The text-change handlers: the box shows text, and it is stored where the box belongs.
    void ChangeOrigTxt(std::string text);
    void ChangeCustTxt(std::string text);
    void ChangeFileToEdit(std::string text);
    void ChangeModName(std::string text);
    void ChangeModDesc(std::string text);

    void SetModFileLoc(QString path) { m_fields.ModFileLoc = std::move(path); }

    // Loads the file named in ModFileLoc. Amount is read as the patch engine reads it (sign and
    // spaces allowed, a negative count is none) and kept as text. A file that cannot be read,
    // whose Amount is not a whole number or that has more functions than the table holds is
    // refused before anything is cleared: the editor keeps what it held.
    [[nodiscard]] Status LoadModFile();
    // Fills the table and the list with the functions of a record text (Amount of them).
    void LoadFunctions(const RecordIndex& records);
    // Writes the table as a mod definition file at the mod location path, replacing it as a
    // whole or not at all.
    [[nodiscard]] Status SaveModFile(const QString& location);

    // The mod definition text a save would write now.
    std::string DefinitionText() const;
    // Whether a save would write something other than at the last MarkUnmodified: what the
    // user would lose. Typing a text and taking it back again is no change.
    bool Modified() const { return DefinitionText() != m_unmodified; }
    // The table as it is counts as saved: after a load, a save, a fresh start.
    void MarkUnmodified() { m_unmodified = DefinitionText(); }

private:
    // Sets entry index of ModFunctions; index == count appends, anything else is skipped.
    void SetEntry(int index, std::string label);
    // The slot of the function the boxes show, or -1 when none is shown.
    int CurrentSlot() const;
    // The file a mod location names, or why there is none; the reason says which was tried.
    enum class LocationFor { Loading, Saving };
    Result<QString> LocationPath(const QString& location, LocationFor use) const;

    Veriables& m_vars;
    GameFolder m_folder;
    EditorFields m_fields;
    std::string m_settledType{kReplace};  // what FunctionType showed before the user typed
    std::vector<std::string> m_labels;
    int m_selected = -1;
    std::string m_funcCount = "0";
    std::string m_unmodified;
};

// The value of a count text of decimal digits, saturated far above any table size; none for
// the empty text or anything that is not digits alone.
std::optional<std::size_t> ParseCount(std::string_view text);

// "Function" + n + " (" + type + ")".
std::string FunctionLabel(std::size_t n, std::string_view type);

}  // namespace qmm

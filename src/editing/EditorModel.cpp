/*
 * Holds the state of the mod editor: the texts shown in its boxes and the per-function tables
 * behind them, indexed by function number from 1. The editing methods store a box's text and,
 * while a function is selected, copy it into that function's slot. Loading checks the file first,
 * then clears everything and fills the tables without selecting a function. Saving builds the
 * definition from the tables and not from the boxes, so the selection decides where an edit ends
 * up.
 */
#include "editing/EditorModel.h"

#include <algorithm>

#include "mods/ManagerFileText.h"
#include "platform/TextFile.h"
#include "records/RecordIndex.h"

namespace qmm {

namespace {

// Upper bound for a parsed count, low enough that adding 1 to it cannot overflow.
constexpr std::size_t kSaturated = 1'000'000'000;

std::string Number(std::size_t n) {
    return std::to_string(n);
}

// The functions an Amount text stands for, as many as the table holds; a negative count is none.
std::size_t LoadedCount(std::string_view amount) {
    return std::size_t(
        std::min<FunctionNumber>(ParseAmount(amount).value_or(0), EditorModel::kMaxLoaded));
}

}  // namespace

// Gives nothing for text that ParseDigits rejects. A number above the bound, such as 2000000000,
// comes back as 1000000000 instead of failing.
std::optional<std::size_t> ParseCount(std::string_view text) {
    const auto value = ParseDigits(text, BeyondRange::Saturate);
    if (!value) return std::nullopt;
    return std::size_t(std::min<FunctionNumber>(*value, kSaturated));
}

std::string FunctionLabel(std::size_t n, std::string_view type) {
    std::string label = "Function" + Number(n) + " (";
    label += type;
    label += ')';
    return label;
}

EditorModel::EditorModel(Veriables& vars, GameFolder folder)
    : m_vars(vars), m_folder(std::move(folder)) {}

// Gives -1 when there is no slot to write to. Label index 0 belongs to slot 1, so slot 0 is never
// returned.
int EditorModel::CurrentSlot() const {
    // The shown function, not CurFunc: after a load CurFunc names the last function loaded
    // while nothing is shown.
    const int slot = m_selected + 1;
    return m_selected >= 0 && slot < Veriables::kSlots ? slot : -1;
}

// An empty location is refused first, with an error kind that depends on the use. Errors from
// UserFile keep their kind and only gain the action in front of their message.
Result<QString> EditorModel::LocationPath(const QString& location, LocationFor use) const {
    const bool forSaving = use == LocationFor::Saving;
    const std::string action = forSaving ? "Cannot save the mod: " : "Cannot load the mod: ";
    if (location.isEmpty())
        return Fail(forSaving ? ErrorKind::WriteFailed : ErrorKind::NotFound,
                    action + "the mod location is empty");
    auto path = m_folder.UserFile(location);
    if (!path) return Fail(path.error().kind, action + path.error().message);
    return path;
}

// Replaces a label or appends one right after the last. With two labels, index 1 replaces, index 2
// appends and index 3 is ignored, so the list never gets gaps.
void EditorModel::SetEntry(int index, std::string label) {
    if (index < 0 || index > int(m_labels.size())) return;
    if (index == int(m_labels.size()))
        m_labels.push_back(std::move(label));
    else
        m_labels[std::size_t(index)] = std::move(label);
}

void EditorModel::ClearEditor() {
    m_selected = -1;  // first: the emptied boxes store nothing
    m_vars.CurFunc.clear();
    m_vars.FuncAmount.clear();
    m_vars.ModNameText.clear();
    m_vars.ModDescText.clear();
    // Every slot, 255 included: a stale text there would show up in (and be saved with) the
    // 255th function of the next mod loaded.
    for (auto* table : {&m_vars.FuncFile, &m_vars.FuncOrig, &m_vars.FuncCustom, &m_vars.FuncType})
        for (auto& slot : *table) slot.clear();
    // CurFunc is empty now, so only ModName and ModDesc store what their boxes show.
    ChangeModName({});
    ChangeModDesc({});
    ChangeFileToEdit({});
    ChangeOrigTxt({});
    ChangeCustTxt({});
    m_fields.CurrentEditFunc.clear();
    m_labels.clear();
}

// Also sets the count back to "0", so that the next NewFunction makes Function1 and LoadFunctions
// counts from nothing.
void EditorModel::ClearAll() {
    ClearEditor();
    m_funcCount.assign(1, '0');  // not = "0": GCC 12 warns wrongly (-Wrestrict) on that
}

Status EditorModel::NewFunction() {
    // Selecting the new function below puts its slot's file name into the box, so the name shown
    // now is kept here. Putting it back afterwards also stores it in the new slot.
    const std::string remembered = m_fields.FileToEdit;
    const std::size_t count = ParseCount(m_funcCount).value_or(0);
    // Checked before anything changes, so a refusal leaves the functions and the selection as they
    // were.
    if (count >= kMaxCreated) return Fail(ErrorKind::Invalid, std::string(kTooManyFunctions));
    const std::size_t n = count + 1;
    m_funcCount = Number(n);
    m_labels.push_back("Function" + Number(n));
    m_vars.CurFunc = Number(n);
    m_vars.FuncAmount = Number(n);
    m_vars.FuncType[n] = kReplace;
    SetEntry(int(n - 1), FunctionLabel(n, kReplace));
    SelectFunction(int(n - 1));
    ChangeFileToEdit(remembered);
    return {};
}

void EditorModel::SelectFunction(int index) {
    if (index < 0 || index >= int(m_labels.size())) return;
    const std::size_t n = std::size_t(index) + 1;
    if (n >= Veriables::kSlots) return;
    // Must be set before the Change calls below. They write to the selected slot, so under the old
    // selection this function's texts would overwrite those of the function shown before. This way
    // each slot just gets its own text back.
    m_selected = index;
    m_fields.CurrentEditFunc = m_labels[std::size_t(index)];
    m_vars.CurFunc = Number(n);
    m_fields.FunctionType = m_settledType = m_vars.FuncType[n];
    ChangeOrigTxt(m_vars.FuncOrig[n]);
    ChangeCustTxt(m_vars.FuncCustom[n]);
    ChangeFileToEdit(m_vars.FuncFile[n]);
}

// Stores the type box's text as it stands, without checking it. The label of slot 3 is at index 2,
// hence the slot - 1.
void EditorModel::SetFunctionType() {
    const int slot = CurrentSlot();
    if (slot < 0) return;
    m_vars.FuncType[std::size_t(slot)] = m_fields.FunctionType;
    SetEntry(slot - 1, FunctionLabel(std::size_t(slot), m_fields.FunctionType));
}

void EditorModel::PickFunctionType(std::string_view entry) {
    m_fields.FunctionType = m_settledType = entry;
    SetFunctionType();
}

// Only the box changes during typing. The slot and its label keep the old type until
// FinishFunctionType decides.
void EditorModel::TypeFunctionType(std::string text) {
    m_fields.FunctionType = std::move(text);
}

// Accepts the typed text only if it equals one of kFunctionTypeEntries exactly. Otherwise the box
// goes back to the selected slot's type or, with nothing selected, to the last settled one. A
// slot's type may come from a loaded file, so it need not be one of the entries.
void EditorModel::FinishFunctionType() {
    const std::string typed = m_fields.FunctionType;
    if (std::find(kFunctionTypeEntries.begin(), kFunctionTypeEntries.end(), typed) !=
        kFunctionTypeEntries.end()) {
        PickFunctionType(typed);
        return;
    }
    const int slot = CurrentSlot();
    m_fields.FunctionType = m_settledType =
        slot >= 0 ? m_vars.FuncType[std::size_t(slot)] : m_settledType;
}

// With no function selected the text reaches no slot. It is taken by value, so SelectFunction can
// pass the very slot that is written here.
void EditorModel::ChangeOrigTxt(std::string text) {
    m_fields.OrigTxt = std::move(text);
    if (const int slot = CurrentSlot(); slot >= 0)
        m_vars.FuncOrig[std::size_t(slot)] = m_fields.OrigTxt;
}

void EditorModel::ChangeCustTxt(std::string text) {
    m_fields.CustTxt = std::move(text);
    if (const int slot = CurrentSlot(); slot >= 0)
        m_vars.FuncCustom[std::size_t(slot)] = m_fields.CustTxt;
}

void EditorModel::ChangeFileToEdit(std::string text) {
    m_fields.FileToEdit = std::move(text);
    if (const int slot = CurrentSlot(); slot >= 0)
        m_vars.FuncFile[std::size_t(slot)] = m_fields.FileToEdit;
}

// Name and description belong to the whole mod, so they are stored whether or not a function is
// selected.
void EditorModel::ChangeModName(std::string text) {
    m_fields.ModName = std::move(text);
    m_vars.ModNameText = m_fields.ModName;
}

void EditorModel::ChangeModDesc(std::string text) {
    m_fields.ModDesc = std::move(text);
    m_vars.ModDescText = m_fields.ModDesc;
}

Status EditorModel::LoadModFile() {
    const auto located = LocationPath(m_fields.ModFileLoc, LocationFor::Loading);
    if (!located) return std::unexpected(located.error());
    const QString& path = *located;
    auto text = ReadManagerFile(path);
    if (!text) return std::unexpected(text.error());
    // The file is read once and checked before anything is cleared.
    const RecordIndex records(*text);
    const std::string amount = records.Find(kAmountRecord);
    // The patch engine's reading, so editor and engine agree on every mod's functions.
    const auto count = ParseAmount(amount);
    if (!count)
        return Fail(ErrorKind::Invalid, FileErrorText("load", path,
                                                      "its function count (Amount) \"" + amount +
                                                          "\" is not a whole number"));
    if (*count > kMaxLoaded)
        return Fail(ErrorKind::Invalid,
                    FileErrorText("load", path,
                                  "it has " + amount + " functions, the editor holds at most " +
                                      Number(kMaxLoaded)));
    // Every check that can refuse the file lies above, so a refused load leaves the mod being
    // edited as it was.
    ClearAll();
    ChangeModName(records.Find(kModNameRecord));
    ChangeModDesc(records.Find(kModDescRecord));
    LoadFunctions(records);
    // Moved only after the last lookup in records, which was built from this text.
    m_vars.WorkText = std::move(*text);
    return {};
}

// Writes the tables directly, since the Change methods reach no slot while nothing is selected. It
// relies on ClearAll having run: labels are appended from index 0 and the count starts at "0", so
// three functions leave it at "3" and NewFunction goes on with 4.
void EditorModel::LoadFunctions(const RecordIndex& records) {
    m_vars.FuncAmount = records.Find(kAmountRecord);
    const std::size_t count = LoadedCount(m_vars.FuncAmount);
    for (std::size_t n = 1; n <= count; ++n) {
        m_vars.CurFunc = Number(n);
        m_vars.FuncFile[n] = records.Find(FileRecord(n));
        std::string type = records.Find(TypeRecord(n));
        SetEntry(int(n - 1), FunctionLabel(n, type));
        // The type decides which record holds the custom text. For a type that uses neither
        // record, both slots stay empty as ClearAll left them.
        if (const auto used = RecordsOfType(type); used != TypeRecords::None) {
            m_vars.FuncOrig[n] = records.Find(FindRecordName(n));
            m_vars.FuncCustom[n] = records.Find(CustomRecord(used, n));
        }
        // Moved last, because the label and RecordsOfType above still read the type.
        m_vars.FuncType[n] = std::move(type);
        m_funcCount = Number(ParseCount(m_funcCount).value_or(0) + 1);
    }
}

// The path is settled before WorkText is replaced, so an unusable location leaves that text alone.
// A failed write does not: WorkText then already holds the new definition.
Status EditorModel::SaveModFile(const QString& location) {
    const auto path = LocationPath(location, LocationFor::Saving);
    if (!path) return std::unexpected(path.error());
    m_vars.WorkText = DefinitionText();
    return WriteTextFile(*path, m_vars.WorkText);
}

std::string EditorModel::DefinitionText() const {
    // No function and no count (a cancelled "New Mod") still makes a valid file.
    const std::string& amount = m_vars.FuncAmount.empty() ? std::string("0") : m_vars.FuncAmount;
    const std::size_t count = LoadedCount(amount);
    std::vector<FunctionText> functions;
    functions.reserve(count);
    // Only slots within the amount are written: "2" gives functions 1 and 2, whatever later slots
    // hold.
    for (std::size_t n = 1; n <= count; ++n)
        functions.push_back(
            {m_vars.FuncFile[n], m_vars.FuncType[n], m_vars.FuncOrig[n], m_vars.FuncCustom[n]});
    return ModDefinitionText(m_vars.ModNameText, m_vars.ModDescText, amount, functions);
}

}  // namespace qmm

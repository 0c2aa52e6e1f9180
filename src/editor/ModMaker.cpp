/*
 * Builds the mod editor's window and keeps its widgets and an EditorModel in step. Typing goes
 * from a box through Edited, which turns the text back into bytes, into the model's Change and
 * Type methods; every other operation changes the model first and then calls Sync, which writes
 * the model's texts back with signals blocked. The Shown records are shared by both directions and
 * tell which bytes a box stands for, so a box that already agrees is left alone. The build steps
 * must run before Connect, and Connect before RunLoadSteps. MayDiscardWork guards each step that
 * would drop unsaved work.
 */
#include "editor/ModMaker.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <algorithm>
#include <vector>

#include "commands/ModImport.h"
#include "gui/Common.h"
#include "gui/DisplayCut.h"
#include "gui/FixedForm.h"
#include "gui/Prompts.h"
#include "mods/SafeModName.h"

namespace qmm {

using namespace std::string_literals;

namespace {

// A tab control whose tabs place their controls relative to the whole control, tab strip
// included, as the layout tables give them; the tab strip is kept low enough for the
// topmost controls to show below it.
class TwipsTabWidget : public QTabWidget {
public:
    // Qt requires the tab bar to be replaced before the first page is added, so this belongs in
    // the constructor.
    explicit TwipsTabWidget(QWidget* parent) : QTabWidget(parent) {
        setTabBar(new LowTabBar(this));
    }

    // The page must already be a tab of this control, because Arrange maps its origin up to the
    // control. Each call lays out everything placed so far again, which does no harm since the
    // stored rectangles never change.
    void Place(QWidget* page, QWidget* control, QRect twipsRect) {
        control->setParent(page);
        m_placed.push_back({control, twipsRect});
        Arrange();
    }

protected:
    // The base class goes first: it settles where the page stack lies, and Arrange reads that
    // position. The same order holds in resizeEvent.
    void showEvent(QShowEvent* event) override {
        QTabWidget::showEvent(event);
        Arrange();
    }
    void resizeEvent(QResizeEvent* event) override {
        QTabWidget::resizeEvent(event);
        Arrange();
    }

private:
    class LowTabBar : public QTabBar {
    public:
        using QTabBar::QTabBar;

    protected:
        // Caps the height only; a tab that is lower already, and the width of its caption, stay as
        // Qt gives them.
        QSize tabSizeHint(int index) const override {
            QSize size = QTabBar::tabSizeHint(index);
            size.setHeight(std::min(size.height(), Px(300)));
            return size;
        }
    };

    void Arrange() {
        for (const auto& [control, rect] : m_placed) {
            // Pages sit in a stack inside the tab control; every page has the same origin.
            const QPoint origin = control->parentWidget()->mapTo(this, QPoint(0, 0));
            // Moves the rectangle from the tab control's coordinates to the page's. With the
            // page's origin at (2, 22) in the control, a control meant for (8, 48) gets (6, 26) in
            // its page and so appears at (8, 48) again.
            control->setGeometry(rect.translated(-origin));
        }
    }

    // Rectangles as given, relative to the whole tab control. Entries are not taken out, so a
    // placed control has to live as long as the tab control.
    std::vector<std::pair<QWidget*, QRect>> m_placed;
};

// The cast holds because the constructor makes m_tabs a TwipsTabWidget; the header knows it only
// as a QTabWidget, since the derived class is local to this file. Pass no other tab widget.
TwipsTabWidget* AsTwips(QTabWidget* tabs) {
    return static_cast<TwipsTabWidget*>(tabs);
}

// Captions sit at the top of their place, centred or from the left.
constexpr Qt::Alignment kCentred = Qt::AlignHCenter | Qt::AlignTop;
constexpr Qt::Alignment kFromLeft = Qt::AlignLeft | Qt::AlignTop;

// A text of the window for a message box, which takes bytes.
std::string Said(const QString& text) {
    return EncodeText(text, TextEncoding::Utf8);
}

// A text of the window with a mod's name in place of its %1: the name keeps its bytes, whatever
// their encoding.
std::string WithName(const QString& text, std::string_view name) {
    // Only the first %1 is replaced, and at + 2 steps over its two characters. A text without %1,
    // as a translation might be, comes back without the name.
    const qsizetype at = text.indexOf(QStringLiteral("%1"));
    if (at < 0) return Said(text);
    return Said(text.left(at)) + std::string(name) + Said(text.mid(at + 2));
}

}  // namespace

// m_model is built from m_folder, not from folder, which has been moved from by then. Members are
// initialised in the order the header declares them, so m_folder must stay declared before
// m_model.
ModMaker::ModMaker(Veriables& vars, GameFolder folder, Prompts& prompts, QWidget* parent)
    : QWidget(parent, kFixedWindowFlags),
      m_vars(vars),
      m_folder(std::move(folder)),
      m_prompts(prompts),
      m_model(vars, m_folder) {
    // Qt deletes the window after an accepted close, so it has to be created with new, and its
    // owner must not use the pointer after that. A close that closeEvent ignores deletes nothing.
    setAttribute(Qt::WA_DeleteOnClose);
    SetUpFixedWindow(this, "ModMaker", tr("Quorrin's Mod Maker"), 10, 10215, 8025);

    m_tabs = Named(new TwipsTabWidget(this), "SSTab1");
    m_tabs->setGeometry(Twips(120, 120, 9975, 7815));
    BuildInfoTab();
    BuildFunctionTab();
    m_tabs->setCurrentIndex(0);
    m_tabs->setAccessibleName(tr("Mod Infomation and Function Edit"));
    BuildStatusBar();
    // Connect uses the widget pointers that the build steps set, and RunLoadSteps ends in Sync,
    // which writes to those same widgets: both have to come after the building.
    Connect();
    RunLoadSteps();
}

// Below the form, which keeps its size: what the last save did.
void ModMaker::BuildStatusBar() {
    // The form's size is taken before the window grows, so the bar starts where the form ends. A
    // form 535 high with a bar that asks for 22 gives a window 557 high, and nothing on the form
    // moves.
    const QSize form = size();
    m_status = Named(new QStatusBar(this), "StatusBar");
    m_status->setSizeGripEnabled(false);
    m_status->setAccessibleName(tr("What the last save did"));
    const int height = m_status->sizeHint().height();
    m_status->setGeometry(0, form.height(), form.width(), height);
    setFixedSize(form.width(), form.height() + height);
}

void ModMaker::BuildInfoTab() {
    auto* page = new QWidget;
    // The page joins the tab control before anything is placed on it, as Place needs the page to
    // be inside the control.
    m_tabs->addTab(page, tr("Mod Infomation"));
    auto place = [&](QWidget* w, int l, int t, int wd, int h) {
        AsTwips(m_tabs)->Place(page, w, Twips(l, t, wd, h));
    };
    // Reused for each caption: the place call assigns it, and the Describe after the box pairs
    // that caption with the box. A box placed without its own caption must not be followed by
    // Describe, or it would take the previous one.
    QLabel* label = nullptr;
    place(label = Caption("Label8", tr("Mod Name :"), kCentred), 120, 480, 9735, 255);
    place(m_modName = OneLine("ModName", true), 120, 720, 9735, 285);
    Describe(label, m_modName);
    place(label = Caption("Label7", tr("Mod Description :"), kCentred), 120, 1080, 9735, 255);
    place(m_modDesc = MultiLine("ModDesc"), 120, 1320, 9735, 2775);
    Describe(label, m_modDesc);
    place(label = Caption("Label6", tr("Mod Location :"), kCentred), 120, 4200, 9735, 255);
    place(m_modFileLoc = OneLine("ModFileLoc", false), 120, 4440, 9735, 285);
    Describe(label, m_modFileLoc);
    place(m_selectMod = Button("SelectMod", tr("Select Mod")), 120, 4800, 2175, 255);
    place(m_newModClr = Button("NewModClr", tr("New Mod (Clear All)")), 2400, 4800, 2535, 255);
    place(m_saveR = Button("SaveR", tr("Save")), 5400, 4800, 2175, 255);
    place(m_loadR = Button("LoadR", tr("Load")), 7680, 4800, 2175, 255);
    place(m_exitModEditor = Button("ExitModEditor", tr("Close The Mod Editor Window")), 120, 5160,
          9735, 255);
}

void ModMaker::BuildFunctionTab() {
    auto* page = new QWidget;
    m_tabs->addTab(page, tr("Function Edit"));
    auto place = [&](QWidget* w, int l, int t, int wd, int h) {
        AsTwips(m_tabs)->Place(page, w, Twips(l, t, wd, h));
    };
    QLabel* label = nullptr;
    place(label = Caption("Label3", tr("Mod Functions :"), kCentred), 120, 360, 2775, 255);
    place(m_modFunctions = Named(new QListWidget, "ModFunctions"), 120, 600, 2775, 6690);
    Describe(label, m_modFunctions);
    // Row numbers are the model's indexes: OnFunctionChosen passes a row to SelectFunction, and
    // Sync writes label i to row i. Sorting would break both.
    m_modFunctions->setSortingEnabled(false);
    place(m_addFunction = Button("AddFunction", tr("Add Function")), 120, 7440, 1335, 255);
    place(m_delFunction = Button("DelFunction", tr("Del Function")), 1560, 7440, 1335, 255);
    place(label = Caption("Label9", tr("File To Edit :"), kCentred), 3000, 480, 6855, 255);
    place(m_fileToEdit = OneLine("FileToEdit", true), 3000, 720, 6855, 285);
    Describe(label, m_fileToEdit);
    BuildBrowse();
    place(label = Caption("Label5", tr("Currently Editing :"), kFromLeft), 3000, 1200, 1455, 255);
    place(m_currentEditFunc = OneLine("CurrentEditFunc", true), 4440, 1200, 2655, 285);
    Describe(label, m_currentEditFunc);
    m_currentEditFunc->setReadOnly(true);
    ReadOnlyLook(m_currentEditFunc);
    place(label = Caption("Label4", tr("Function Type :"), kFromLeft), 7200, 1200, 1335, 255);
    place(m_functionType = Named(new QComboBox, "FunctionType"), 8640, 1200, 1215, 315);
    Describe(label, m_functionType);
    m_functionType->setEditable(true);
    KeepWholeText(m_functionType->lineEdit());
    // Without this, Return would append the typed text to the drop-down list, which must keep just
    // the entries of kFunctionTypeEntries.
    m_functionType->setInsertPolicy(QComboBox::NoInsert);
    // No completion: typing must show exactly what was typed and pick nothing.
    m_functionType->setCompleter(nullptr);
    // Qt would take a typed text that matches an entry ignoring case as a pick; the model
    // decides instead, on exact names only (Connect).
    QObject::disconnect(m_functionType->lineEdit(), &QLineEdit::editingFinished, m_functionType,
                        nullptr);
    // The length is passed along because a string_view need not end in a null character.
    for (const auto entry : kFunctionTypeEntries)
        m_functionType->addItem(QString::fromLatin1(entry.data(), qsizetype(entry.size())));
    // Index 2 is kReplace, the type EditorFields starts with, so box and model agree from the
    // start.
    m_functionType->setCurrentIndex(2);
    place(label = Caption("Label1", tr("Original Text :"), kCentred), 3000, 1560, 6855, 255);
    place(m_origTxt = MultiLine("OrigTxt"), 3000, 1800, 6855, 2775);
    Describe(label, m_origTxt);
    place(label = Caption("Label2", tr("Custom Text :"), kCentred), 3000, 4680, 6855, 255);
    place(m_custTxt = MultiLine("CustTxt"), 3000, 4920, 6855, 2775);
    Describe(label, m_custTxt);
    // Game texts line up in columns: they show in the system's fixed-width font, at the size
    // of the form's.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(font().pixelSize());
    m_origTxt->setFont(fixed);
    m_custTxt->setFont(fixed);
}

// A browse button inside FileToEdit, and Ctrl+O there, pick the file below the game folder.
void ModMaker::BuildBrowse() {
    m_browse = new QAction(style()->standardIcon(QStyle::SP_DirOpenIcon), tr("Browse..."), this);
    m_browse->setObjectName(QStringLiteral("BrowseFileToEdit"));
    m_browse->setShortcut(QKeySequence(tr("Ctrl+O")));
    // The shortcut works only while the widget holding the action has the focus, here FileToEdit,
    // so Ctrl+O does nothing in the other boxes.
    m_browse->setShortcutContext(Qt::WidgetShortcut);
    m_browse->setToolTip(tr("Choose the file to edit in the game folder (%1)")
                             .arg(m_browse->shortcut().toString(QKeySequence::NativeText)));
    m_fileToEdit->addAction(m_browse, QLineEdit::TrailingPosition);
}

void ModMaker::Connect() {
    // textEdited reports the user's typing only, not setText, so what Sync writes does not come
    // back as an edit. These handlers need no Sync: the box already shows the new text, and Edited
    // has noted its bytes.
    connect(m_modName, &QLineEdit::textEdited, this,
            [this] { m_model.ChangeModName(Edited(m_modName, m_shownModName)); });
    connect(m_fileToEdit, &QLineEdit::textEdited, this,
            [this] { m_model.ChangeFileToEdit(Edited(m_fileToEdit, m_shownFileToEdit)); });
    // QPlainTextEdit has no signal for user edits alone; textChanged also follows setPlainText.
    // ShowIn therefore blocks signals while it fills such a box, otherwise a loaded text would be
    // stored back as if typed.
    connect(m_modDesc, &QPlainTextEdit::textChanged, this,
            [this] { m_model.ChangeModDesc(Edited(m_modDesc, m_shownModDesc)); });
    connect(m_origTxt, &QPlainTextEdit::textChanged, this,
            [this] { m_model.ChangeOrigTxt(Edited(m_origTxt, m_shownOrigTxt)); });
    connect(m_custTxt, &QPlainTextEdit::textChanged, this,
            [this] { m_model.ChangeCustTxt(Edited(m_custTxt, m_shownCustTxt)); });
    connect(m_modFileLoc, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.SetModFileLoc(text); });
    connect(m_functionType->lineEdit(), &QLineEdit::textEdited, this, [this] {
        m_model.TypeFunctionType(Edited(m_functionType->lineEdit(), m_shownFunctionType));
    });
    // Return or leaving the box: a typed entry name is a pick, other text gives way.
    connect(m_functionType->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // The model settles which type counts; Sync then shows it, replacing a typed text that was
        // turned down.
        m_model.FinishFunctionType();
        Sync();
    });
    // activated comes from the user's choice only, also when the same entry is chosen again, and
    // not from setCurrentIndex. The encoded text is a temporary that lives until the call returns,
    // so PickFunctionType must not keep the view it is given.
    connect(m_functionType, &QComboBox::activated, this, [this](int index) {
        m_model.PickFunctionType(EncodeText(m_functionType->itemText(index), TextEncoding::Utf8));
        Sync();
    });
    // Only a real pick selects a function. Qt also makes row 0 current, with nothing selected,
    // when focus enters the list (a tab switch, Tab); that must leave CurFunc alone.
    connect(m_modFunctions, &QListWidget::itemSelectionChanged, this, [this] {
        const auto picked = m_modFunctions->selectedItems();
        if (!picked.isEmpty()) OnFunctionChosen(m_modFunctions->row(picked.front()));
    });
    // A click on the row that is already selected changes no selection, so the handler above stays
    // silent; this one still chooses the function. A click on another row runs both, and the
    // second merely chooses the same row again.
    connect(m_modFunctions, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { OnFunctionChosen(m_modFunctions->row(item)); });

    connect(m_browse, &QAction::triggered, this, &ModMaker::OnBrowseFileToEdit);
    connect(m_selectMod, &QPushButton::clicked, this, &ModMaker::OnSelectMod);
    connect(m_newModClr, &QPushButton::clicked, this, &ModMaker::OnNewMod);
    connect(m_saveR, &QPushButton::clicked, this, &ModMaker::OnSave);
    connect(m_loadR, &QPushButton::clicked, this, &ModMaker::OnLoad);
    // close() goes through closeEvent, so this button asks about unsaved work just as the window's
    // own close button does.
    connect(m_exitModEditor, &QPushButton::clicked, this, &QWidget::close);
    connect(m_addFunction, &QPushButton::clicked, this, &ModMaker::OnAddFunction);
    connect(m_delFunction, &QPushButton::clicked, this, [this] {
        m_prompts.ShowMessage(this, Said(tr("Not added yet")), MessageIcon::Warning);
    });
}

// EditExisting is a request for one window: it is reset before the load, so the next window starts
// a new mod even if this load fails. After a failed load the table stays as ClearAll left it, with
// no function, and m_workLocation stays empty.
void ModMaker::RunLoadSteps() {
    m_model.ClearAll();
    if (m_vars.EditExisting) {
        m_vars.EditExisting = false;
        m_model.SetModFileLoc(m_vars.EditPath);
        Sync();
        const auto loaded = m_model.LoadModFile();
        ShowFailure(loaded);
        if (loaded) m_workLocation = m_vars.EditPath;
    } else {
        ShowFailure(m_model.NewFunction());
    }
    Sync();
    // Marked last, so that neither the loaded functions nor the first one made by NewFunction
    // count as the user's changes.
    m_model.MarkUnmodified();
}

// Success shows nothing. The function limit is recognised by its message text, so the model must
// refuse with exactly kTooManyFunctions for the box to appear without a warning icon.
void ModMaker::ShowFailure(const Status& status) {
    if (status) return;
    const bool limit = status.error().message == kTooManyFunctions;
    m_prompts.ShowMessage(this, status.error().message,
                          limit ? MessageIcon::None : MessageIcon::Warning);
}

// A row below 0 means the list no longer holds the item. The Sync afterwards fills the editing
// boxes with the chosen function.
void ModMaker::OnFunctionChosen(int row) {
    if (row < 0) return;
    m_model.SelectFunction(row);
    Sync();
}

// The editor is emptied before the dialog opens, so cancelling the dialog leaves an empty editor
// without functions, marked as unmodified; the old work does not come back. The location box keeps
// its text in that case, as ClearAll does not touch it.
void ModMaker::OnNewMod() {
    if (!MayDiscardWork()) return;
    m_model.ClearAll();
    Sync();
    m_model.MarkUnmodified();
    m_workLocation.clear();
    m_status->clearMessage();  // the last save was of other work
    // Where the new mod will be saved: a save dialog, since the file need not exist yet.
    const QString path = AskSaveLocation(tr("New Mod"), {});
    if (path.isEmpty()) return;
    m_model.SetModFileLoc(path);
    ShowFailure(m_model.NewFunction());
    Sync();
    // NewFunction changed the definition text since the first mark, so a second one is needed, or
    // closing at once would ask to save. m_workLocation stays empty until a save or load succeeds.
    m_model.MarkUnmodified();
}

// Only names the file; the table keeps its content until Load. m_workLocation does not change
// either, so unsaved work still goes back to where it came from.
void ModMaker::OnSelectMod() {
    const QString path = OpenFileDialog(m_prompts, this, m_folder, kAllFilesFilter);
    if (path.isEmpty()) return;
    m_model.SetModFileLoc(path);
    Sync();
}

// A refused load leaves the model's table as it was, so the unmodified mark, m_workLocation and
// the status message must stay with it; they move on only after success.
void ModMaker::OnLoad() {
    if (!MayDiscardWork()) return;
    const auto loaded = m_model.LoadModFile();
    ShowFailure(loaded);
    if (loaded) {
        m_model.MarkUnmodified();
        m_workLocation = m_model.Fields().ModFileLoc;
        m_status->clearMessage();
    }
    Sync();
}

// Saves to the place the location box names, which may differ from m_workLocation; MayDiscardWork
// uses the latter. An empty box asks for a place first, and cancelling that saves nothing.
void ModMaker::OnSave() {
    if (m_model.Fields().ModFileLoc.isEmpty()) {
        const QString path = AskSaveLocation(tr("Save Mod"), SuggestedFileName());
        if (path.isEmpty()) return;
        m_model.SetModFileLoc(path);
        Sync();
    }
    SaveTo(m_model.Fields().ModFileLoc);
}

// A failed save leaves the mark and m_workLocation alone, so the work still counts as unsaved.
// Once the file is written the answer is true, whatever becomes of the offer to list the mod.
bool ModMaker::SaveTo(const QString& location) {
    const auto saved = m_model.SaveModFile(location);
    ShowFailure(saved);
    if (!saved) return false;
    m_model.MarkUnmodified();
    m_workLocation = location;
    // The file written: a relative location lies below the game folder, as the save took it.
    const auto path = m_folder.UserFile(location);
    if (path) {
        m_status->showMessage(tr("Saved %1.").arg(QDir::toNativeSeparators(*path)));
        OfferToList(*path);
    }
    return true;
}

// Starts in the game folder itself when Mods is not an existing folder. The callers take an empty
// result as cancelled.
QString ModMaker::AskSaveLocation(const QString& title, const QString& fileName) {
    const QString mods = m_folder.ModsFolder();
    const QString folder = QFileInfo(mods).isDir() ? mods : m_folder.Root();
    const QString start = fileName.isEmpty() ? folder : QDir(folder).filePath(fileName);
    return m_prompts.AskSaveFile(this, title, start, tr("Mod definitions (*.txt)"));
}

// The mod name " Sky: Day/Night " is trimmed, then its colon and slash are replaced, which gives
// "Sky_ Day_Night.txt". An empty name, or one that starts with a dot, suggests nothing, and the
// dialog then opens on the folder alone.
QString ModMaker::SuggestedFileName() const {
    QString name = DecodeText(m_model.Fields().ModName).trimmed();
    // A name is a file name in Mods: separators and controls would make it something else.
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control) c = u'_';
    if (name.isEmpty() || name.startsWith(u'.')) return {};
    return name + QStringLiteral(".txt");
}

// Takes the first that exists: the mod's name in quotes, the file name of m_workLocation, a fixed
// phrase. simplified() also turns line breaks and runs of spaces into single spaces, so the name
// stays on one line of the question.
QString ModMaker::WorkName() const {
    const QString name = DecodeText(m_model.Fields().ModName).simplified();
    if (!name.isEmpty()) return QStringLiteral("\"%1\"").arg(name);
    if (!m_workLocation.isEmpty()) return QFileInfo(m_workLocation).fileName();
    return tr("the new mod");
}

// True tells the caller to go on, either because nothing would be lost or because the user chose
// so. Discard changes nothing here: the model keeps its edits until the caller replaces them or
// the window goes. Save leaves the switch and is settled below, where a cancelled dialog or a
// failed save gives false.
bool ModMaker::MayDiscardWork() {
    if (!m_model.Modified()) return true;
    switch (m_prompts.AskSaveChanges(this, CutForDisplay(WorkName(), 200))) {
        case UnsavedAnswer::Discard:
            return true;
        case UnsavedAnswer::Cancel:
            return false;
        case UnsavedAnswer::Save:
            break;
    }
    // Saved where the work came from: the location box may already name the next file to load.
    QString location = m_workLocation;
    if (location.isEmpty()) {
        location = AskSaveLocation(tr("Save Mod"), SuggestedFileName());
        if (location.isEmpty()) return false;
    }
    return SaveTo(location);
}

void ModMaker::OnBrowseFileToEdit() {
    const QString chosen = m_prompts.AskOpenFile(this, QDir::toNativeSeparators(m_folder.Root()),
                                                 std::string(kAllFilesFilter));
    if (chosen.isEmpty()) return;
    // Gives the path relative to root, or an empty text when it lies outside. Below C:/Game,
    // C:/Game/Data/a.txt gives "Data/a.txt"; C:/Other/a.txt gives "../Other/a.txt" and is turned
    // down. A file on another drive keeps its absolute path, hence the second test. A folder named
    // "..data" passes, as only ".." alone or "../" in front counts as climbing.
    const auto below = [&](const QString& root, const QString& path) {
        const QString relative = QDir(root).relativeFilePath(path);
        const bool climbs =
            relative == QStringLiteral("..") || relative.startsWith(QStringLiteral("../"));
        return climbs || QDir::isAbsolutePath(relative) ? QString() : relative;
    };
    QString relative = below(m_folder.Root(), QDir::fromNativeSeparators(chosen));
    // The dialog may name the file through the game folder's links resolved.
    if (relative.isEmpty())
        relative = below(QFileInfo(m_folder.Root()).canonicalFilePath(),
                         QFileInfo(chosen).canonicalFilePath());
    if (relative.isEmpty())
        return m_prompts.ShowMessage(
            this,
            Said(tr("%1 is not in the game folder %2. A mod changes files below the game folder "
                    "only.")
                     .arg(QDir::toNativeSeparators(chosen),
                          QDir::toNativeSeparators(m_folder.Root()))),
            MessageIcon::Warning);
    // Mods name their files as the system always has: below the game folder, with "\".
    relative.replace(u'/', u'\\');
    // Goes through the model like typed text, so it is stored for the shown function; Sync then
    // puts it into the box.
    m_model.ChangeFileToEdit(EncodeText(relative, TextEncoding::Utf8));
    Sync();
}

// Each step can end the matter: no name to offer, a name that CheckModName refuses, the user's no.
// The name is checked before the question, so the user is not asked about a mod that would then be
// refused.
void ModMaker::OfferToList(const QString& path) {
    const auto name = UnlistedDefinitionName(m_folder, path);
    if (!name) return;
    if (const auto safe = CheckModName(*name); !safe)
        return m_prompts.ShowMessage(
            this,
            safe.error().message + "\r\n" +
                Said(tr("The mod is saved, but it cannot be added to the mod list.")),
            MessageIcon::Warning);
    if (!m_prompts.Offer(
            this,
            WithName(tr("The mod list does not have \"%1\". Add it to the mod list?"), *name)))
        return;
    const auto outcome =
        AddMods(m_folder, {QFileInfo(path).absoluteFilePath()}, {.replace = false, .name = *name});
    // ModListed goes out only when the mod was really added; otherwise the user is told the
    // outcome.
    if (outcome.FirstAdded()) {
        emit ModListed();
        return;
    }
    m_prompts.ShowMessage(this, DescribeAdd(outcome), MessageIcon::Warning);
}

void ModMaker::OnAddFunction() {
    ShowFailure(m_model.NewFunction());
    Sync();
}

// Rewriting a box would move the cursor, so one that agrees is skipped. Equal bytes in shown are
// not proof enough: a combo box writes a picked entry into its line edit itself, without updating
// shown, so the box's own text is compared too. The encoding found here is the one Edited uses to
// turn the text back into bytes.
void ModMaker::ShowIn(QLineEdit* box, Shown& shown, const std::string& bytes) {
    if (shown.bytes == bytes && EncodeText(box->text(), shown.encoding) == bytes) return;
    shown.bytes = bytes;
    shown.encoding = DetectEncoding(bytes);
    const QSignalBlocker blocker(box);
    box->setText(DecodeText(bytes, shown.encoding));
}

// shown keeps the whole bytes, so a change beyond the cut is still noticed. The cursor goes to the
// start because setText leaves it at the end, where a long text would show its tail. No handler
// listens to this box, so no signals are blocked.
void ModMaker::ShowReadOnly(QLineEdit* box, Shown& shown, const std::string& bytes) {
    if (shown.bytes == bytes) return;
    shown.bytes = bytes;
    box->setText(CutForDisplay(DecodeText(bytes)));
    box->setCursorPosition(0);
}

void ModMaker::ShowIn(QPlainTextEdit* box, Shown& shown, const std::string& bytes) {
    if (shown.bytes == bytes) return;
    shown.bytes = bytes;
    shown.encoding = DetectEncoding(bytes);
    const QSignalBlocker blocker(box);
    box->setPlainText(ShownText(bytes, shown.encoding));
    // Read back from the document rather than taken from the text put in, because the document
    // stores line ends in its own form. Edited compares against this.
    shown.raw = box->document()->toRawText();
}

// Noting the new bytes in shown makes the next Sync find box and model equal, so it leaves the box
// and its cursor alone.
std::string ModMaker::Edited(QLineEdit* box, Shown& shown) {
    shown.bytes = EncodeText(box->text(), shown.encoding);
    return shown.bytes;
}

std::string ModMaker::Edited(QPlainTextEdit* box, Shown& shown) {
    // toPlainText would turn U+00A0 into a space and U+2028 into LF: the raw text keeps them.
    const QString now = box->document()->toRawText();
    // Spliced gets the old bytes with the raw text that belongs to them, and the new raw text, so
    // bytes and raw must always be updated together and raw only after this call. When it yields
    // nothing, the whole document is encoded anew.
    auto spliced = Spliced(shown.bytes, shown.raw, shown.encoding, now);
    shown.bytes = spliced ? std::move(*spliced) : EncodeText(WithCrLf(now), shown.encoding);
    shown.raw = now;
    return shown.bytes;
}

// Copies one way, from model to widgets, and may be called at any time: what already agrees is not
// written again.
void ModMaker::Sync() {
    const EditorFields& fields = m_model.Fields();
    ShowIn(m_modName, m_shownModName, fields.ModName);
    ShowIn(m_modDesc, m_shownModDesc, fields.ModDesc);
    ShowIn(m_fileToEdit, m_shownFileToEdit, fields.FileToEdit);
    ShowIn(m_origTxt, m_shownOrigTxt, fields.OrigTxt);
    ShowIn(m_custTxt, m_shownCustTxt, fields.CustTxt);
    ShowReadOnly(m_currentEditFunc, m_shownCurrentEditFunc, fields.CurrentEditFunc);
    {
        // The combo box and its line edit are separate objects, and blocking one does not silence
        // the other.
        const QSignalBlocker comboBlocker(m_functionType);
        const QSignalBlocker editBlocker(m_functionType->lineEdit());
        ShowIn(m_functionType->lineEdit(), m_shownFunctionType, fields.FunctionType);
    }
    if (m_modFileLoc->text() != fields.ModFileLoc) {
        const QSignalBlocker blocker(m_modFileLoc);
        m_modFileLoc->setText(fields.ModFileLoc);
    }

    // Without this, setCurrentRow below would emit itemSelectionChanged, which chooses a function
    // and calls Sync again from within itself.
    const QSignalBlocker listBlocker(m_modFunctions);
    const auto& labels = m_model.FunctionLabels();
    // Rows are dropped from the end so the remaining ones keep their index: with 5 rows and 3
    // labels, rows 4 and 3 go. takeItem hands the item over to the caller, hence the delete.
    while (m_modFunctions->count() > int(labels.size()))
        delete m_modFunctions->takeItem(m_modFunctions->count() - 1);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // A label holds its type as the file had it, of any length: the list shows it cut.
        const QString label = CutForDisplay(DecodeText(labels[i]));
        if (int(i) < m_modFunctions->count()) {
            if (m_modFunctions->item(int(i))->text() != label)
                m_modFunctions->item(int(i))->setText(label);
        } else {
            m_modFunctions->addItem(label);
        }
    }
    // Comes after the rows are in place, since the model's index must exist in the list and
    // removing rows can move the current one. With no function shown, the index is -1 and the
    // highlight is cleared too.
    if (m_modFunctions->currentRow() != m_model.SelectedFunction()) {
        m_modFunctions->setCurrentRow(m_model.SelectedFunction());
        if (m_model.SelectedFunction() < 0) m_modFunctions->clearSelection();
    }
}

// A window can be shown more than once, for instance after being hidden; only the first time
// centres it, so it stays where the user has moved it.
void ModMaker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_placed) return;
    m_placed = true;
    CentreOnScreen(this);
}

// An ignored close leaves the window open and EditorOpen as it was. EditorOpen is reset before
// Unloaded goes out, so that whoever receives the signal already finds it false.
void ModMaker::closeEvent(QCloseEvent* event) {
    if (!MayDiscardWork()) return event->ignore();
    m_vars.EditorOpen = false;
    emit Unloaded();
    event->accept();
}

}  // namespace qmm

/*
 * Drives the real mod editor window with simulated mouse and keyboard input, then compares what
 * its widgets show, what lands in the shared Veriables record and which bytes reach the files of a
 * temporary game folder. Widgets are found by object name through the window that Open stored, so
 * Open has to run before any helper that clicks or reads. Dialogs and questions are answered by
 * FakePrompts: a test queues the answers before the step that needs them and afterwards reads the
 * log of what was asked. Tests that open several windows in a loop delete the old one before the
 * next round.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <deque>

#include "editor/ModMaker.h"
#include "gui/DisplayCut.h"
#include "gui/Prompts.h"
#include "support/FakePrompts.h"
#include "support/ModBuilder.h"
#include "support/TestSupport.h"

using namespace qmm;

using namespace std::string_literals;

namespace {

// Serves as input file and as expected output: a load followed by a save without lasting edits
// must give back exactly these bytes. The two functions differ in type and texts, so a test can
// tell which one a box shows.
const std::string kExample =
    ModBuilder({{"data\\settings.ini", "Replace", "Speed = 1\r\nSize = 2", "Speed = 2"},
                {"data\\settings.ini", "AddAfter", "[Units]", "Tank = 1"}})
        .Name("Example")
        .Desc("First line\r\nSecond line")
        .Text();

// Owns the window together with everything it is given: the game folder, the shared record and the
// fake prompts. The tests read vars and prompts directly after each step, since the window writes
// into these same objects.
class Window : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the window goes while vars and prompts still
    // exist. A window that a test has already deleted, or that deleted itself on closing, leaves
    // the QPointer null, and deleting null does nothing.
    void TearDown() override { delete m_window; }

    // What the manager does: hand-off values, then a fresh window, shown.
    ModMaker* Open(const QString& existing = {}) {
        // These three values have to be set before the window is made, because it takes them up
        // while opening. An empty path means a new mod; any other path means that file is loaded.
        vars.EditorOpen = true;
        vars.EditExisting = !existing.isEmpty();
        vars.EditPath = existing;
        // The earlier pointer is overwritten without deleting its window, so a test that opens
        // again closes or deletes the old one first. The contents of vars, apart from the three
        // hand-off values, are not reset here.
        m_window = new ModMaker(vars, app.Folder(), prompts);
        m_window->show();
        // Positions, visible regions and clicks mean something once the window is really on
        // screen, so Open waits for that before a test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window));
        return m_window;
    }

    // Searches the whole tree below the window for an object of type W with this name. ASSERT_
    // macros need a void function, so a missing widget is recorded with EXPECT_ and null is
    // returned.
    template <class W>
    W* Get(const char* name) {
        W* widget = m_window->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // The event goes straight to the button, whichever tab is shown. Tests rely on this, for
    // example when they click AddFunction on the second tab while the first one is in front.
    void Click(const char* button) { QTest::mouseClick(Get<QPushButton>(button), Qt::LeftButton); }

    void ShowTab(int index) { Get<QTabWidget>("SSTab1")->setCurrentIndex(index); }

    // Focus moves, and a box is left, only in the active window.
    void ActivateWindow() {
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
    }

    // Row order is function order, and rows count from 0 while functions count from 1:
    // Entries()[1] is the label of Function2.
    QStringList Entries() {
        QStringList entries;
        auto* list = Get<QListWidget>("ModFunctions");
        for (int i = 0; i < list->count(); ++i) entries << list->item(i)->text();
        return entries;
    }

    // The row counts from 0. The tab is switched first so that the list is visible and laid out
    // when the entry's rectangle is read; the window stays on the second tab afterwards.
    void ClickEntry(int row) {
        ShowTab(1);
        auto* list = Get<QListWidget>("ModFunctions");
        // Near the entry's left end: a long entry is wider than the list shows.
        const QRect cell = list->visualItemRect(list->item(row));
        // visualItemRect gives viewport coordinates, so the click has to go to the viewport and
        // not to the list widget around it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(cell.left() + 4, cell.center().y()));
    }

    // Goes through the opened popup as a user does, instead of setting the index, so the combo box
    // sends its signals for a user's choice. The type must be the exact text of an entry, since
    // findText looks for a full match here.
    void PickType(const QString& type) {
        ShowTab(1);
        auto* combo = Get<QComboBox>("FunctionType");
        combo->showPopup();
        auto* view = combo->view();
        const QModelIndex entry = view->model()->index(combo->findText(type), 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(entry).center());
    }

    // The box separates lines with "\n", while the stored texts and files use "\r\n", so
    // expectations on this result differ from those on vars. The result is UTF-8 whatever the
    // file's encoding: a Latin-1 E9 byte comes back as C3 A9.
    std::string Text(const char* box) {
        return Get<QPlainTextEdit>(box)->toPlainText().toStdString();
    }
    std::string Line(const char* box) { return Get<QLineEdit>(box)->text().toStdString(); }

    TempGameFolder app;
    Veriables vars;
    FakePrompts prompts;

    // Becomes null by itself when the window is destroyed, which lets the closing tests ask
    // whether the window still exists.
    QPointer<ModMaker> m_window;
};

TEST_F(Window, HasItsCaptionSizeTabsAndEveryControlInPlace) {
    auto* window = Open();
    EXPECT_EQ(window->windowTitle(), "Quorrin's Mod Maker");
    // The form keeps its 681 x 535; the status bar lies below it.
    auto* status = Get<QStatusBar>("StatusBar");
    // The bar's height depends on the style and font in use, so it is read from the widget and
    // only its position and width are fixed.
    EXPECT_EQ(status->geometry(), QRect(0, 535, 681, status->height()));
    EXPECT_GT(status->height(), 0);
    EXPECT_EQ(window->minimumSize(), QSize(681, 535 + status->height()));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(window->maximumSize(), window->minimumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    const QPoint centre = window->screen()->availableGeometry().center();
    // Centres are whole pixels, so halving odd sizes can shift them a little; up to 2 pixels, x
    // and y added together, still count as centred.
    EXPECT_LE((window->frameGeometry().center() - centre).manhattanLength(), 2);

    auto* tabs = Get<QTabWidget>("SSTab1");
    EXPECT_EQ(tabs->geometry(), QRect(8, 8, 665, 521));
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Mod Infomation");
    EXPECT_EQ(tabs->tabText(1), "Function Edit");
    EXPECT_EQ(tabs->currentIndex(), 0);

    // Positions and sizes are divided by 15 below to give pixels. ModName with 120, 720, 9735, 285
    // is expected at x 8 and y 48, 649 wide and 19 high.
    const struct {
        const char* name;
        const char* caption;  // nullptr: a box without caption
        int left, top, width, height;
        int tab;
    } controls[] = {
        {"Label8", "Mod Name :", 120, 480, 9735, 255, 0},
        {"ModName", nullptr, 120, 720, 9735, 285, 0},
        {"Label7", "Mod Description :", 120, 1080, 9735, 255, 0},
        {"ModDesc", nullptr, 120, 1320, 9735, 2775, 0},
        {"Label6", "Mod Location :", 120, 4200, 9735, 255, 0},
        {"ModFileLoc", nullptr, 120, 4440, 9735, 285, 0},
        {"SelectMod", "Select Mod", 120, 4800, 2175, 255, 0},
        {"NewModClr", "New Mod (Clear All)", 2400, 4800, 2535, 255, 0},
        {"SaveR", "Save", 5400, 4800, 2175, 255, 0},
        {"LoadR", "Load", 7680, 4800, 2175, 255, 0},
        {"ExitModEditor", "Close The Mod Editor Window", 120, 5160, 9735, 255, 0},
        {"Label3", "Mod Functions :", 120, 360, 2775, 255, 1},
        {"ModFunctions", nullptr, 120, 600, 2775, 6690, 1},
        {"AddFunction", "Add Function", 120, 7440, 1335, 255, 1},
        {"DelFunction", "Del Function", 1560, 7440, 1335, 255, 1},
        {"Label9", "File To Edit :", 3000, 480, 6855, 255, 1},
        {"FileToEdit", nullptr, 3000, 720, 6855, 285, 1},
        {"Label5", "Currently Editing :", 3000, 1200, 1455, 255, 1},
        {"CurrentEditFunc", nullptr, 4440, 1200, 2655, 285, 1},
        {"Label4", "Function Type :", 7200, 1200, 1335, 255, 1},
        {"FunctionType", nullptr, 8640, 1200, 1215, 315, 1},
        {"Label1", "Original Text :", 3000, 1560, 6855, 255, 1},
        {"OrigTxt", nullptr, 3000, 1800, 6855, 2775, 1},
        {"Label2", "Custom Text :", 3000, 4680, 6855, 255, 1},
        {"CustTxt", nullptr, 3000, 4920, 6855, 2775, 1},
    };
    // Both rounds run over the whole table: a control must be visible on its own tab and hidden on
    // the other, while its place and caption are checked just in the round that shows it.
    for (int tab : {0, 1}) {
        ShowTab(tab);
        for (const auto& c : controls) {
            SCOPED_TRACE(c.name);
            auto* control = Get<QWidget>(c.name);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->isVisible(), c.tab == tab);
            if (c.tab != tab) continue;
            // A control's own geometry counts from its tab page. Mapping its corner to the tab
            // widget makes the table's positions count from the tab widget's corner, with the
            // height of the tab bar included.
            EXPECT_EQ(QRect(control->mapTo(tabs, QPoint(0, 0)), control->size()),
                      QRect(c.left / 15, c.top / 15, c.width / 15, c.height / 15));
            // Seen from the tab control, nothing covers it.
            EXPECT_TRUE(control->visibleRegion().boundingRect().size() == control->size());
            if (!c.caption) continue;
            if (auto* label = qobject_cast<QLabel*>(control)) {
                EXPECT_EQ(label->text(), c.caption);
                EXPECT_LE(label->sizeHint().width(), label->width());
            } else if (auto* button = qobject_cast<QPushButton*>(control)) {
                EXPECT_EQ(button->text(), c.caption);
                // horizontalAdvance measures the bare text, so 6 more pixels are demanded for the
                // space around it; a caption that just fits edge to edge would fail.
                EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 6,
                          button->width());
            } else {
                // A table row that names a caption for a control that is neither a label nor a
                // button would otherwise pass without its caption being compared.
                ADD_FAILURE() << "no caption";
            }
        }
    }

    for (const char* centred :
         {"Label8", "Label7", "Label6", "Label3", "Label9", "Label1", "Label2"})
        EXPECT_TRUE(Get<QLabel>(centred)->alignment() & Qt::AlignHCenter) << centred;
    for (const char* centred : {"ModName", "FileToEdit", "CurrentEditFunc"})
        EXPECT_TRUE(Get<QLineEdit>(centred)->alignment() & Qt::AlignHCenter) << centred;
    EXPECT_TRUE(Get<QLineEdit>("CurrentEditFunc")->isReadOnly());
    EXPECT_FALSE(Get<QLineEdit>("ModFileLoc")->isReadOnly());
    for (const char* box : {"ModDesc", "OrigTxt", "CustTxt"}) {
        EXPECT_EQ(Get<QPlainTextEdit>(box)->lineWrapMode(), QPlainTextEdit::NoWrap) << box;
        EXPECT_EQ(Get<QPlainTextEdit>(box)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(Get<QPlainTextEdit>(box)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    auto* type = Get<QComboBox>("FunctionType");
    EXPECT_TRUE(type->isEditable());
    ASSERT_EQ(type->count(), 3);
    EXPECT_EQ(QStringList({type->itemText(0), type->itemText(1), type->itemText(2)}),
              QStringList({"AddAfter", "AddBefore", "Replace"}));
    EXPECT_EQ(type->currentText(), "Replace");
    // Row n has to stay function n + 1. Sorting by text would put "Function10" ahead of
    // "Function2" and break that link.
    EXPECT_FALSE(Get<QListWidget>("ModFunctions")->isSortingEnabled());
}

// Opening without a path gives a mod that already has one function, selected and ready to edit.
// Its values are in slot 1 of the record, although its list row is 0.
TEST_F(Window, OpensOnANewModWithFunctionOne) {
    Open();
    EXPECT_EQ(Entries(), QStringList{"Function1 (Replace)"});
    EXPECT_EQ(Get<QListWidget>("ModFunctions")->currentRow(), 0);
    EXPECT_EQ(Line("CurrentEditFunc"), "Function1 (Replace)");
    EXPECT_EQ(Line("ModFileLoc"), "");
    EXPECT_EQ(vars.FuncType[1], "Replace");
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(Window, OpensOnTheHandedOverModWithoutAddingAFunction) {
    app.Write("Mods/Example.txt", kExample);
    Open(app.Path("Mods/Example.txt"));
    // The window takes the hand-off back once it has used it, so a later opening does not find the
    // request still set.
    EXPECT_FALSE(vars.EditExisting);
    EXPECT_EQ(Line("ModFileLoc"), app.Path("Mods/Example.txt").toStdString());
    EXPECT_EQ(Line("ModName"), "Example");
    EXPECT_EQ(Text("ModDesc"), "First line\nSecond line");
    EXPECT_EQ(Entries(), QStringList({"Function1 (Replace)", "Function2 (AddAfter)"}));
    // Loading selects no row, in contrast to a new mod. The boxes for a function therefore stay
    // empty until an entry is clicked below.
    EXPECT_EQ(Get<QListWidget>("ModFunctions")->currentRow(), -1);
    EXPECT_EQ(Text("OrigTxt"), "");

    ClickEntry(0);
    EXPECT_EQ(Text("OrigTxt"), "Speed = 1\nSize = 2");
    EXPECT_EQ(Text("CustTxt"), "Speed = 2");
    EXPECT_EQ(Line("FileToEdit"), "data\\settings.ini");
    EXPECT_EQ(Line("CurrentEditFunc"), "Function1 (Replace)");
    ClickEntry(1);
    EXPECT_EQ(Get<QComboBox>("FunctionType")->currentText(), "AddAfter");
    EXPECT_EQ(Text("CustTxt"), "Tank = 1");
}

TEST_F(Window, TypingGoesToTheCurrentFunctionWithCrLfBetweenLines) {
    Open();
    ShowTab(1);
    QTest::keyClicks(Get<QLineEdit>("FileToEdit"), "data\\a.ini");
    QTest::keyClicks(Get<QPlainTextEdit>("OrigTxt"), "one");
    // Return adds a "\n" to the box's text, and the stored value must hold "\r\n" in its place, as
    // the mod file does.
    QTest::keyClick(Get<QPlainTextEdit>("OrigTxt"), Qt::Key_Return);
    QTest::keyClicks(Get<QPlainTextEdit>("OrigTxt"), "two");
    QTest::keyClicks(Get<QPlainTextEdit>("CustTxt"), "custom");
    EXPECT_EQ(vars.FuncFile[1], "data\\a.ini");
    EXPECT_EQ(vars.FuncOrig[1], "one\r\ntwo");
    EXPECT_EQ(vars.FuncCustom[1], "custom");
    ShowTab(0);
    QTest::keyClicks(Get<QLineEdit>("ModName"), "My mod");
    EXPECT_EQ(vars.ModNameText, "My mod");

    // Add Function takes the file shown and shows the new, empty function.
    Click("AddFunction");
    EXPECT_EQ(Entries(), QStringList({"Function1 (Replace)", "Function2 (Replace)"}));
    EXPECT_EQ(vars.FuncFile[2], "data\\a.ini");
    EXPECT_EQ(Line("FileToEdit"), "data\\a.ini");
    EXPECT_EQ(Text("OrigTxt"), "");
    EXPECT_EQ(Line("CurrentEditFunc"), "Function2 (Replace)");
    EXPECT_EQ(Get<QListWidget>("ModFunctions")->currentRow(), 1);
}

TEST_F(Window, PickingATypeStoresItAndRelabelsItsEntry) {
    Open();
    Click("AddFunction");
    Click("AddFunction");
    // After two additions Function3 is the current one. Going back to row 1 shows that a pick
    // follows the selection and leaves the neighbours on both sides alone.
    ClickEntry(1);
    PickType("AddBefore");
    EXPECT_EQ(vars.FuncType[2], "AddBefore");
    EXPECT_EQ(Entries(),
              QStringList({"Function1 (Replace)", "Function2 (AddBefore)", "Function3 (Replace)"}));
    // This box keeps the label it got when the function was chosen. The pick changes the list
    // entry and the stored type, not this text.
    EXPECT_EQ(Line("CurrentEditFunc"), "Function2 (Replace)");
}

// An entry's exact name typed and finished by Return or by leaving the box is a pick; other
// text gives way to the stored type. The box shows what Save writes.
TEST_F(Window, ATypedTypeNameIsAPickAndOtherTextGivesWay) {
    Open();
    ActivateWindow();
    ShowTab(0);
    // With a location in place, the saves in the loop write to this file instead of opening a save
    // dialog.
    QTest::keyClicks(Get<QLineEdit>("ModFileLoc"), app.Path("Mods/out.txt"));
    Click("AddFunction");
    Click("AddFunction");
    ClickEntry(1);
    auto* type = Get<QComboBox>("FunctionType");
    // The rows run in order on the same function, so a refused text falls back to what the row
    // before left behind. "addafter" follows "Replace" and leaves Replace; "Replac", a mere
    // beginning of an entry, follows "AddBefore" and leaves AddBefore.
    const struct {
        const char* typed;
        bool byReturn;  // else by leaving the box
        const char* stored;
    } rows[] = {
        {"AddAfter", true, "AddAfter"},    {"Replace", false, "Replace"},
        {"addafter", true, "Replace"},     {"Delete", false, "Replace"},
        {"AddBefore ", true, "Replace"},   {"", false, "Replace"},
        {"AddBefore", false, "AddBefore"}, {"Replac", true, "AddBefore"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.typed) + (row.byReturn ? " + Return" : " + leave"));
        const std::string before = vars.FuncType[2];
        type->setFocus();
        type->lineEdit()->selectAll();
        // Emptying the box first matters for the rows that type "": keyClicks sends no keys for
        // them, and without this the old text would still be there.
        QTest::keyClick(type->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(type->lineEdit(), QString::fromLatin1(row.typed));
        EXPECT_EQ(vars.FuncType[2], before);  // nothing is stored while typing
        // Leaving the box works through a change of focus, caused by the click on FileToEdit.
        // Focus moves like this in an active window, hence ActivateWindow at the start.
        if (row.byReturn)
            QTest::keyClick(type->lineEdit(), Qt::Key_Return);
        else
            QTest::mouseClick(Get<QLineEdit>("FileToEdit"), Qt::LeftButton);
        EXPECT_EQ(vars.FuncType[2], row.stored);
        EXPECT_EQ(type->currentText(), row.stored);
        EXPECT_EQ(Entries()[1], QStringLiteral("Function2 (%1)").arg(row.stored));
        // Functions 1 and 3 are compared in one go: joined, their types must still be two times
        // Replace.
        EXPECT_EQ(vars.FuncType[1] + vars.FuncType[3], "ReplaceReplace");
        // By default Qt adds unknown text to an editable combo box's entries when Return is
        // pressed; the list of types must not grow like that.
        EXPECT_EQ(type->count(), 3);
        ShowTab(0);
        Click("SaveR");
        EXPECT_EQ(FindRecord("Type2", app.Read("Mods/out.txt")), row.stored);
        ShowTab(1);
    }

    // A function without a type shows none, as none is saved.
    vars.FuncType[3].clear();
    // The type was just cleared in the shared record behind the window's back. Choosing the entry
    // makes the window read slot 3 again, so the box has to show the empty type and not fill in a
    // default.
    ClickEntry(2);
    EXPECT_EQ(type->currentText(), "");
}

TEST_F(Window, TypingRightAfterAClearStoresNothing) {
    Open();
    Click("NewModClr");  // cancelled: no function
    ShowTab(1);
    QTest::keyClicks(Get<QPlainTextEdit>("OrigTxt"), "typed");
    PickType("AddAfter");
    // Goes through all slots, because the typed text might have landed in one that belongs to no
    // function, such as slot 0.
    for (std::size_t i = 0; i < Veriables::kSlots; ++i)
        ASSERT_EQ(vars.FuncOrig[i] + vars.FuncType[i], "") << "slot " << i;
    EXPECT_TRUE(Entries().isEmpty());
}

// Nothing is shown as edited after a load, so the fields store into nothing, although CurFunc
// names the last function loaded.
TEST_F(Window, AfterALoadTheFieldsStoreNothingUntilAFunctionIsChosen) {
    app.Write("Mods/Example.txt", kExample);
    Open(app.Path("Mods/Example.txt"));
    ActivateWindow();
    ShowTab(1);
    ASSERT_EQ(Line("CurrentEditFunc"), "");
    // This is a copy of the whole record, so whatever the window writes into vars later can be
    // told apart from the loaded state.
    const Veriables loaded = vars;
    QTest::keyClicks(Get<QLineEdit>("FileToEdit"), "typed.ini");
    QTest::keyClicks(Get<QPlainTextEdit>("OrigTxt"), "typed find");
    QTest::keyClicks(Get<QPlainTextEdit>("CustTxt"), "typed custom");
    auto* type = Get<QComboBox>("FunctionType");
    // The type is tried in two ways, typed with Return and then picked from the popup, as each
    // reaches the window along its own path. With no function shown, both have to store nothing.
    type->setFocus();
    type->lineEdit()->selectAll();
    QTest::keyClicks(type->lineEdit(), "AddBefore");
    QTest::keyClick(type->lineEdit(), Qt::Key_Return);
    PickType("Replace");
    EXPECT_EQ(vars.CurFunc, "2");
    EXPECT_EQ(vars.FuncFile, loaded.FuncFile);
    EXPECT_EQ(vars.FuncOrig, loaded.FuncOrig);
    EXPECT_EQ(vars.FuncCustom, loaded.FuncCustom);
    EXPECT_EQ(vars.FuncType, loaded.FuncType);
    EXPECT_EQ(Entries(), QStringList({"Function1 (Replace)", "Function2 (AddAfter)"}));
    ShowTab(0);
    Click("SaveR");
    // The boxes still hold the typed texts at this point. The save takes the stored values, so the
    // file must come out byte for byte as it was loaded.
    EXPECT_EQ(app.Read("Mods/Example.txt"), kExample);

    ClickEntry(1);
    EXPECT_EQ(Text("OrigTxt"), "[Units]");
    // Moves the cursor to the end of the text, so that "!" is appended to what was loaded.
    QTest::keyClick(Get<QPlainTextEdit>("OrigTxt"), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(Get<QPlainTextEdit>("OrigTxt"), "!");
    EXPECT_EQ(vars.FuncOrig[2], "[Units]!");
}

// The mod location is taken below the game folder, whatever the working folder is.
TEST_F(Window, ARelativeLocationIsBelowTheGameFolder) {
    app.Write("Mods/Example.txt", kExample);
    TempGameFolder working;
    // A file of the same relative name with other contents shows which folder was used: read from
    // the working folder, the name would be "Decoy" and the list would have no entries, instead of
    // "Example" and two.
    working.Write("Mods/Example.txt",
                  CrLf({"<Name='Amount'><Data>0</Data>", "<Name='ModName'><Data>Decoy</Data>"}));
    const WorkingFolder inside(working.Root());
    Open();
    auto* location = Get<QLineEdit>("ModFileLoc");
    QTest::keyClicks(location, "Mods\\Example.txt");
    Click("LoadR");
    EXPECT_EQ(Line("ModName"), "Example");
    EXPECT_EQ(Entries().size(), 2);

    location->clear();
    // The lower-case folder name has to find the existing Mods folder. Where file names are
    // case-sensitive, taking it literally would mean a second folder beside Mods.
    QTest::keyClicks(location, "mods/Saved.txt");
    prompts.yes.push_back(true);
    Click("SaveR");
    EXPECT_EQ(app.Read("Mods/Saved.txt"), kExample);
    EXPECT_FALSE(working.Exists("Mods/Saved.txt"));
    EXPECT_FALSE(working.Exists("mods"));
    EXPECT_TRUE(prompts.messages.empty());
    // The mod saved into the game's Mods folder is offered to its list, and listed there.
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_NE(prompts.questions[0].find("\"Saved\""), std::string::npos) << prompts.questions[0];
    EXPECT_NE(app.Read("Mods/!Mods.txt").find("Saved"), std::string::npos);
    EXPECT_FALSE(working.Exists("Mods/!Mods.txt"));

    location->clear();
    // On systems without drive letters this is a legal plain file name, so a careless save could
    // create a file called exactly that. The location must be refused with a warning, and the
    // listings below show that neither root folder got a file.
    QTest::keyClicks(location, "C:\\Saved.txt");
    Click("SaveR");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].text.find("C:\\Saved.txt"), std::string::npos);
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(QDir(working.Root()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(app.Root()).entryList(QDir::Files).isEmpty());
}

// Focus entering the list makes a row current without selecting it; that is no pick.
TEST_F(Window, OnlyAPickInTheListSelectsAFunctionAfterALoad) {
    app.Write("Mods/Example.txt", kExample);
    Open();
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
    QTest::keyClicks(Get<QLineEdit>("ModFileLoc"), app.Path("Mods/Example.txt"));
    Click("LoadR");
    QTabBar* bar = Get<QTabWidget>("SSTab1")->tabBar();
    // The tab is changed by a click on the tab bar and not through ShowTab, so the switch happens
    // as it does for a user.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    ASSERT_EQ(Get<QTabWidget>("SSTab1")->currentIndex(), 1);

    auto* list = Get<QListWidget>("ModFunctions");
    list->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(vars.CurFunc, "2");
    EXPECT_EQ(Line("CurrentEditFunc"), "");
    QTest::keyClicks(Get<QPlainTextEdit>("OrigTxt"), "typed");
    // Neither candidate may receive the typed text: not function 2, which CurFunc names, and not
    // function 1, whose row became current when the list got the focus.
    EXPECT_EQ(vars.FuncOrig[2], "[Units]");
    EXPECT_EQ(vars.FuncOrig[1], "Speed = 1\r\nSize = 2");

    // Arrow keys in the list are a pick.
    list->setFocus(Qt::TabFocusReason);
    // Receiving the focus made row 0 current, so Down arrives at row 1, which is Function2, and Up
    // returns to Function1.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(Line("CurrentEditFunc"), "Function2 (AddAfter)");
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(vars.CurFunc, "1");
    EXPECT_EQ(Line("CurrentEditFunc"), "Function1 (Replace)");
    EXPECT_EQ(Text("OrigTxt"), "Speed = 1\nSize = 2");
}

TEST_F(Window, TheFunctionLimitAndDelFunctionOnlySayso) {
    Open();
    // The window opens with one function, so 253 clicks bring it to 254 without a message. The
    // next click is the first to be refused.
    for (int i = 2; i <= 254; ++i) Click("AddFunction");
    EXPECT_EQ(Entries().size(), 254);
    EXPECT_TRUE(prompts.messages.empty());
    Click("AddFunction");
    Click("DelFunction");
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[0].text, "Too many functions");
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(prompts.messages[1].text, "Not added yet");
    EXPECT_EQ(prompts.messages[1].icon, MessageIcon::Warning);
    for (const auto& m : prompts.messages) EXPECT_EQ(m.title, "Quorrin's Mod Manager");
    EXPECT_EQ(Entries().size(), 254);
    EXPECT_EQ(Entries().back(), "Function254 (Replace)");
}

TEST_F(Window, NewModClearsAndAsksWhereToSaveIt) {
    Open();
    QTest::keyClicks(Get<QLineEdit>("ModFileLoc"), "/old/place.txt");
    QTest::keyClicks(Get<QLineEdit>("ModName"), "name");
    Click("NewModClr");  // the unsaved name is discarded: the fake's answer
    // The question names the mod by its typed name, in quotes.
    EXPECT_EQ(prompts.saveQuestions, QStringList{"\"name\""});
    // A save dialog in Mods, for a file that need not exist yet; no message before it.
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_TRUE(prompts.asked.empty());
    ASSERT_EQ(prompts.askedSave.size(), 1u);
    EXPECT_EQ(prompts.askedSave[0].owner, m_window.data());
    EXPECT_EQ(prompts.askedSave[0].title, "New Mod");
    EXPECT_EQ(prompts.askedSave[0].startPath, app.Folder().ModsFolder());
    EXPECT_EQ(prompts.askedSave[0].nameFilter, "Mod definitions (*.txt)");
    EXPECT_TRUE(Entries().isEmpty());
    EXPECT_EQ(Line("ModName"), "");
    EXPECT_EQ(Text("ModDesc"), "");
    // Cancelling the save dialog comes after the clearing: functions, name and description are
    // gone, but the old location stays because no new one was chosen.
    EXPECT_EQ(Line("ModFileLoc"), "/old/place.txt");
    Click("AddFunction");
    EXPECT_EQ(Entries(), QStringList{"Function1 (Replace)"});

    const QString fresh = app.Path("Mods/Fresh.txt");
    // With an answer queued the dialog returns a path. That gives the new mod its location and a
    // first function, in contrast to the cancelled try above, which left the list empty.
    prompts.saveAnswers.push_back(fresh);
    Click("NewModClr");
    EXPECT_EQ(Line("ModFileLoc"), fresh.toStdString());
    EXPECT_EQ(Entries(), QStringList{"Function1 (Replace)"});
    // Choosing the place does not create the file; the first save does.
    EXPECT_FALSE(app.Exists("Mods/Fresh.txt"));
    Click("SaveR");
    EXPECT_TRUE(app.Read("Mods/Fresh.txt").starts_with("### Warning"));
}

TEST_F(Window, SelectModChangesTheLocationOnly) {
    app.Write("Mods/Example.txt", kExample);
    Open();
    Click("SelectMod");  // cancelled
    EXPECT_EQ(Line("ModFileLoc"), "");
    // Dialogs that open a file take their replies from answers, those that save take them from
    // saveAnswers. An empty queue counts as a cancel, as in the click before.
    prompts.answers.push_back(app.Path("Mods/Example.txt"));
    Click("SelectMod");
    EXPECT_EQ(Line("ModFileLoc"), app.Path("Mods/Example.txt").toStdString());
    EXPECT_EQ(Entries(), QStringList{"Function1 (Replace)"});
    EXPECT_EQ(Line("ModName"), "");
    Click("LoadR");
    EXPECT_EQ(Line("ModName"), "Example");
    EXPECT_EQ(Entries().size(), 2);
}

TEST_F(Window, LoadAndSaveKeepTheBytesOfEveryEncoding) {
    std::string mod(kExample);
    // The counts 10 and 8 are the lengths of the replaced texts. The file then mixes encodings: a
    // lone E9 byte is not valid UTF-8, while the custom text is UTF-8 beyond Latin-1, so the texts
    // have to be decoded one by one and not as a whole file.
    mod.replace(mod.find("First line"), 10, "Caf\xE9");                      // Latin-1
    mod.replace(mod.find("Tank = 1"), 8, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC");  // UTF-8
    app.Write("Mods/Example.txt", mod);
    Open(app.Path("Mods/Example.txt"));
    EXPECT_EQ(Text("ModDesc"), "Caf\xC3\xA9\nSecond line");
    ClickEntry(1);
    EXPECT_EQ(Text("CustTxt"), "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
    // Showing another function refills the boxes from the program's side. That must not count as
    // an edit, or the save could write re-encoded texts.
    ClickEntry(0);
    Click("SaveR");
    EXPECT_EQ(app.Read("Mods/Example.txt"), mod);

    // An edit keeps the box's encoding where it can.
    ShowTab(0);
    QTest::keyClick(Get<QPlainTextEdit>("ModDesc"), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(Get<QPlainTextEdit>("ModDesc"), "!");
    // "!" exists in Latin-1, so the description stays in that encoding and its E9 remains one byte
    // instead of turning into C3 A9.
    EXPECT_EQ(vars.ModDescText, "Caf\xE9\r\nSecond line!");
}

// The box shows some characters the way it shows others (U+00A0 as a space, U+2028 as a line
// break); an edit elsewhere must not rewrite them. (A lone LF in a mod file is a line break of
// the file, so no loaded value holds one.)
TEST_F(Window, AnEditKeepsTheBytesItDidNotTouch) {
    // Covers a no-break space in UTF-8 and in Latin-1, the line and paragraph separators, and a
    // character outside the basic plane, which takes two UTF-16 units in a QString.
    for (const std::string& find : {"Speed\xC2\xA0= 1"s, "Speed\xA0= 1"s, "Speed\xE2\x80\xA8= 1"s,
                                    "Speed\xE2\x80\xA9= 1"s, "\xF0\x9F\x98\x80"s}) {
        SCOPED_TRACE(find);
        std::string mod(kExample);
        mod.replace(mod.find("Speed = 1"), 9, find);
        app.Write("Mods/Example.txt", mod);
        Open(app.Path("Mods/Example.txt"));
        ClickEntry(0);
        const std::string loaded = find + "\r\nSize = 2";
        ASSERT_EQ(vars.FuncOrig[1], loaded);
        auto* orig = Get<QPlainTextEdit>("OrigTxt");
        // Edits behind the special character first, takes that back, then edits in front of it.
        // The loaded bytes must survive in all three states, which a conversion of the whole box
        // text would not manage.
        QTest::keyClick(orig, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(orig, "!");
        EXPECT_EQ(vars.FuncOrig[1], loaded + "!");
        QTest::keyClick(orig, Qt::Key_Backspace);
        EXPECT_EQ(vars.FuncOrig[1], loaded);
        QTest::keyClick(orig, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(orig, Qt::Key_Return);
        EXPECT_EQ(vars.FuncOrig[1], "\r\n" + loaded);
        delete m_window;
    }
}

// The expected tail of a text that is shown cut. It is spelled out in full here, so a changed
// wording or a wrong count in the window fails the comparison.
QString Note(qsizetype characters) {
    return QStringLiteral("\u2026 (%1 more characters not shown)").arg(characters);
}

// Editable boxes show, keep and save texts of any length, a megabyte without a break included
// (without wrapping, so laying it out stays linear); read-only ones show the start of a long
// text and a note.
TEST_F(Window, HugeTextsShowWholeInEditableBoxesAndSaveUnchanged) {
    constexpr std::size_t kMegabyte = 1 << 20;
    const std::string name(100'000, 'n');  // longer than Qt lets a line edit hold by default
    const std::string file(100'000, 'f');
    const std::string type(kMegabyte, 't');
    const std::string find(kMegabyte, 'o');
    const std::string mod = ModBuilder({{"a.ini", type, "", ""}, {file, "Replace", find, "r"}})
                                .Name(name)
                                .Desc(std::string(kMegabyte, 'd'))
                                .Text();
    app.Write("Mods/Huge.txt", mod);
    Open(app.Path("Mods/Huge.txt"));

    EXPECT_EQ(Line("ModName"), name);
    EXPECT_EQ(Text("ModDesc"), std::string(kMegabyte, 'd'));
    // The label is built without its closing bracket, which the + 1 below adds to the count.
    // "Function1 (" has 11 characters and the type 1,048,576, so the full label has 1,048,588, and
    // the note must name that number less kShownLineLimit.
    const QString label = QStringLiteral("Function1 (") + QString(type.c_str());
    const QString shownLabel =
        label.left(kShownLineLimit) + Note(label.size() + 1 - kShownLineLimit);  // ")" included
    EXPECT_EQ(Entries()[0], shownLabel);
    ClickEntry(0);
    EXPECT_EQ(Line("CurrentEditFunc"), shownLabel.toStdString());
    // The read-only box above shows the cut label, while this editable one must hold the type in
    // full; a cut text here could end up in the file.
    EXPECT_EQ(Get<QComboBox>("FunctionType")->currentText().toStdString(), type);
    ClickEntry(1);
    EXPECT_EQ(Text("OrigTxt"), find);
    EXPECT_EQ(Line("FileToEdit"), file);
    for (const char* box : {"ModDesc", "OrigTxt", "CustTxt"})
        EXPECT_EQ(Get<QPlainTextEdit>(box)->lineWrapMode(), QPlainTextEdit::NoWrap) << box;

    ShowTab(0);
    auto* modName = Get<QLineEdit>("ModName");
    // Puts the cursor at the end without selecting, so the key adds a character instead of
    // replacing the name. Removing it again must leave the saved file identical.
    modName->end(false);
    QTest::keyClicks(modName, "!");
    EXPECT_EQ(vars.ModNameText, name + "!");
    QTest::keyClick(modName, Qt::Key_Backspace);
    Click("SaveR");
    EXPECT_EQ(app.Read("Mods/Huge.txt"), mod);
}

TEST_F(Window, ARefusedLoadOrSaveShowsWhyAndKeepsTheEditor) {
    Open();
    QTest::keyClicks(Get<QLineEdit>("ModName"), "kept");
    // "many" is not a number, so the load is refused before anything in the editor is replaced;
    // the name typed above has to survive it.
    app.Write("Mods/Bad.txt", CrLf({"<Name='Amount'><Data>many</Data>"}));
    QTest::keyClicks(Get<QLineEdit>("ModFileLoc"), app.Path("Mods/Bad.txt"));
    Click("LoadR");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].text.find("Bad.txt"), std::string::npos);
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(prompts.messages[0].title, "Quorrin's Mod Manager");
    EXPECT_EQ(Line("ModName"), "kept");
    EXPECT_EQ(Entries(), QStringList{"Function1 (Replace)"});

    Get<QLineEdit>("ModFileLoc")->clear();
    // The folder "none" does not exist. The save must report the failure and must not create the
    // folder on the way.
    QTest::keyClicks(Get<QLineEdit>("ModFileLoc"), app.Path("Mods/none/New.txt"));
    Click("SaveR");
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_NE(prompts.messages[1].text.find("New.txt"), std::string::npos);
    EXPECT_FALSE(app.Exists("Mods/none"));
}

TEST_F(Window, ClosingInEitherWayHandsTheEditorBack) {
    for (const bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "Close The Mod Editor Window" : "close box");
        QPointer<ModMaker> window = Open();
        // The spy has to be attached before the window closes, since it counts just the signals
        // sent after that. Either way of closing must send exactly one.
        QSignalSpy unloaded(window.data(), &ModMaker::Unloaded);
        if (byButton)
            Click("ExitModEditor");
        else
            window->close();
        EXPECT_EQ(unloaded.count(), 1);
        EXPECT_FALSE(vars.EditorOpen);
        // The closed window deletes itself through a deferred deletion, which waits for the event
        // loop. Handing out these events here makes it happen at once, so the next check can see
        // the pointer turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
    }
}

}  // namespace

// Each step that would throw the editor's work away asks first; the answer decides.
TEST_F(Window, NewLoadAndCloseAskBeforeUnsavedWorkIsLost) {
    enum class Step { NewMod, Load, Close };
    // Each of the three steps is tried without an edit and with each of the three answers. The
    // step is held up by Cancel alone, and the work reaches its file with Save alone.
    const struct {
        const char* name;
        Step step;
        bool edited;
        std::vector<UnsavedAnswer> answers;  // none: no question expected
        bool goesOn;                         // the step went on
        bool saved;                          // the work was saved to its own file
    } rows[] = {
        {"new mod, no edit", Step::NewMod, false, {}, true, false},
        {"load, no edit", Step::Load, false, {}, true, false},
        {"close, no edit", Step::Close, false, {}, true, false},
        {"new mod, cancel", Step::NewMod, true, {UnsavedAnswer::Cancel}, false, false},
        {"load, cancel", Step::Load, true, {UnsavedAnswer::Cancel}, false, false},
        {"close, cancel", Step::Close, true, {UnsavedAnswer::Cancel}, false, false},
        {"new mod, discard", Step::NewMod, true, {UnsavedAnswer::Discard}, true, false},
        {"load, discard", Step::Load, true, {UnsavedAnswer::Discard}, true, false},
        {"close, discard", Step::Close, true, {UnsavedAnswer::Discard}, true, false},
        {"new mod, save", Step::NewMod, true, {UnsavedAnswer::Save}, true, true},
        {"load, save", Step::Load, true, {UnsavedAnswer::Save}, true, true},
        {"close, save", Step::Close, true, {UnsavedAnswer::Save}, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both files are written anew for each row, as a row that answers Save has changed
        // Example.txt.
        app.Write("Mods/Example.txt", kExample);
        app.Write("Mods/Other.txt", ModBuilder(std::vector<BuiltFunction>{}).Name("Other").Text());
        prompts = FakePrompts();
        Open(app.Path("Mods/Example.txt"));
        QSignalSpy unloaded(m_window.data(), &ModMaker::Unloaded);
        // The keys go in behind the loaded name, which gives the "Example Two" that the question
        // and the saved file are checked for.
        if (row.edited) QTest::keyClicks(Get<QLineEdit>("ModName"), " Two");
        prompts.unsavedAnswers.assign(row.answers.begin(), row.answers.end());
        switch (row.step) {
            case Step::NewMod:
                Click("NewModClr");
                break;
            case Step::Load:
                // The location now names the next file: the work is saved where it came from.
                Get<QLineEdit>("ModFileLoc")->setText(app.Path("Mods/Other.txt"));
                // Qt does not report setText as a user's edit. Typing a space and removing it
                // makes the change one by the user while the path stays the same.
                QTest::keyClicks(Get<QLineEdit>("ModFileLoc"), " ");
                QTest::keyClick(Get<QLineEdit>("ModFileLoc"), Qt::Key_Backspace);
                Click("LoadR");
                break;
            case Step::Close:
                m_window->close();
                break;
        }
        EXPECT_EQ(prompts.saveQuestions,
                  row.answers.empty() ? QStringList{} : QStringList{"\"Example Two\""});
        // In the row "new mod, save" there is still a single dialog: the old work goes to
        // Example.txt, whose place is known, and the dialog asks for the place of the new mod.
        EXPECT_EQ(prompts.askedSave.size(), row.step == Step::NewMod && row.goesOn ? 1u : 0u);
        EXPECT_EQ(app.Read("Mods/Example.txt").find("Example Two") != std::string::npos, row.saved);
        // The location box named Other.txt when the work was saved. Its old name still being there
        // shows that the save did not go to that file.
        EXPECT_NE(app.Read("Mods/Other.txt").find("Other"), std::string::npos);
        switch (row.step) {
            case Step::NewMod:
                EXPECT_EQ(Entries().isEmpty(), row.goesOn);
                break;
            case Step::Load:
                EXPECT_EQ(Line("ModName"), row.goesOn ? "Other" : "Example Two");
                break;
            case Step::Close:
                EXPECT_EQ(unloaded.count(), row.goesOn ? 1 : 0);
                // After closing, the window may be deleted already or be hidden and waiting for
                // its deletion; both count as closed. The null test comes first so that a deleted
                // window is not asked.
                EXPECT_EQ(m_window.isNull() || !m_window->isVisible(), row.goesOn);
                EXPECT_EQ(vars.EditorOpen, !row.goesOn);
                break;
        }
        delete m_window;
    }
}

// Unsaved work is judged by the contents and not by whether a key was pressed: "x" and Backspace
// lead back to the starting state, so clearing asks nothing.
TEST_F(Window, TypingATextAndTakingItBackIsNoChange) {
    Open();
    QTest::keyClicks(Get<QLineEdit>("ModName"), "x");
    QTest::keyClick(Get<QLineEdit>("ModName"), Qt::Key_Backspace);
    Click("NewModClr");
    EXPECT_TRUE(prompts.saveQuestions.isEmpty());
    // A new function is work too, and so is a new type.
    Click("AddFunction");
    Click("NewModClr");
    // The mod has no name here, so the question says "the new mod" instead of a quoted name. The
    // list holds one entry in all, which confirms that the first clearing did not ask.
    EXPECT_EQ(prompts.saveQuestions, QStringList{"the new mod"});
}

// Saving the work of a new mod, from the question, asks where; cancelling that keeps the work.
TEST_F(Window, SavingANewModFromTheQuestionAsksWhereAndACancelKeepsIt) {
    Open();
    QTest::keyClicks(Get<QLineEdit>("ModName"), "Long Bows");
    // One answer for each of the two attempts to close. The first finds no path queued for the
    // save dialog, so the save and with it the closing are called off; the second gets a path and
    // goes through.
    prompts.unsavedAnswers = {UnsavedAnswer::Save, UnsavedAnswer::Save};
    m_window->close();  // the save dialog is cancelled: the editor stays
    ASSERT_FALSE(m_window.isNull());
    EXPECT_TRUE(m_window->isVisible());
    ASSERT_EQ(prompts.askedSave.size(), 1u);
    EXPECT_EQ(prompts.askedSave[0].startPath,
              QDir(app.Folder().ModsFolder()).filePath("Long Bows.txt"));
    prompts.saveAnswers.push_back(app.Path("Mods/Long Bows.txt"));
    m_window->close();
    EXPECT_NE(app.Read("Mods/Long Bows.txt").find("Long Bows"), std::string::npos);
    EXPECT_TRUE(m_window.isNull() || !m_window->isVisible());
}

TEST_F(Window, SaveWithoutALocationAsksInModsUnderTheModsName) {
    // The start column is the file name the dialog proposes, and empty means it starts in the Mods
    // folder without a name. "a/b\c:d" turns its three separators into underscores, since they
    // would otherwise name folders or a drive.
    const struct {
        const char* name;
        const char* typed;
        QString start;  // below Mods
    } rows[] = {
        {"plain name", "Long Bows", "Long Bows.txt"},
        {"separators and a drive colon become _", "a/b\\c:d", "a_b_c_d.txt"},
        {"no name: the folder", "", ""},
        {"a dot file would hide: the folder", ".hidden", ""},
        {"spaces around are dropped", "  Bows  ", "Bows.txt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        prompts = FakePrompts();
        Open();
        QTest::keyClicks(Get<QLineEdit>("ModName"), row.typed);
        Click("SaveR");  // cancelled
        ASSERT_EQ(prompts.askedSave.size(), 1u);
        const QString mods = app.Folder().ModsFolder();
        EXPECT_EQ(prompts.askedSave[0].startPath,
                  row.start.isEmpty() ? mods : QDir(mods).filePath(row.start));
        EXPECT_EQ(prompts.askedSave[0].title, "Save Mod");
        EXPECT_EQ(prompts.askedSave[0].nameFilter, "Mod definitions (*.txt)");
        EXPECT_TRUE(prompts.messages.empty());
        // A cancelled dialog leaves no trace: no location, no message and no confirmation in the
        // status bar.
        EXPECT_EQ(Line("ModFileLoc"), "");
        EXPECT_EQ(Get<QStatusBar>("StatusBar")->currentMessage(), "");
        delete m_window;
    }
}

// A save says so in the window, and the question to list the mod has Yes as its default.
TEST_F(Window, ASaveIsConfirmedAndListingTheModIsOffered) {
    app.Write("Mods/!Mods.txt", "");
    Open();
    QTest::keyClicks(Get<QLineEdit>("ModName"), "Long Bows");
    const QString path = app.Path("Mods/Long Bows.txt");
    // Two replies are needed for one click on Save: the path for the save dialog, then Yes to
    // putting the mod on the list.
    prompts.saveAnswers.push_back(path);
    prompts.yes.push_back(true);
    QSignalSpy listed(m_window.data(), &ModMaker::ModListed);
    Click("SaveR");
    EXPECT_EQ(Line("ModFileLoc"), path.toStdString());
    EXPECT_EQ(Get<QStatusBar>("StatusBar")->currentMessage(),
              "Saved " + QDir::toNativeSeparators(path) + ".");
    EXPECT_EQ(prompts.offers,
              std::vector<std::string>{
                  "The mod list does not have \"Long Bows\". Add it to the mod list?"});
    EXPECT_EQ(listed.count(), 1);
    // The list file was empty before, so the entry is its entire content, with no line break
    // behind it.
    EXPECT_EQ(app.Read("Mods/!Mods.txt"), "Long Bows");
    // A load is other work: the confirmation goes.
    Click("LoadR");
    EXPECT_EQ(Get<QStatusBar>("StatusBar")->currentMessage(), "");
    // Saved, so closing asks nothing.
    m_window->close();
    EXPECT_TRUE(prompts.saveQuestions.isEmpty());

    // A refused save is no confirmation.
    prompts = FakePrompts();
    Open();
    Get<QLineEdit>("ModFileLoc")->setText(app.Path("missing/folder/x.txt"));
    // As setText alone is no user edit in Qt, a space is typed and removed again to make the new
    // path count as typed.
    QTest::keyClicks(Get<QLineEdit>("ModFileLoc"), " ");
    QTest::keyClick(Get<QLineEdit>("ModFileLoc"), Qt::Key_Backspace);
    Click("SaveR");
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(Get<QStatusBar>("StatusBar")->currentMessage(), "");
}

TEST_F(Window, GameTextsShowInTheFixedWidthFont) {
    Open();
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const char* box : {"OrigTxt", "CustTxt"}) {
        EXPECT_EQ(Get<QPlainTextEdit>(box)->font().family(), fixed.family()) << box;
        // The system's fixed font brings a size of its own. The boxes take just its family and
        // keep the pixel size of the rest of the window.
        EXPECT_EQ(Get<QPlainTextEdit>(box)->font().pixelSize(), m_window->font().pixelSize());
    }
    EXPECT_EQ(Get<QPlainTextEdit>("ModDesc")->font().family(), m_window->font().family());
}

// Ctrl+O in File To Edit, or its button, picks the file below the game folder with "\".
TEST_F(Window, BrowsingFillsTheFileBelowTheGameFolder) {
    app.Write("data/ini/weapon.ini", "[Bow]\r\n");
    QTemporaryDir outside;
    // The two rows with dots belong together: "..game.ini" is an ordinary name inside the folder,
    // while "../x.ini" leaves it, so looking at the first two characters alone would not be
    // enough. Refused and cancelled picks keep "kept", and just the refused ones show a message.
    const struct {
        const char* name;
        QString answer;
        std::string shown;  // what FileToEdit and the function hold afterwards
        bool told;
    } rows[] = {
        {"a file below the folder", app.Path("data/ini/weapon.ini"), "data\\ini\\weapon.ini",
         false},
        {"a file right in it", app.Path("game.ini"), "game.ini", false},
        {"a name that starts with two dots", app.Path("..game.ini"), "..game.ini", false},
        {"beside the folder, by climbing", app.Path("../x.ini"), "kept", true},
        {"cancelled", QString(), "kept", false},
        {"outside the folder", QDir(outside.path()).filePath("x.ini"), "kept", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        prompts = FakePrompts();
        Open();
        ShowTab(1);
        auto* field = Get<QLineEdit>("FileToEdit");
        QTest::keyClicks(field, "kept");
        // A null answer is not queued, so the dialog finds nothing and behaves as cancelled.
        if (!row.answer.isNull()) prompts.answers.push_back(row.answer);
        ActivateWindow();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_O, Qt::ControlModifier);
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].initialDir, QDir::toNativeSeparators(app.Root()));
        EXPECT_EQ(field->text().toStdString(), row.shown);
        // The picked name must reach the stored function as typing would, and not just the box;
        // otherwise a save would still write "kept".
        EXPECT_EQ(vars.FuncFile[1], row.shown);
        EXPECT_EQ(prompts.messages.size(), row.told ? 1u : 0u);
        delete m_window;
    }
    // The button in the field does the same.
    prompts = FakePrompts();
    Open();
    ShowTab(1);
    auto* browse = m_window->findChild<QAction*>("BrowseFileToEdit");
    ASSERT_NE(browse, nullptr);
    EXPECT_TRUE(Get<QLineEdit>("FileToEdit")->actions().contains(browse));
    prompts.answers.push_back(app.Path("data/ini/weapon.ini"));
    // Triggering the action stands for a click on the button inside the field. The new window
    // starts with an empty field, so the path shown can only come from this pick.
    browse->trigger();
    EXPECT_EQ(Line("FileToEdit"), "data\\ini\\weapon.ini");
}

// The panel shows the mod that ModList's text names, the window follows the disk, and the
// overview chooses mods.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTest>
#include <QTextBlock>

#include "manager/Main.h"
#include "support/FakePrompts.h"
#include "support/ModBuilder.h"
#include "support/QmmProcess.h"
#include "support/TestSupport.h"

using namespace qmm;

// Qt's QTRY_COMPARE reports to Qt Test's log: this one waits alike and reports to GoogleTest.
#define QTRY_EQ(actual, expected)                                         \
    (void)QTest::qWaitFor([&] { return (actual) == (expected); }, 10000); \
    EXPECT_EQ(actual, expected)

namespace {

// Tests how the typed mod name, the panel, the overview and the files on disk keep in step in the
// manager's window. TwoMods writes a folder with one mod installed and one not, Window wraps Main
// and reads its widgets as plain text, and the tests then type, click or change files and compare
// whole texts. What the window does after a delay or on a change of the disk is awaited with
// QTRY_EQ, while effects due at once are compared directly. Replace changes a file by renaming a
// new one over it, so the window is tested against files that are exchanged as well as files
// written in place.
std::string Bytes(const QString& text) {
    return text.toStdString();
}

std::string Enabled(bool on) {
    return on ? "on" : "off";
}

// Looks each widget up by its object name at every call and keeps no pointers. The names must
// exist, as the pointers are used unchecked.
class Window {
public:
    explicit Window(const TempGameFolder& app) : main(vars, app.Folder(), prompts) {}

    QComboBox* ModList() { return main.findChild<QComboBox*>(QStringLiteral("ModList")); }
    QPlainTextEdit* Overview() {
        return main.findChild<QPlainTextEdit*>(QStringLiteral("ModListView"));
    }
    QPushButton* Button(const char* name) {
        return main.findChild<QPushButton*>(QLatin1String(name));
    }
    std::string Line(const char* name) {
        return Bytes(main.findChild<QLineEdit*>(QLatin1String(name))->text());
    }
    std::string Box(const char* name) {
        return Bytes(main.findChild<QPlainTextEdit*>(QLatin1String(name))->toPlainText());
    }
    // Name, status and the two enables, as one text a failure prints whole.
    std::string Panel() {
        // For an installed Fast this gives "Fast horses | Installed | Patch off | UnPatch on".
        // Comparing one text checks that name, status and buttons belong to the same mod at the
        // same moment.
        return Line("ModName") + " | " + Line("ModStatus") + " | Patch " +
               Enabled(Button("PatchFile")->isEnabled()) + " | UnPatch " +
               Enabled(Button("UnPatchFile")->isEnabled());
    }
    // Sends real key presses, so the line edit reports an edit by the user, which setText would
    // not do. With an empty text the Delete key alone makes the edit.
    void Type(const QString& text) {
        QLineEdit* edit = ModList()->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    void ClickOverviewLine(int line) {
        QPlainTextEdit* box = Overview();
        // The rectangle of a cursor at the start of the line is in the viewport's coordinates, so
        // the click goes to the viewport: 2 pixels right of the line's start and halfway down its
        // height.
        const QRect at = box->cursorRect(QTextCursor(box->document()->findBlockByNumber(line)));
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {},
                          QPoint(at.left() + 2, at.center().y()));
    }

    // Main is built from the two members before it, so it has to stay the last one: it is then
    // built after them and destroyed before them.
    FakePrompts prompts;
    Veriables vars;
    Main main;
};

// Builds the text of !Active.txt, one line for each installed mod in the order given.
// Active({"Fast"}) gives <Name='Fast'><Data>Enabled</Data> and a line break, and an empty list
// gives an empty text.
std::string Active(std::initializer_list<const char*> names) {
    std::string text;
    for (const char* name : names)
        text += std::string("<Name='") + name + "'><Data>Enabled</Data>\r\n";
    return text;
}

// Fast is installed, Slow is not; both change units.ini.
void TwoMods(const TempGameFolder& app) {
    app.Write("Mods/!Mods.txt", "Fast\r\nSlow");
    // The installed state is written by hand without running a Patch: Speed is already 2, as Fast
    // would leave it, while Armour is still the 1 that Slow looks for.
    app.Write("units.ini", "Speed = 2\r\nArmour = 1");
    app.Write("Mods/Fast.txt", ModBuilder({{"units.ini", "Replace", "Speed = 1", "Speed = 2"}})
                                   .Name("Fast horses")
                                   .Text());
    app.Write("Mods/Slow.txt", ModBuilder({{"units.ini", "Replace", "Armour = 1", "Armour = 9"}})
                                   .Name("Slow and strong")
                                   .Text());
    app.Write("Mods/!Active.txt", Active({"Fast"}));
}

TEST(ManagerPanel, TypedNameShowsOnceTypingStops) {
    struct Row {
        const char* typed;
        std::string panel;
    };
    // Upper and lower case do not matter, but the name has to be whole: "Slo" does not find Slow.
    // An empty name is not an unknown mod, so its status stays empty.
    const Row rows[] = {
        {"slow", "Slow and strong | Not Installed | Patch on | UnPatch off"},
        {"FAST", "Fast horses | Installed | Patch off | UnPatch on"},
        {"sharp archers", " | No such mod | Patch off | UnPatch off"},
        {"Slo", " | No such mod | Patch off | UnPatch off"},
        {"../Slow", " | No such mod | Patch off | UnPatch off"},
        {"", " |  | Patch off | UnPatch off"},
    };
    TempGameFolder app;
    TwoMods(app);
    // This is the file that "../Slow" would reach from the Mods folder. It exists so that the row
    // proves the name is refused, and not merely that no file was there.
    app.Write("Slow.txt", ModBuilder().Name("outside the Mods folder").Text());
    Window w(app);
    ASSERT_EQ(w.Panel(), "Fast horses | Installed | Patch off | UnPatch on");
    for (const auto& row : rows) {
        w.Type(QString::fromLatin1(row.typed));
        // The panel follows the typing after a delay, so the comparison is repeated for up to ten
        // seconds.
        QTRY_EQ(w.Panel(), row.panel) << row.typed;
        // The text stays as typed, so "FAST" is not turned into the "Fast" of the list, and the
        // count below shows that typed names are not added to it.
        EXPECT_EQ(Bytes(w.ModList()->currentText()), row.typed);
        EXPECT_EQ(w.ModList()->count(), 2) << row.typed;
    }
    EXPECT_TRUE(w.prompts.messages.empty());
}

// The old fault: the panel showed the chosen mod while the buttons acted on the typed name.
TEST(ManagerPanel, AClickBeforeThePanelCaughtUpShowsTheTypedModAndActsOnNothing) {
    TempGameFolder app;
    TwoMods(app);
    Window w(app);
    // The button is enabled for Fast, the mod shown at the start. Without that the click below
    // would be ignored and prove nothing.
    ASSERT_TRUE(w.Button("UnPatchFile")->isEnabled());
    w.Type(QStringLiteral("Slow"));
    w.Button("UnPatchFile")->click();  // before the delay is over
    // The click brings the panel up to date with the typed name instead of acting, so Fast stays
    // in the registry and units.ini keeps its text.
    EXPECT_EQ(w.Panel(), "Slow and strong | Not Installed | Patch on | UnPatch off");
    EXPECT_EQ(app.Read("Mods/!Active.txt"), Active({"Fast"}));
    EXPECT_EQ(app.Read("units.ini"), "Speed = 2\r\nArmour = 1");
    EXPECT_TRUE(w.prompts.messages.empty());

    // Now the panel shows Slow, so this second click acts on it. Only Armour changes, Speed keeps
    // the 2 of Fast, and Slow is added to the registry after Fast.
    w.Button("PatchFile")->click();
    EXPECT_EQ(app.Read("units.ini"), "Speed = 2\r\nArmour = 9");
    EXPECT_EQ(app.Read("Mods/!Active.txt"), Active({"Fast", "Slow"}));
    EXPECT_EQ(w.Panel(), "Slow and strong | Installed | Patch off | UnPatch on");
    EXPECT_TRUE(w.prompts.messages.empty());
}

// Writes bytes as the commands and the editor do: a new file renamed over the old one.
void Replace(const TempGameFolder& app, std::string_view relative, std::string_view bytes) {
    // QSaveFile writes to a temporary file and renames it over the target in commit(). A watch on
    // the old file ends with that file, so the window has to find the new one each time.
    QSaveFile file(app.Path(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is passed along because a string_view need not end in a null character.
    file.write(bytes.data(), qint64(bytes.size()));
    ASSERT_TRUE(file.commit());
}

TEST(ManagerFollowsDisk, ChangesMadeElsewhereShowWithoutLosingTheTypedText) {
    TempGameFolder app;
    TwoMods(app);
    // Puts the folder back to before any Patch, so that the process started below has something to
    // install.
    app.Write("Mods/!Active.txt", "");
    app.Write("units.ini", "Speed = 1\r\nArmour = 1");
    Window w(app);
    ASSERT_EQ(w.Box("ModListView"), "Fast = Off\nSlow = Off");
    ASSERT_EQ(w.Panel(), "Fast horses | Not Installed | Patch on | UnPatch off");

    // qmm in a terminal.
    ProcessOptions options;
    // Gives the other process a configuration folder inside the temporary one, so that it neither
    // reads nor changes the settings of the user who runs the test.
    options.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), app.Path("config"));
    const auto ran = RunQmm(
        {QStringLiteral("--folder"), app.Root(), QStringLiteral("patch"), QStringLiteral("Fast")},
        options);
    ASSERT_EQ(ran.exit, 0) << ran.err;
    QTRY_EQ(w.Box("ModListView"), "Fast = On\nSlow = Off");
    QTRY_EQ(w.Panel(), "Fast horses | Installed | Patch off | UnPatch on");

    // A hand edit of the registry, twice: the second after the first replaced the file.
    Replace(app, "Mods/!Active.txt", Active({"Fast", "Slow"}));
    QTRY_EQ(w.Box("ModListView"), "Fast = On\nSlow = On");
    Replace(app, "Mods/!Active.txt", Active({"Slow"}));
    QTRY_EQ(w.Box("ModListView"), "Fast = Off\nSlow = On");
    // units.ini still holds Speed = 2 here, yet the mod counts as not installed: the status
    // follows the registry.
    QTRY_EQ(w.Panel(), "Fast horses | Not Installed | Patch on | UnPatch off");

    // The shown mod's definition, saved by an editor.
    Replace(app, "Mods/Fast.txt", ModBuilder().Name("Faster horses").Text());
    QTRY_EQ(w.Line("ModName"), "Faster horses");
    Replace(app, "Mods/Fast.txt", ModBuilder().Name("Fastest horses").Text());
    QTRY_EQ(w.Line("ModName"), "Fastest horses");

    // A mod added to the list while a name is half typed: the text, its cursor and the file
    // stay as they are.
    w.Type(QStringLiteral("Ze"));
    QTRY_EQ(w.Line("ModStatus"), "No such mod");
    // Puts the cursor between the two letters, where a text that was set anew would not leave it.
    w.ModList()->lineEdit()->setCursorPosition(1);
    // The definition is written before the list names it, so the window cannot read the new list
    // while the mod's file is still absent.
    app.Write("Mods/Zed.txt", ModBuilder().Name("Zed's mod").Text());
    Replace(app, "Mods/!Mods.txt", "Zed\r\nFast\r\nSlow");
    QTRY_EQ(w.ModList()->count(), 3);
    // The choices are sorted, so Zed comes last at index 2, while the overview below keeps the
    // order of the file with Zed first.
    EXPECT_EQ(w.ModList()->itemText(2), QStringLiteral("Zed"));
    QTRY_EQ(w.Box("ModListView"), "Zed = Off\nFast = Off\nSlow = On");
    EXPECT_EQ(Bytes(w.ModList()->currentText()), "Ze");
    EXPECT_EQ(w.ModList()->lineEdit()->cursorPosition(), 1);
    // The re-read must not write its sorted order back, or it would overwrite a list that was just
    // changed elsewhere.
    EXPECT_EQ(app.Read("Mods/!Mods.txt"), "Zed\r\nFast\r\nSlow");

    // A definition file that appears for the typed name.
    app.Write("Mods/Ze.txt", ModBuilder().Name("Ze mod").Text());
    // Ze is not in !Mods.txt. A definition file with the typed name is enough for the panel to
    // show the mod and offer Patch.
    QTRY_EQ(w.Panel(), "Ze mod | Not Installed | Patch on | UnPatch off");
    EXPECT_TRUE(w.prompts.messages.empty());
}

// A mod list that cannot be read is told once, not at every re-read.
TEST(ManagerFollowsDisk, AProblemOfTheReReadIsToldOnce) {
    TempGameFolder app;
    TwoMods(app);
    Window w(app);
    ASSERT_TRUE(w.prompts.messages.empty());
    QFile::remove(app.Path("Mods/!Mods.txt"));
    // A folder takes the place of the list file, so the path exists but cannot be read as a file,
    // whatever rights the user has.
    QDir(app.Root()).mkpath(QStringLiteral("Mods/!Mods.txt"));
    QTRY_EQ(w.prompts.messages.size(), 1u);
    EXPECT_NE(w.prompts.messages[0].text.find("!Mods.txt"), std::string::npos);
    Replace(app, "Mods/!Active.txt", Active({"Fast", "Slow"}));
    // A message that must not come cannot be waited for, so the test gives the re-read a fixed
    // time before it counts again.
    QTest::qWait(600);
    EXPECT_EQ(w.prompts.messages.size(), 1u);
}

TEST(ManagerOverview, ClicksAndKeysChooseTheModOfTheLine) {
    TempGameFolder app;
    TwoMods(app);
    app.Write("Mods/!Mods.txt", "Fast\r\nSlow\r\nNone");
    Window w(app);
    // The clicks need real positions, so the window has to be shown and laid out first.
    w.main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.main));
    const std::string overview = w.Box("ModListView");
    // The start sorts the names, so None stands before Slow although the file lists it last. None
    // has no definition file, yet it still gets a line.
    ASSERT_EQ(overview, "Fast = On\nNone = Off\nSlow = Off");

    w.ClickOverviewLine(2);
    EXPECT_EQ(Bytes(w.ModList()->currentText()), "Slow");
    EXPECT_EQ(w.ModList()->currentIndex(), 2);
    EXPECT_EQ(w.Panel(), "Slow and strong | Not Installed | Patch on | UnPatch off");

    struct Key {
        Qt::Key key;
        const char* chosen;
        std::string panel;
    };
    // Starts at Slow, the last of three lines, and goes up to Fast and down again. The repeated
    // rows at both ends show that the choice stops there and does not wrap round.
    const Key keys[] = {
        {Qt::Key_Up, "None", " | No such mod | Patch off | UnPatch off"},
        {Qt::Key_Up, "Fast", "Fast horses | Installed | Patch off | UnPatch on"},
        {Qt::Key_Up, "Fast", "Fast horses | Installed | Patch off | UnPatch on"},
        {Qt::Key_Down, "None", " | No such mod | Patch off | UnPatch off"},
        {Qt::Key_Down, "Slow", "Slow and strong | Not Installed | Patch on | UnPatch off"},
        {Qt::Key_Down, "Slow", "Slow and strong | Not Installed | Patch on | UnPatch off"},
    };
    for (const auto& k : keys) {
        QTest::keyClick(w.Overview(), k.key);
        EXPECT_EQ(Bytes(w.ModList()->currentText()), k.chosen) << k.chosen;
        EXPECT_EQ(w.Panel(), k.panel) << k.chosen;
    }
    // Enter chooses the line again, reading the disk anew.
    app.Write("Mods/Slow.txt", ModBuilder().Name("Slow, new").Text());
    // The definition was changed just before, and the name is compared without waiting, so the key
    // itself has to cause the new reading.
    QTest::keyClick(w.Overview(), Qt::Key_Return);
    EXPECT_EQ(w.Line("ModName"), "Slow, new");

    // A drag selects for copying and chooses nothing; the text never changes.
    QPlainTextEdit* box = w.Overview();
    const QRect first = box->cursorRect(QTextCursor(box->document()->firstBlock()));
    QTest::mousePress(box->viewport(), Qt::LeftButton, {}, first.center());
    // The event is built by hand so that it carries the held left button, without which the text
    // box would not extend its selection. A move has no button of its own, hence NoButton before
    // it.
    QMouseEvent drag(QEvent::MouseMove, QPointF(first.center() + QPoint(40, 0)),
                     box->viewport()->mapToGlobal(QPointF(first.center() + QPoint(40, 0))),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(box->viewport(), &drag);
    QTest::mouseRelease(box->viewport(), Qt::LeftButton, {}, first.center() + QPoint(40, 0));
    EXPECT_TRUE(box->textCursor().hasSelection());
    EXPECT_EQ(Bytes(w.ModList()->currentText()), "Slow");
    EXPECT_EQ(w.Box("ModListView"), overview);
}

// A list re-read without the start's rewrite keeps the file's order in the overview: a line
// still names its own mod.
TEST(ManagerOverview, ALineOfAnUnsortedListChoosesItsMod) {
    TempGameFolder app;
    TwoMods(app);
    Window w(app);
    // Written after the window's start, which would have sorted the names, so the overview now
    // shows Slow before Fast.
    Replace(app, "Mods/!Mods.txt", "Slow\r\nFast");
    QTRY_EQ(w.Box("ModListView"), "Slow = Off\nFast = On");
    w.main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.main));
    w.ClickOverviewLine(0);
    EXPECT_EQ(Bytes(w.ModList()->currentText()), "Slow");
    EXPECT_EQ(w.ModList()->currentIndex(), 1);
    EXPECT_EQ(w.Line("ModName"), "Slow and strong");

    // A re-read that changes the text keeps the line the keys go on from.
    w.ClickOverviewLine(1);
    ASSERT_EQ(Bytes(w.ModList()->currentText()), "Fast");
    Replace(app, "Mods/!Active.txt", Active({"Slow"}));
    QTRY_EQ(w.Box("ModListView"), "Slow = On\nFast = Off");
    QTest::keyClick(w.Overview(), Qt::Key_Up);
    EXPECT_EQ(Bytes(w.ModList()->currentText()), "Slow");
}

TEST(ManagerOverview, TabReachesItAndLeavesIt) {
    TempGameFolder app;
    TwoMods(app);
    Window w(app);
    w.main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.main));
    // A widget has the keyboard focus only in the active window, so this comes before setFocus.
    w.main.activateWindow();
    w.ModList()->setFocus();
    QTRY_VERIFY(w.ModList()->hasFocus());
    int presses = 0;
    // The limit of 20 presses ends the loop if Tab never reaches the overview, and the ASSERT
    // below then reports it.
    while (!w.Overview()->hasFocus() && presses++ < 20)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(w.Overview()->hasFocus());
    // A text box by default keeps Tab for itself, so this press checks that it moves the focus on,
    // and the last line that it left no tab in the text.
    QTest::keyClick(w.Overview(), Qt::Key_Tab);
    EXPECT_FALSE(w.Overview()->hasFocus());
    EXPECT_EQ(w.Box("ModListView"), "Fast = On\nSlow = Off");
}

}  // namespace

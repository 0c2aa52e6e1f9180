// "Preview changes..." on the overview shows what Patch or UnPatch would change, as qmm --dry-run
// does, and its button makes the change.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include "gui/PreviewWindow.h"
#include "manager/Main.h"
#include "support/FakePrompts.h"
#include "support/ModBuilder.h"
#include "support/QmmProcess.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// Gives each character two bytes, low byte first, after the little-endian byte order mark: "A"
// becomes FF FE 41 00. The zero high byte is right for ASCII alone, so keep other letters out of
// the argument.
std::string Utf16(std::string_view ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// Holds one manager window over a prepared game folder, with what it needs to run. Write the
// folder's files before making a Window when the test depends on what the manager shows at its
// start.
struct Window {
    explicit Window(const TempGameFolder& app) : main(vars, app.Folder(), prompts) {}

    // The entry of the overview's menu opened on a line of the overview.
    void Choose(const char* action, int line = 0) {
        // The widgets and actions are looked up by object name, so renaming one in the window
        // makes these tests fail at run time, not when they are built.
        auto* view = main.findChild<QPlainTextEdit*>(QStringLiteral("ModListView"));
        QTextCursor cursor(view->document()->findBlockByNumber(line));
        // The menu belongs to the line under a point, so the point is taken from the middle of the
        // text cursor's rectangle on the wanted line. Lines count from 0, and the default is the
        // first mod of the list.
        const auto menu = main.CreateOverviewMenu(view->cursorRect(cursor).center());
        auto* chosen = menu->findChild<QAction*>(QLatin1String(action));
        // A failed ASSERT leaves Choose but not the test that called it. The tests therefore check
        // Preview() for null before they use it.
        ASSERT_NE(chosen, nullptr) << action;
        ASSERT_TRUE(chosen->isEnabled()) << action;
        chosen->trigger();
    }
    PreviewWindow* Preview() const {
        // findChildren also returns hidden windows. A preview that was used and closed may still
        // be a child of the manager, so the visible one is taken when a test opens a second
        // preview.
        for (auto* preview : main.findChildren<PreviewWindow*>())
            if (preview->isVisible()) return preview;
        return nullptr;
    }
    std::string Status() const {
        return main.findChild<QLineEdit*>(QStringLiteral("ModStatus"))->text().toStdString();
    }

    // Members are built in this order and destroyed in reverse. The manager is given prompts and
    // vars, so both must stand before it and outlive it.
    FakePrompts prompts;
    Veriables vars;
    Main main;
};

// What qmm prints for the same dry run, as a text box shows it.
QString QmmDiff(const TempGameFolder& app, const char* command, const char* mod) {
    // Runs the real command line program on the same folder. The dry run has to see the folder in
    // the state the preview saw, so call this before the preview's button is clicked.
    const auto run = RunQmm({QStringLiteral("--folder"), app.Root(), QLatin1String(command),
                             QLatin1String(mod), QStringLiteral("--dry-run")});
    EXPECT_EQ(run.exit, 0) << run.err;
    // A text box gives its lines back separated by a bare LF, while the program may print CR LF.
    // Without the replacement, equal diffs would compare as different.
    return QString::fromUtf8(run.out).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

TEST(ManagerPreview, ShowsTheDiffQmmShowsAndItsButtonMakesTheChange) {
    struct Case {
        const char* label;
        std::string before;
        std::string after;
    };
    // The same edit is made in three forms of file. The expected bytes after it keep the form they
    // had: the line breaks, the absent last break, and the byte order mark with two-byte
    // characters.
    const Case cases[] = {
        {"CR LF", "[Horse]\r\nSpeed = 1\r\n", "[Horse]\r\nSpeed = 2\r\n"},
        {"LF only", "[Horse]\nSpeed = 1\nArmour = 3", "[Horse]\nSpeed = 2\nArmour = 3"},
        // Shown as its text, as UTF-8.
        {"UTF-16", Utf16("[Horse]\r\nSpeed = 1\r\n"), Utf16("[Horse]\r\nSpeed = 2\r\n")},
    };
    for (const auto& c : cases) {
        // A new game for each form, so that no patched file or active mod is carried over to the
        // next.
        TestGame game;
        game.app.Write("Mods/!Mods.txt", "Fast");
        game.app.Write("data/units.ini", c.before);
        game.app.Write(
            "Mods/Fast.txt",
            ModBuilder({{"data\\units.ini", "Replace", "Speed = 1", "Speed = 2"}}).Text());
        Window w(game.app);

        w.Choose("PreviewChanges");
        PreviewWindow* preview = w.Preview();
        ASSERT_NE(preview, nullptr) << c.label;
        EXPECT_EQ(preview->ActionButton()->text(), QStringLiteral("Patch")) << c.label;
        EXPECT_EQ(preview->SaidBox()->toPlainText(), QStringLiteral("Patch would change 1 file."))
            << c.label;
        const QString shown = preview->DiffBox()->toPlainText();
        // Looks for the changed line by itself first. Otherwise two empty diffs, one from each
        // program, would pass the comparison below.
        EXPECT_NE(shown.indexOf(QStringLiteral("+Speed = 2")), -1) << c.label;
        EXPECT_EQ(shown, QmmDiff(game.app, "patch", "Fast")) << c.label;
        // Read after both the preview and the dry run but before the click, so it shows that
        // neither of them wrote to the file.
        EXPECT_EQ(game.app.Read("data/units.ini"), c.before) << c.label << ": only shown";
        preview->ActionButton()->click();
        EXPECT_EQ(game.app.Read("data/units.ini"), c.after) << c.label;
        EXPECT_EQ(w.Status(), "Installed") << c.label;

        // Installed, the preview is UnPatch's; Cancel leaves it installed.
        w.Choose("PreviewChanges");
        preview = w.Preview();
        ASSERT_NE(preview, nullptr) << c.label;
        EXPECT_EQ(preview->ActionButton()->text(), QStringLiteral("UnPatch")) << c.label;
        EXPECT_EQ(preview->DiffBox()->toPlainText(), QmmDiff(game.app, "unpatch", "Fast"))
            << c.label;
        // Clicks the button itself instead of closing the window, so that what is tested is the
        // dialog's own Cancel.
        preview->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(game.app.Read("data/units.ini"), c.after) << c.label;
        EXPECT_NE(game.app.Read("Mods/!Active.txt").find("Fast"), std::string::npos) << c.label;
        // The text after << is evaluated only when the check fails, and then there is at least one
        // message. On success messages[0] is not touched, though the list is empty.
        EXPECT_TRUE(w.prompts.messages.empty()) << c.label << ": " << w.prompts.messages[0].text;
    }
}

// The mod looks for "Speed = 7" in a file that holds "Speed = 1", so the change cannot be made.
// The preview must still open, give the reason and keep its button disabled.
TEST(ManagerPreview, ARefusalIsShownAndCannotBeMade) {
    TestGame game;
    game.app.Write("Mods/!Mods.txt", "Fast");
    game.app.Write("data/units.ini", "[Horse]\r\nSpeed = 1\r\n");
    game.app.Write("Mods/Fast.txt",
                   ModBuilder({{"data\\units.ini", "Replace", "Speed = 7", "Speed = 2"}}).Text());
    Window w(game.app);
    w.Choose("PreviewChanges");
    PreviewWindow* preview = w.Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->ActionButton()->isEnabled());
    EXPECT_FALSE(preview->SaidBox()->isHidden());
    EXPECT_NE(
        preview->SaidBox()->toPlainText().indexOf(QStringLiteral("the text to find is not in")), -1)
        << preview->SaidBox()->toPlainText().toStdString();
    EXPECT_EQ(preview->DiffBox()->toPlainText(), QStringLiteral("No file would change."));
    EXPECT_TRUE(w.prompts.messages.empty()) << "told in the preview, not in a box";
}

// The preview acts on the mod of the line; the buttons and the status stay the chosen mod's.
TEST(ManagerPreview, ChangesTheModOfTheLineAndKeepsTheChosenModsStatus) {
    TestGame game;
    game.app.Write("Mods/!Mods.txt", "Fast\r\nStrong");
    game.app.Write("data/units.ini", "[Horse]\r\nSpeed = 1\r\nArmour = 1\r\n");
    game.app.Write("Mods/Fast.txt",
                   ModBuilder({{"data\\units.ini", "Replace", "Speed = 1", "Speed = 2"}}).Text());
    game.app.Write("Mods/Strong.txt",
                   ModBuilder({{"data\\units.ini", "Replace", "Armour = 1", "Armour = 5"}}).Text());
    Window w(game.app);
    ASSERT_EQ(w.Status(), "Not Installed");

    w.Choose("PreviewChanges", 1);
    PreviewWindow* preview = w.Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_NE(preview->windowTitle().indexOf(QStringLiteral("Strong")), -1);
    EXPECT_NE(preview->DiffBox()->toPlainText().indexOf(QStringLiteral("+Armour = 5")), -1);
    preview->ActionButton()->click();
    // Speed stays 1 while Armour becomes 5: Strong was patched and Fast was not.
    EXPECT_EQ(game.app.Read("data/units.ini"), "[Horse]\r\nSpeed = 1\r\nArmour = 5\r\n");
    EXPECT_EQ(w.main.findChild<QPlainTextEdit*>(QStringLiteral("ModListView"))->toPlainText(),
              QStringLiteral("Fast = Off\nStrong = On"));
    // Fast is still the chosen mod and still not installed, so Patch stays enabled and UnPatch
    // disabled although Strong has just gone in.
    EXPECT_EQ(w.Status(), "Not Installed");
    EXPECT_TRUE(w.main.findChild<QPushButton*>(QStringLiteral("PatchFile"))->isEnabled());
    EXPECT_FALSE(w.main.findChild<QPushButton*>(QStringLiteral("UnPatchFile"))->isEnabled());
}

TEST(ManagerPreview, AdoptAsTheyAreOpensAdoptsWindowWithTheOptionChecked) {
    TestGame game;
    game.app.Write("Mods/!Mods.txt", "Fast");
    game.app.Write("data/units.ini", "[Horse]\r\nSpeed = 1\r\n");
    game.app.Write("Mods/Fast.txt",
                   ModBuilder({{"data\\units.ini", "Replace", "Speed = 1", "Speed = 2"}}).Text());
    Window w(game.app);
    // Installs Fast first, which sets Speed to 2. Writing 9 afterwards stands for an edit made
    // outside the manager, so the file no longer holds what the mod put there.
    w.main.findChild<QPushButton*>(QStringLiteral("PatchFile"))->click();
    game.app.Write("data/units.ini", "[Horse]\r\nSpeed = 9\r\n");

    w.Choose("AdoptAsIs");
    PreviewWindow* preview = w.Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->ActionButton()->text(), QStringLiteral("Adopt"));
    EXPECT_TRUE(preview->OptionBox()->isChecked());
    // The window offers a check box for this, so its text must not send the user to the command
    // line option.
    EXPECT_EQ(preview->SaidBox()->toPlainText().indexOf(QStringLiteral("--as-is")), -1);
    preview->ActionButton()->click();
    // Adopting keeps the outside edit, 9, instead of going back to 1 or 2.
    EXPECT_EQ(game.app.Read("data/units.ini"), "[Horse]\r\nSpeed = 9\r\n");
    EXPECT_EQ(game.app.Read("Mods/!Active.txt"), "") << "as is, the mod on it goes";
}

}  // namespace

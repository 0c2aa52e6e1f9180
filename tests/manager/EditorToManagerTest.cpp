/*
 * Drives the manager and the editor together through simulated clicks and keystrokes, on a
 * temporary game folder and with scripted prompts. One test writes a mod in the editor, opens a
 * second manager on the same folder and compares the game file's bytes after patching and
 * unpatching; the other checks that unsaved editor work holds up the end of the program. Answers
 * are queued in FakePrompts before the click that needs them, and what it recorded is checked
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "editor/ModMaker.h"
#include "manager/Main.h"
#include "support/FakePrompts.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

template <class W>
W* Child(QWidget* window, const char* name) {
    auto* widget = window->findChild<W*>(QLatin1String(name));
    // A missing widget is reported by name and null is returned: ASSERT_NE cannot stand in a
    // function that returns a value.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

void Click(QWidget* window, const char* name) {
    QTest::mouseClick(Child<QPushButton>(window, name), Qt::LeftButton);
}

// A mod made in the editor, added to the mod list, patches and unpatches in the manager.
TEST(EditorToManager, AModMadeInTheEditorPatchesAndUnpatches) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "");
    app.Write("data/ini/weapon.ini", "[Bow]\r\nRange = 200\r\n");
    {
        // This block ends the first manager before the second is made, since the mod list is read
        // at construction.
        FakePrompts prompts;
        Veriables vars;
        Main manager(vars, app.Folder(), prompts);
        manager.show();
        Click(&manager, "LoadEditor");
        auto* editor = manager.findChild<ModMaker*>();
        ASSERT_NE(editor, nullptr);

        prompts.saveAnswers.push_back(app.Path("Mods/Long Bows.txt"));
        Click(editor, "NewModClr");
        QTest::keyClicks(Child<QLineEdit>(editor, "ModName"), "Long Bows");
        QTest::keyClicks(Child<QPlainTextEdit>(editor, "ModDesc"), "Bows reach further");
        Child<QTabWidget>(editor, "SSTab1")->setCurrentIndex(1);
        // Slashes and letter case differ from data/ini/weapon.ini on disk; the patch below must
        // still find that file.
        QTest::keyClicks(Child<QLineEdit>(editor, "FileToEdit"), "Data\\INI\\Weapon.ini");
        QTest::keyClicks(Child<QPlainTextEdit>(editor, "OrigTxt"), "Range = 200");
        QTest::keyClicks(Child<QPlainTextEdit>(editor, "CustTxt"), "Range = 300");
        Child<QTabWidget>(editor, "SSTab1")->setCurrentIndex(0);
        Click(editor, "SaveR");
        EXPECT_TRUE(app.Exists("Mods/Long Bows.txt"));
        editor->close();
        EXPECT_TRUE(Child<QPushButton>(&manager, "LoadEditor")->isEnabled());
        // Other messages are allowed here; only a text with "Cannot" counts as a failure.
        for (const auto& shown : prompts.messages)
            EXPECT_EQ(shown.text.find("Cannot"), std::string::npos) << shown.text;
    }

    app.Write("Mods/!Mods.txt", "Long Bows");  // the player adds it and starts again
    FakePrompts prompts;
    Veriables vars;
    Main manager(vars, app.Folder(), prompts);
    // The only entry is chosen at start, so the panel is filled without a pick.
    EXPECT_EQ(Child<QLineEdit>(&manager, "ModName")->text(), QStringLiteral("Long Bows"));
    Click(&manager, "PatchFile");
    EXPECT_EQ(app.Read("data/ini/weapon.ini"), "[Bow]\r\nRange = 300\r\n");
    EXPECT_EQ(Child<QLineEdit>(&manager, "ModStatus")->text(), QStringLiteral("Installed"));
    Click(&manager, "UnPatchFile");
    EXPECT_EQ(app.Read("data/ini/weapon.ini"), "[Bow]\r\nRange = 200\r\n");
    EXPECT_EQ(Child<QLineEdit>(&manager, "ModStatus")->text(), QStringLiteral("Not Installed"));
    EXPECT_TRUE(prompts.messages.empty());
}

}  // namespace

// Ending the program would take the editor's unsaved work with it: it asks first, and Cancel
// keeps both windows. (Another answer ends this process, so the exit tests' host has it.)
TEST(EditorToManager, EndingTheProgramAsksForTheEditorsUnsavedWork) {
    TempGameFolder app;
    FakePrompts prompts;
    Veriables vars;
    Main manager(vars, app.Folder(), prompts);
    manager.show();
    Click(&manager, "LoadEditor");
    auto* editor = manager.findChild<ModMaker*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(Child<QLineEdit>(editor, "ModName"), "Long Bows");
    // One answer for the Exit Program click and one for closing the window; each must ask anew.
    prompts.unsavedAnswers = {UnsavedAnswer::Cancel, UnsavedAnswer::Cancel};
    Click(&manager, "ExitP");
    manager.close();
    EXPECT_EQ(prompts.saveQuestions, (QStringList{"\"Long Bows\"", "\"Long Bows\""}));
    EXPECT_TRUE(manager.isVisible());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(vars.EditorOpen);
}

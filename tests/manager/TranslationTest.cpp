/*
 * Builds the manager, editor and library windows under a given list of languages and compares
 * their captions with the expected German or English texts. A Translations object keeps its
 * language installed for as long as it lives, so a test that wants one creates it before the
 * windows. Captions are also measured against the widgets that hold them, since German texts are
 * often longer. The last test reads the translation source itself and needs no window. main
 * prepares the environment before Qt starts, and the first test relies on that.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <memory>

#include "editor/ModMaker.h"
#include "gui/Common.h"
#include "gui/QtPrompts.h"
#include "gui/Translations.h"
#include "library/LibraryWindow.h"
#include "manager/Main.h"
#include "support/FakePrompts.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// Finds the widget by object name and returns its caption, whether it is a label or a push button.
// A missing widget gives null, which both casts pass on, so a wrong name ends in a reported
// failure and an empty text, not in a crash.
QString Text(QWidget* window, const char* name) {
    QWidget* widget = window->findChild<QWidget*>(QString::fromLatin1(name));
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
    ADD_FAILURE() << name;
    return {};
}

// The manager with its editor open, in whatever language is installed.
struct Windows {
    // The editor is opened by clicking the manager's own button and is then found among the
    // manager's children. If none was opened, editor stays null, so check it before use.
    Windows() : manager(vars, app.Folder(), prompts) {
        manager.show();
        manager.findChild<QPushButton*>(QStringLiteral("LoadEditor"))->click();
        editor = manager.findChild<ModMaker*>();
    }
    // The manager is built from the three members above it, so it must stay below them. The
    // language has to be installed before this object is made.
    TempGameFolder app;
    FakePrompts prompts;
    Veriables vars;
    Main manager;
    ModMaker* editor = nullptr;
};

// A caption fits the place the form gives it, in any language.
void ExpectCaptionsFit(QWidget* window) {
    for (auto* label : window->findChildren<QLabel*>()) {
        // Takes only the labels named Label1, Label6 and so on. Labels with other names are not
        // measured.
        if (!label->objectName().startsWith(QLatin1String("Label"))) continue;
        // sizeHint is the size the text asks for and width is what the form gives. A longer
        // caption would be cut off.
        EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
    }
    // Button texts are measured in the button's own font, with 6 pixels left over for its edges.
    // An "&" in a text is counted too, which makes the check slightly stricter for such buttons.
    for (auto* button : window->findChildren<QPushButton*>())
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 6, button->width())
            << button->text().toStdString();
}

// main() set LANGUAGE=de before Qt read the system's locale, as a German user's session does.
TEST(Translations, AGermanStartShowsGermanCaptionsThatFit) {
    const QStringList languages = QLocale::system().uiLanguages();
    ASSERT_FALSE(languages.isEmpty());
    EXPECT_TRUE(languages.front().startsWith(QLatin1String("de")))
        << languages.join(' ').toStdString();
    const Translations translations(languages);
    // The region is dropped: a list that starts with de or de-DE installs "de".
    EXPECT_EQ(translations.Language(), "de");

    Windows windows;
    ASSERT_NE(windows.editor, nullptr);
    // The German texts are plain char literals with non-ASCII letters, such as the ä in
    // "ändernde", so the comparison has to read them as UTF-8.
    const struct {
        QWidget* window;
        const char* name;
        const char* german;
    } rows[] = {
        {&windows.manager, "Label1", "Mod-Liste :"},
        {&windows.manager, "LoadEditor", "Mod-Editor"},
        {&windows.manager, "ExitP", "Beenden"},
        {&windows.manager, "PatchFile", "Patchen"},
        {windows.editor, "Label6", "Speicherort des Mods :"},
        {windows.editor, "NewModClr", "Neuer Mod (alles leeren)"},
        {windows.editor, "SaveR", "Speichern"},
        {windows.editor, "Label9", "Zu ändernde Datei :"},
        {windows.editor, "DelFunction", "Funktion weg"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Text(row.window, row.name), QString::fromUtf8(row.german));
    auto* tabs = windows.editor->findChild<QTabWidget*>(QStringLiteral("SSTab1"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Mod-Informationen"));
    // The ampersand marks the menu's shortcut key and is part of the translated text.
    EXPECT_EQ(windows.manager.menuBar()->actions().front()->text(), QStringLiteral("&Spiel"));
    // The accessible names follow the captions.
    EXPECT_EQ(windows.editor->findChild<QWidget*>(QStringLiteral("ModFileLoc"))->accessibleName(),
              QStringLiteral("Speicherort des Mods"));
    ExpectCaptionsFit(&windows.manager);
    ExpectCaptionsFit(windows.editor);
    // Qt's own buttons speak German too.
    const std::unique_ptr<QMessageBox> welcome(NewWelcomeBox(nullptr));
    // The box has no parent to delete it, so the unique_ptr owns it. It is read without being
    // shown.
    EXPECT_EQ(welcome->windowTitle(), QStringLiteral("Willkommen bei Quorrin's Mod Manager"));
    EXPECT_EQ(welcome->button(QMessageBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    // The windows ask for a folder in English words; the dialog shows them in German.
    QString folderTitle;
    {
        // AskFolder does not return until its dialog closes. The answer must therefore be set up
        // before the call, and it has to close the dialog after noting the title, or the test
        // would hang.
        const ModalAnswer answer([&](QWidget* modal) {
            folderTitle = modal->windowTitle();
            modal->close();
        });
        QtPrompts prompts;
        prompts.AskFolder(nullptr, kGameFolderTitle, windows.app.Root(), {});
    }
    EXPECT_EQ(folderTitle, QStringLiteral("Spielordner öffnen"));
    // So do the file filters the windows give.
    QStringList filters;
    {
        const ModalAnswer answer([&](QWidget* modal) {
            // The filters are read while the dialog is still open, and only if it is Qt's file
            // dialog. With any other window the list stays empty and the size check below fails.
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) filters = dialog->nameFilters();
            modal->close();
        });
        QtPrompts prompts;
        prompts.AskOpenFile(nullptr, windows.app.Root(), std::string(kAllFilesFilter));
    }
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters[0].startsWith(QStringLiteral("Alle Dateien"))) << filters[0].toStdString();
    // The editor's own messages speak German as well.
    windows.editor->findChild<QPushButton*>(QStringLiteral("DelFunction"))->click();
    // The count of one also shows that nothing was reported to the fake prompts before this click.
    // The two dialogs above went through QtPrompts objects of their own.
    ASSERT_EQ(windows.prompts.messages.size(), 1u);
    EXPECT_EQ(windows.prompts.messages[0].text, "Noch nicht eingebaut");
    // The library too, with every button's text in its place.
    windows.manager.OpenLibrary();
    QWidget* library = windows.manager.Library();
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->windowTitle().startsWith(QStringLiteral("Mod-Bibliothek")));
    QStringList buttons;
    for (auto* button : library->findChildren<QPushButton*>()) buttons << button->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("&Anwenden"))) << buttons.join(u',').toStdString();
    for (auto* button : library->findChildren<QPushButton*>()) {
        // The shortcut mark is not drawn, so "&Anwenden" is measured as "Anwenden".
        const QString shown = QString(button->text()).remove(u'&');
        EXPECT_LE(button->fontMetrics().horizontalAdvance(shown) + 6, button->width())
            << button->text().toStdString();
    }
}

TEST(Translations, EnglishFirstOrNoTranslationKeepsTheEnglishTexts) {
    // The list is tried in order. French has no translation and is passed over, so de-AT gives
    // "de"; English needs none and ends the search, so the German after it is not used.
    const struct {
        const char* name;
        QStringList languages;
        QString installed;
    } rows[] = {
        {"English before German", {"en-GB", "de-DE"}, ""},
        {"a language without translation, then German", {"fr-FR", "de-AT"}, "de"},
        {"none at all", {}, ""},
        {"C", {"C"}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared before the windows, so it is destroyed after them at the end of each round, and
        // the next row starts without a language.
        const Translations translations(row.languages);
        EXPECT_EQ(translations.Language(), row.installed);
        Windows windows;
        EXPECT_EQ(Text(&windows.manager, "Label1"),
                  row.installed.isEmpty() ? "Mod List :" : "Mod-Liste :");
        EXPECT_EQ(Text(windows.editor, "NewModClr"),
                  row.installed.isEmpty() ? "New Mod (Clear All)" : "Neuer Mod (alles leeren)");
    }
    // Gone with its object: the English texts again.
    Windows windows;
    EXPECT_EQ(Text(windows.editor, "SaveR"), "Save");
}

// Every text of the windows has its German form: lupdate marks new or changed ones unfinished.
TEST(Translations, TheGermanTranslationIsComplete) {
    // The path is joined from literals at compile time, so the build has to define QMM_SOURCE_DIR
    // as a quoted string.
    QFile ts(QStringLiteral(QMM_SOURCE_DIR "/translations/qmm_de.ts"));
    ASSERT_TRUE(ts.open(QIODevice::ReadOnly));
    const QByteArray text = ts.readAll();
    // The checks below only look for what must be absent, and an empty file would pass them. More
    // than 100 messages shows that the real translation was read.
    EXPECT_GT(text.count("<message>"), 100);
    EXPECT_FALSE(text.contains("type=\"unfinished\"")) << "run the update_translations target "
                                                          "and translate the new texts";
    // Entries whose source text is gone from the code must be removed as well, not just left
    // marked.
    EXPECT_FALSE(text.contains("type=\"vanished\"") || text.contains("type=\"obsolete\""));
}

}  // namespace

// This program has its own main because both variables must be set before QApplication is created.
// The offscreen platform lets the windows be built and measured without a display.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANGUAGE", "de");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

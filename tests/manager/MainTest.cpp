#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <csignal>
#include <map>
#include <memory>

#include "commands/PatchCommands.h"
#include "editor/ModMaker.h"
#include "gui/DisplayCut.h"
#include "manager/Main.h"
#include "records/SaveSystem.h"
#include "support/FakePrompts.h"
#include "support/ModBuilder.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

std::string Bytes(const QString& text) {
    return text.toStdString();
}

class Window {
public:
    explicit Window(const TempGameFolder& app) : main(vars, app.Folder(), prompts) {}

    QComboBox* ModList() { return main.findChild<QComboBox*>(QStringLiteral("ModList")); }
    QPushButton* Button(const char* name) {
        return main.findChild<QPushButton*>(QLatin1String(name));
    }
    std::string Line(const char* name) {
        return Bytes(main.findChild<QLineEdit*>(QLatin1String(name))->text());
    }
    std::string Box(const char* name) {
        return Bytes(main.findChild<QPlainTextEdit*>(QLatin1String(name))->toPlainText());
    }
    bool Enabled(const char* name) { return Button(name)->isEnabled(); }

    // Chooses entry index from the drop-down list with the mouse.
    void Pick(int index) {
        QComboBox* combo = ModList();
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        const QRect cell = view->visualRect(view->model()->index(index, 0));
        // Near the entry's left end: a long entry is wider than the list shows.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          QPoint(cell.left() + 4, cell.center().y()));
        ASSERT_FALSE(view->isVisible());
    }

    // Replaces the text field's text by typing.
    void Type(const QString& text) {
        QLineEdit* edit = ModList()->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    FakePrompts prompts;
    Veriables vars;
    Main main;
};

TEST(ManagerLoad, SelectsTheFirstEntryOrNothing) {
    struct Row {
        const char* label;
        std::string modList;
        std::string text;  // ModList's text afterwards
        std::string name;  // ModName
        bool patchEnabled;
    };
    const Row rows[] = {
        {"first entry chosen", "b\r\na", "a", "Alpha", true},
        {"ends with CR LF", "a\r\n", "", "", false},
        {"blank line", "b\r\n\r\na", "", "", false},
        {"comment line", "; my mods\r\na", "", "", false},
        {"empty file", "", "", "", false},
    };
    for (const auto& row : rows) {
        TempGameFolder app;
        app.Write("Mods/!Mods.txt", row.modList);
        app.Write("Mods/a.txt",
                  ModBuilder().Name("Alpha").Desc("First line\r\nSecond line").Text());
        Veriables preset;
        Window w(app);
        EXPECT_EQ(Bytes(w.ModList()->currentText()), row.text) << row.label;
        EXPECT_EQ(w.Line("ModName"), row.name) << row.label;
        EXPECT_EQ(w.Box("ModDiscription"), row.name.empty() ? "" : "First line\nSecond line")
            << row.label;
        EXPECT_EQ(w.Line("ModStatus"), row.name.empty() ? "" : "Not Installed") << row.label;
        EXPECT_EQ(w.Enabled("PatchFile"), row.patchEnabled) << row.label;
        EXPECT_FALSE(w.Enabled("UnPatchFile")) << row.label;
        EXPECT_TRUE(w.prompts.messages.empty()) << row.label;
    }
}

QString Note(qsizetype characters) {
    return QStringLiteral("\u2026 (%1 more characters not shown)").arg(characters);
}

// A megabyte without a line break keeps a wrapping box busy for minutes: the window opens and
// shows the start of such texts with a note, and the commands still act on the whole name.
TEST(ManagerLoad, OpensWithAMegabyteDescriptionNameAndModListLine) {
    constexpr qsizetype kMegabyte = 1 << 20;
    const std::string longName = "B" + std::string(kMegabyte, 'n');
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "A\r\n" + longName + "\r\nC");
    app.Write(
        "Mods/A.txt",
        ModBuilder().Name(std::string(kMegabyte, 'm')).Desc(std::string(kMegabyte, 'd')).Text());
    app.Write("Mods/C.txt", ModBuilder().Name("Short").Desc("Short\r\ntext").Text());
    Window w(app);
    w.main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.main));
    w.main.grab();  // draws every box once, now

    EXPECT_EQ(w.Line("ModName"),
              Bytes(QString(kShownLineLimit, u'm') + Note(kMegabyte - kShownLineLimit)));
    EXPECT_EQ(w.Box("ModDiscription"),
              Bytes(QString(kShownLineLimit, u'd') + Note(kMegabyte - kShownLineLimit)));
    const QString shownName = QString::fromStdString(longName.substr(0, kShownLineLimit)) +
                              Note(qsizetype(longName.size()) - kShownLineLimit);
    const QString overviewLine = QString::fromStdString(longName) + " = Off";
    EXPECT_EQ(w.Box("ModListView"),
              Bytes("A = Off\n" + overviewLine.left(kShownLineLimit) +
                    Note(overviewLine.size() - kShownLineLimit) + "\nC = Off"));
    QComboBox* combo = w.ModList();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(1), shownName);
    EXPECT_EQ(combo->itemData(1).toByteArray().toStdString(), longName);

    // The entry with the long name names the whole name; a short mod shows whole.
    w.Pick(1);
    EXPECT_EQ(w.main.ModListText(), longName);
    EXPECT_EQ(w.Line("ModStatus"), "No such mod");
    w.Pick(2);
    EXPECT_EQ(w.Line("ModName"), "Short");
    EXPECT_EQ(w.Box("ModDiscription"), "Short\ntext");
}

TEST(ManagerLoad, ResetsHandOffFillsListAndOverviewAndRewritesTheFile) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "Zeta // last\r\nalpha\r\nBeta");
    Veriables vars;
    vars.EditorOpen = vars.EditExisting = true;
    vars.EditPath = QStringLiteral("old");
    FakePrompts prompts;
    Main main(vars, app.Folder(), prompts);
    EXPECT_FALSE(vars.EditorOpen);
    EXPECT_FALSE(vars.EditExisting);
    EXPECT_TRUE(vars.EditPath.isEmpty());
    auto* combo = main.findChild<QComboBox*>(QStringLiteral("ModList"));
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("alpha"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("Zeta"));
    EXPECT_EQ(app.Read("Mods/!Mods.txt"), "alpha\r\nBeta\r\nZeta");
    EXPECT_EQ(main.findChild<QPlainTextEdit*>(QStringLiteral("ModListView"))->toPlainText(),
              QStringLiteral("alpha = Off\nBeta = Off\nZeta = Off"));
    // The first entry has no mod definition file: empty texts, and no mod to act on.
    EXPECT_EQ(main.findChild<QLineEdit*>(QStringLiteral("ModName"))->text(), QString());
    EXPECT_EQ(main.findChild<QLineEdit*>(QStringLiteral("ModStatus"))->text(),
              QStringLiteral("No such mod"));
    EXPECT_FALSE(main.findChild<QPushButton*>(QStringLiteral("PatchFile"))->isEnabled());
    EXPECT_TRUE(prompts.messages.empty());
}

// The rewrite fails, or the folder's lock cannot even be made (no file may grow past 2 bytes,
// also as root): one warning, the list is loaded as it stands, the window opens.
TEST(ManagerLoad, FailedRewriteWarnsOnceAndTheWindowStillOpens) {
    for (const bool noRoom : {false, true}) {
        SCOPED_TRACE(noRoom ? "no room for the lock" : "a read-only mod list");
        TempGameFolder app;
        app.Write("Mods/!Mods.txt", "b\r\na");
        app.Write("Mods/a.txt", ModBuilder().Name("Alpha").Text());
        if (!noRoom) QFile::setPermissions(app.Path("Mods/!Mods.txt"), QFile::ReadOwner);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = old;
        tight.rlim_cur = 2;
        if (noRoom) setrlimit(RLIMIT_FSIZE, &tight);
        auto w = std::make_unique<Window>(app);
        setrlimit(RLIMIT_FSIZE, &old);

        ASSERT_EQ(w->prompts.messages.size(), 1u);
        EXPECT_EQ(w->prompts.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(w->prompts.messages[0].title, QStringLiteral("Quorrin's Mod Manager"));
        EXPECT_NE(w->prompts.messages[0].text.find(noRoom ? "!Lock.txt: File too large"
                                                          : "!Mods.txt: the file is read-only"),
                  std::string::npos)
            << w->prompts.messages[0].text;
        EXPECT_EQ(app.Read("Mods/!Mods.txt"), "b\r\na");
        EXPECT_FALSE(app.Exists("Mods/!Lock.txt"));
        EXPECT_EQ(w->ModList()->count(), 2);
        EXPECT_EQ(w->Line("ModName"), "Alpha");
        w->main.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w->main));
    }
}

TEST(ManagerLoad, UnreadableModListWarnsOnce) {
    TempGameFolder app;
    QDir(app.Root()).mkpath(QStringLiteral("Mods/!Mods.txt"));
    Window w(app);
    ASSERT_EQ(w.prompts.messages.size(), 1u);
    EXPECT_NE(w.prompts.messages[0].text.find("!Mods.txt"), std::string::npos);
    EXPECT_EQ(w.ModList()->count(), 1);
    EXPECT_FALSE(w.Enabled("PatchFile"));
}

TEST(ManagerSelection, PickReadsTheFileAgainEachTime) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "a\r\nb\r\nc");
    app.Write("Mods/a.txt", ModBuilder().Name("Alpha").Desc("A").Text());
    app.Write("Mods/b.txt", ModBuilder().Name("Beta").Desc("Line one\r\nLine two").Text());
    Window w(app);
    w.Pick(1);
    EXPECT_EQ(Bytes(w.ModList()->currentText()), "b");
    EXPECT_EQ(w.Line("ModName"), "Beta");
    EXPECT_EQ(w.Box("ModDiscription"), "Line one\nLine two");

    app.Write("Mods/b.txt", ModBuilder().Name("Beta 2").Text());
    w.Pick(1);
    EXPECT_EQ(w.Line("ModName"), "Beta 2");
    EXPECT_EQ(w.Box("ModDiscription"), "");

    // No definition file: empty texts, and nothing for the buttons to act on.
    w.Pick(2);
    EXPECT_EQ(w.Line("ModName"), "");
    EXPECT_EQ(w.Box("ModDiscription"), "");
    EXPECT_EQ(w.Line("ModStatus"), "No such mod");
    EXPECT_FALSE(w.Enabled("PatchFile"));
    EXPECT_FALSE(w.Enabled("UnPatchFile"));
    EXPECT_TRUE(w.prompts.messages.empty());
}

// Files saved by hand on Linux or as UTF-16: the window reads them as the CR LF twin.
TEST(ManagerSelection, ReadsTheOwnFilesInEveryFormTheyAreSaved) {
    const auto lf = [](std::string text) {
        for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
            text.erase(at, 1);
        return text;
    };
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", lf("; my mods\r\nb\r\na"));
    app.Write("Mods/!Active.txt",
              lf("<Name='x'><Data>Enabled</Data>\r\n<Name='a'><Data>Enabled</Data>\r\n"));
    std::string utf16 = "\xFF\xFE";
    for (const char c : ModBuilder().Name("Alpha").Desc("First line\r\nSecond line").Text())
        utf16 += {c, '\0'};
    app.Write("Mods/a.txt", utf16);
    app.Write("Mods/b.txt",
              "\xEF\xBB\xBF" + lf(ModBuilder().Name("Beta").Desc("One\r\nTwo").Text()));
    Window w(app);
    EXPECT_EQ(app.Read("Mods/!Mods.txt"), "\r\na\r\nb");
    EXPECT_EQ(w.Box("ModListView"), " = Off\na = On\nb = Off");
    w.Pick(1);
    EXPECT_EQ(w.Line("ModName"), "Alpha");
    EXPECT_EQ(w.Box("ModDiscription"), "First line\nSecond line");
    EXPECT_EQ(w.Line("ModStatus"), "Installed");
    w.Pick(2);
    EXPECT_EQ(w.Line("ModName"), "Beta");
    EXPECT_EQ(w.Box("ModDiscription"), "One\nTwo");
    EXPECT_EQ(w.Line("ModStatus"), "Not Installed");
    EXPECT_TRUE(w.prompts.messages.empty());
}

TEST(ManagerSelection, FileWithoutNameOrDescriptionShowsEmptyTexts) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "a");
    app.Write("Mods/a.txt",
              "### Warning : Do Not Edit This File ###\r\n<Name='Amount'><Data>0</Data>");
    Window w(app);
    EXPECT_EQ(w.Line("ModName"), "");
    EXPECT_EQ(w.Box("ModDiscription"), "");
    EXPECT_EQ(w.Line("ModStatus"), "Not Installed");
}

TEST(ManagerSelection, UnsafeOrUnreadableEntryIsAMessage) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "../Outside\r\nFolder");
    app.Write("Outside.txt", ModBuilder().Name("Outside").Desc("never shown").Text());
    QDir(app.Root()).mkpath(QStringLiteral("Mods/Folder.txt"));
    Window w(app);
    ASSERT_EQ(w.prompts.messages.size(), 1u);
    EXPECT_EQ(w.prompts.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(w.Line("ModName"), "");
    w.Pick(1);
    ASSERT_EQ(w.prompts.messages.size(), 2u);
    EXPECT_NE(w.prompts.messages[1].text.find("Folder.txt"), std::string::npos);
    EXPECT_EQ(w.Line("ModStatus"), "No such mod");
}

// What the panel shows of a typed name: tests/manager/PanelTest.cpp.
TEST(ManagerSelection, TypingKeepsLetterCaseAndTheList) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "a\r\nBeta");
    app.Write("Mods/a.txt", ModBuilder().Name("Alpha").Desc("A").Text());
    app.Write("Mods/Beta.txt", ModBuilder().Name("Beta").Desc("B").Text());
    Window w(app);
    w.main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.main));
    w.main.activateWindow();
    for (const char* typed : {"beta", "BETA", "Beta", "be", "gamma"}) {
        w.Type(QString::fromLatin1(typed));
        QTest::keyClick(w.ModList()->lineEdit(), Qt::Key_Return);
        w.Button("AboutBox")->setFocus();  // leaving the field finishes the edit
        EXPECT_EQ(Bytes(w.ModList()->currentText()), typed);
        EXPECT_EQ(w.ModList()->count(), 2) << typed;
    }
    EXPECT_TRUE(w.prompts.messages.empty());
}

TEST(ManagerSelection, KeyboardPickRunsTheSelection) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "a\r\nb");
    app.Write("Mods/b.txt", ModBuilder().Name("Beta").Text());
    Window w(app);
    QTest::keyClick(w.ModList(), Qt::Key_Down);
    EXPECT_EQ(Bytes(w.ModList()->currentText()), "b");
    EXPECT_EQ(w.Line("ModName"), "Beta");
}

// The manager's controls: name, kind, caption, geometry in twips, centred text.
TEST(ManagerGeometry, EveryControlAsTheTableSays) {
    struct Control {
        const char* name;
        const char* kind;
        const char* caption;
        int left, top, width, height;
        bool centred;
    };
    const Control controls[] = {
        {"Label1", "QLabel", "Mod List :", 120, 120, 2655, 255, true},
        {"ModList", "QComboBox", "", 120, 360, 2775, 315, false},
        {"Label4", "QLabel", "Mod Status :", 120, 720, 2775, 255, true},
        {"ModStatus", "QLineEdit", "", 120, 960, 2775, 285, false},
        {"ModListView", "QPlainTextEdit", "", 120, 1320, 2775, 3375, false},
        {"Label2", "QLabel", "Mod Name :", 3000, 120, 5295, 255, true},
        {"ModName", "QLineEdit", "", 3000, 360, 5295, 285, true},
        {"Label3", "QLabel", "Mod Description :", 3000, 720, 5295, 255, true},
        {"ModDiscription", "QPlainTextEdit", "", 3000, 960, 5295, 3765, false},
        {"LoadEditor", "QPushButton", "Load Mod Editor", 120, 4800, 1335, 255, false},
        {"AboutBox", "QPushButton", "About", 1560, 4800, 1335, 255, false},
        {"ExitP", "QPushButton", "Exit Program", 3000, 4800, 1335, 255, false},
        {"PatchFile", "QPushButton", "Patch", 4920, 4800, 1695, 255, false},
        {"UnPatchFile", "QPushButton", "UnPatch", 6720, 4800, 1575, 255, false},
    };
    TempGameFolder app;
    Window w(app);
    EXPECT_EQ(w.main.windowTitle(), QStringLiteral("Quorrin's Mod Manager"));
    // The form is the central area at its size; the window is the form with the menu bar above
    // and the status bar below, and no bigger.
    auto* form = w.main.centralWidget();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->size(), QSize(561, 345));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->geometry().top(), w.main.menuBar()->geometry().bottom() + 1);
    EXPECT_EQ(w.main.statusBar()->geometry().top(), form->geometry().bottom() + 1);
    EXPECT_EQ(w.main.size(),
              QSize(561, 345 + w.main.menuBar()->height() + w.main.statusBar()->height()));
    EXPECT_EQ(w.main.minimumSize(), w.main.maximumSize());
    EXPECT_FALSE(w.main.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.main.windowFlags() & Qt::CustomizeWindowHint);

    for (const auto& c : controls) {
        auto* widget = w.main.findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(widget->parentWidget(), form) << c.name;
        EXPECT_TRUE(widget->inherits(c.kind)) << c.name;
        EXPECT_EQ(widget->geometry(), QRect(c.left / 15, c.top / 15, c.width / 15, c.height / 15))
            << c.name;
        const QString caption = QLatin1String(c.caption);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), caption) << c.name;
            EXPECT_TRUE(label->alignment() & Qt::AlignHCenter) << c.name;
        }
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), caption) << c.name;
            EXPECT_FALSE(button->isDefault() || button->autoDefault()) << c.name;
        }
        if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            EXPECT_EQ(bool(line->alignment() & Qt::AlignHCenter), c.centred) << c.name;
        }
        // Captions fit inside their controls, with room for a button's frame.
        if (!caption.isEmpty()) {
            const int room = widget->width() - (qobject_cast<QPushButton*>(widget) ? 6 : 0);
            EXPECT_LE(widget->fontMetrics().horizontalAdvance(caption), room) << c.name;
            EXPECT_LE(widget->fontMetrics().height(), widget->height()) << c.name;
        }
    }

    // Read-only boxes: selectable, grey, the multi-line ones with a vertical scroll bar.
    const QColor grey = w.main.palette().color(QPalette::Window);
    for (const char* name : {"ModStatus", "ModName"}) {
        auto* line = w.main.findChild<QLineEdit*>(QLatin1String(name));
        EXPECT_TRUE(line->isReadOnly()) << name;
        EXPECT_EQ(line->palette().color(QPalette::Base), grey) << name;
    }
    for (const char* name : {"ModListView", "ModDiscription"}) {
        auto* box = w.main.findChild<QPlainTextEdit*>(QLatin1String(name));
        EXPECT_TRUE(box->isReadOnly()) << name;
        EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse) << name;
        EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByKeyboard) << name;
        EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << name;
        EXPECT_EQ(box->palette().color(QPalette::Base), grey) << name;
    }
    auto* combo = w.ModList();
    EXPECT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->completer(), nullptr);
    EXPECT_EQ(combo->insertPolicy(), QComboBox::NoInsert);
}

TEST(ManagerAbout, NineLinesWithAQuestionIcon) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "a");
    Window w(app);
    const std::string status = w.Line("ModStatus");
    w.Button("AboutBox")->click();
    ASSERT_EQ(w.prompts.messages.size(), 1u);
    const auto& shown = w.prompts.messages[0];
    EXPECT_EQ(shown.icon, MessageIcon::Question);
    EXPECT_EQ(shown.title, QStringLiteral("Quorrin's Mod Manager"));
    const std::string expectedStart = CrLf({
        "This program lets you make mods for all games/programs",
        "that use text files for easy editing by gamers",
        "",
        "This program was made mostly for :",
        "Battle for Middle-Earth 2",
        "",
        "Remember this program is a beta there are example mods",
        "to get you started i can help if your desperate contact details are :",
        "",
    });
    ASSERT_EQ(shown.text.substr(0, expectedStart.size()), expectedStart);
    const std::string contact = shown.text.substr(expectedStart.size());
    EXPECT_NE(contact.find("README"), std::string::npos);
    EXPECT_EQ(contact.find('\r'), std::string::npos);
    EXPECT_EQ(contact.find('\n'), std::string::npos);
    EXPECT_EQ(w.Line("ModStatus"), status);
}

TEST(ManagerEditor, HandOffForAnExistingModAndForANewOne) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "a");
    app.Write("Mods/Typed.txt", ModBuilder().Name("Typed").Text());
    Window w(app);
    w.main.show();

    // A typed name without a file: a new mod, the last path kept.
    w.vars.EditPath = QStringLiteral("kept");
    w.Type(QStringLiteral("nothing here"));
    w.Button("LoadEditor")->click();
    EXPECT_TRUE(w.vars.EditorOpen);
    EXPECT_FALSE(w.vars.EditExisting);
    EXPECT_EQ(w.vars.EditPath, QStringLiteral("kept"));
    EXPECT_FALSE(w.Enabled("LoadEditor"));
    ModMaker* editor = w.main.findChild<ModMaker*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->isWindow());
    EXPECT_EQ(editor->windowModality(), Qt::NonModal);
    EXPECT_FALSE(QApplication::activeModalWidget());
    // The manager still takes input beside it.
    w.Button("AboutBox")->click();
    EXPECT_EQ(w.prompts.messages.size(), 1u);
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w.vars.EditorOpen);
    EXPECT_TRUE(w.Enabled("LoadEditor"));

    // A typed name with a definition file: the editor is told to load it.
    w.Type(QStringLiteral("Typed"));
    w.Button("LoadEditor")->click();
    const QString expected = QDir::toNativeSeparators(app.Path("Mods/Typed.txt"));
    EXPECT_EQ(w.vars.EditPath, expected);
    editor = w.main.findChild<ModMaker*>();
    ASSERT_NE(editor, nullptr);
    // The editor's Load consumes EditExisting; until it exists the flag stays up.
    auto* location = editor->findChild<QLineEdit*>(QStringLiteral("ModFileLoc"));
    if (location) {
        EXPECT_EQ(location->text(), expected);
    } else {
        EXPECT_TRUE(w.vars.EditExisting);
    }
    EXPECT_TRUE(w.vars.EditorOpen);
}

TEST(ManagerPatch, PatchAndUnPatchTheChosenMod) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "Fast");
    app.Write("data/units.ini", "[Horse]\r\nSpeed = 1\r\n");
    app.Write("Mods/Fast.txt",
              ModBuilder({{"Data\\Units.INI", "Replace", "Speed = 1", "Speed = 2"}})
                  .Name("Fast horses")
                  .Text());
    Window w(app);
    EXPECT_TRUE(w.Enabled("PatchFile"));
    w.Button("PatchFile")->click();
    EXPECT_EQ(app.Read("data/units.ini"), "[Horse]\r\nSpeed = 2\r\n");
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "<Name='Fast'><Data>Enabled</Data>\r\n");
    EXPECT_EQ(w.Line("ModStatus"), "Installed");
    EXPECT_FALSE(w.Enabled("PatchFile"));
    EXPECT_TRUE(w.Enabled("UnPatchFile"));
    EXPECT_EQ(w.Box("ModListView"), "Fast = On");
    EXPECT_TRUE(w.prompts.messages.empty());

    w.Button("UnPatchFile")->click();
    EXPECT_EQ(app.Read("data/units.ini"), "[Horse]\r\nSpeed = 1\r\n");
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "");
    EXPECT_EQ(w.Line("ModStatus"), "Not Installed");
    EXPECT_TRUE(w.Enabled("PatchFile"));
    EXPECT_FALSE(w.Enabled("UnPatchFile"));
    EXPECT_EQ(w.Box("ModListView"), "Fast = Off");

    // Start-up status from the registry, and a pick after a hand edit of it.
    app.Write("Mods/!Active.txt", "<Name='Fast'><Data>Enabled</Data>\r\n");
    w.Pick(0);
    EXPECT_EQ(w.Line("ModStatus"), "Installed");
    EXPECT_FALSE(w.Enabled("PatchFile"));
    EXPECT_TRUE(w.Enabled("UnPatchFile"));
}

// Old fault: a window left open patched a mod a second time after qmm had patched it in a
// terminal, since its buttons showed what it read earlier. The disk decides; the refusal shows
// the truth.
TEST(ManagerPatch, AButtonThatShowsAnOldStateIsRefusedByTheDisk) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "Fast");
    app.Write("data/units.ini", "[Horse]\r\nSpeed = 2\r\n");
    app.Write("Mods/Fast.txt",
              ModBuilder({{"data\\units.ini", "Replace", "Speed = 1", "Speed = 2"}})
                  .Name("Fast horses")
                  .Text());
    Window w(app);
    ASSERT_TRUE(w.Enabled("PatchFile"));
    app.Write("Mods/!Active.txt", "<Name='fast'><Data>Enabled</Data>\r\n");  // qmm, meanwhile
    w.Button("PatchFile")->click();
    ASSERT_EQ(w.prompts.messages.size(), 1u);
    EXPECT_EQ(w.prompts.messages[0].text, "The mod Fast is already installed.");
    EXPECT_EQ(app.Read("data/units.ini"), "[Horse]\r\nSpeed = 2\r\n");
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "<Name='fast'><Data>Enabled</Data>\r\n");
    EXPECT_EQ(w.Line("ModStatus"), "Installed");
    EXPECT_FALSE(w.Enabled("PatchFile"));
    EXPECT_TRUE(w.Enabled("UnPatchFile"));
}

TEST(ManagerPatch, SkippedTypesShowOneWarningAfterTheRun) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "Fast");
    app.Write("data/units.ini", "[Horse]\r\nSpeed = 1\r\n");
    // The "replace" function's Find and Replace records are there, and not read.
    app.Write("Mods/Fast.txt", ModBuilder({{"data/units.ini", "replace", "Speed = 1", "Speed = 3"},
                                           {"data/units.ini", "Replace", "[Horse]", "[Pony]"}})
                                   .Name("Fast horses")
                                   .WithRecordsOfOtherTypes()
                                   .Text());
    Window w(app);
    w.Button("PatchFile")->click();
    EXPECT_EQ(app.Read("data/units.ini"), "[Pony]\r\nSpeed = 1\r\n");
    ASSERT_EQ(w.prompts.messages.size(), 1u);
    EXPECT_EQ(w.prompts.messages[0].icon, MessageIcon::Warning);
    EXPECT_NE(w.prompts.messages[0].text.find("Function 1 (data/units.ini): type \"replace\""),
              std::string::npos);
    EXPECT_EQ(w.Line("ModStatus"), "Installed");
    EXPECT_TRUE(w.Enabled("UnPatchFile"));
}

TEST(ManagerPatch, TypedNameIsTheOneActedOn) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "a");
    app.Write("Mods/a.txt", ModBuilder().Name("Alpha").Text());
    app.Write("x.ini", "x");
    app.Write("Mods/Typed.txt", ModBuilder({{"X.ini", "AddAfter", "x", "y"}}).Name("Typed").Text());
    Window w(app);
    w.Type(QStringLiteral("Typed"));
    // Clicked before the panel followed the text: it shows the typed mod, nothing else.
    w.Button("PatchFile")->click();
    EXPECT_EQ(app.Read("x.ini"), "x");
    EXPECT_EQ(w.Line("ModName"), "Typed");
    w.Button("PatchFile")->click();
    EXPECT_EQ(app.Read("x.ini"), "x\r\ny");
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "<Name='Typed'><Data>Enabled</Data>\r\n");
    EXPECT_TRUE(w.Enabled("UnPatchFile"));
    w.Button("UnPatchFile")->click();
    EXPECT_EQ(app.Read("x.ini"), "x");
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "");
}

// A Latin-1 name in the mod list shows decoded; typing that text must name the entry, not
// the UTF-8 form of what it shows.
TEST(ManagerSelection, ATypedNameShownByAnEntryIsThatEntrysBytes) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "Caf\xE9\r\nAlpha");
    app.Write("Mods/Alpha.txt", ModBuilder().Name("Alpha").Text());
    Window w(app);
    ASSERT_EQ(Bytes(w.ModList()->currentText()), "Alpha");
    const struct {
        QString typed;
        std::string name;
    } cases[] = {
        {QString::fromUtf8("Caf\xC3\xA9"), "Caf\xE9"},
        {QString::fromUtf8("CAF\xC3\x89"), "CAF\xC3\x89"},  // letter case counts
        {QString::fromUtf8("Caf\xC3\xA9 "), "Caf\xC3\xA9 "},
        {QStringLiteral("Alpha"), "Alpha"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.Type({});
        w.ModList()->lineEdit()->insert(c.typed);  // QTest types ASCII only
        ASSERT_EQ(w.ModList()->currentText(), c.typed);
        EXPECT_EQ(w.main.ModListText(), c.name);
    }
    w.Pick(1);
    EXPECT_EQ(w.main.ModListText(), "Caf\xE9");
}

TEST(ManagerPatch, RefusalsAreMessagesAndChangeNothing) {
    // A name that is no mod disables both buttons (tests/manager/PanelTest.cpp); a definition
    // gone after it was shown is still refused by the command.
    struct Row {
        const char* label;
        std::string mod;     // Mods/m.txt; empty: shown, then deleted before the click
        std::string needle;  // a text the message holds
    };
    const Row rows[] = {
        {"definition deleted meanwhile", "", "Invalid Mod Name (You type something wrong?)"},
        {"missing target", ModBuilder({{"gone.ini", "Replace", "a", "b"}}).Name("M").Text(),
         "Error file doesnt exist"},
        {"unsafe target", ModBuilder({{"..\\outside.ini", "Replace", "a", "b"}}).Name("M").Text(),
         "outside.ini"},
        {"text not found", ModBuilder({{"t.ini", "Replace", "zzz", "b"}}).Name("M").Text(),
         "t.ini"},
    };
    for (const auto& row : rows) {
        TempGameFolder app;
        app.Write("Mods/!Mods.txt", "m");
        app.Write("t.ini", "a");
        app.Write("m.txt", "outside the Mods folder");
        app.Write("Mods/m.txt", row.mod.empty() ? ModBuilder().Name("M").Text() : row.mod);
        Window w(app);
        const std::string status = w.Line("ModStatus");
        if (row.mod.empty()) QFile::remove(app.Path("Mods/m.txt"));
        w.Button("PatchFile")->click();
        ASSERT_FALSE(w.prompts.messages.empty()) << row.label;
        const auto& shown = w.prompts.messages.back();
        EXPECT_NE(shown.text.find(row.needle), std::string::npos)
            << row.label << ": " << shown.text;
        EXPECT_EQ(shown.title, QStringLiteral("Quorrin's Mod Manager")) << row.label;
        if (row.mod.empty()) {
            EXPECT_EQ(shown.icon, MessageIcon::None) << row.label;
        }
        EXPECT_EQ(app.Read("t.ini"), "a") << row.label;
        EXPECT_FALSE(app.Exists("Mods/!Active.txt") && !app.Read("Mods/!Active.txt").empty())
            << row.label;
        EXPECT_EQ(w.Line("ModStatus"), status) << row.label;
        EXPECT_EQ(w.Box("ModListView"), "m = Off") << row.label;
    }
}

// A fresh copy of the demo folder; returns its files' bytes by relative path.
std::map<QString, std::string> CopyDemo(const TempGameFolder& app) {
    const QString demo = QStringLiteral(QMM_SOURCE_DIR "/examples/demo");
    std::map<QString, std::string> files;
    QDirIterator it(demo, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString relative = QDir(demo).relativeFilePath(from);
        QFile file(from);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << from.toStdString();
        files[relative] = file.readAll().toStdString();
        app.Write(relative.toStdString(), files[relative]);
    }
    return files;
}

TEST(ManagerDemo, ListsItsModsWithNamesAndDescriptions) {
    TempGameFolder app;
    const auto files = CopyDemo(app);
    EXPECT_TRUE(files.contains(QStringLiteral("Mods/!Active.txt")));
    Window w(app);
    EXPECT_TRUE(w.prompts.messages.empty());
    // A comment line and a blank line come first: nothing is chosen at start.
    ASSERT_EQ(w.ModList()->count(), 5);
    EXPECT_EQ(w.Line("ModStatus"), "");
    for (int i = 2; i < 5; ++i) {
        w.Pick(i);
        EXPECT_EQ(w.Line("ModName"), Bytes(w.ModList()->itemText(i)));
        EXPECT_GT(w.Box("ModDiscription").size(), 20u) << i;
    }
}

TEST(ManagerDemo, EveryModPatchesAndUnPatchesBackToTheSameBytes) {
    TempGameFolder app;
    const auto before = CopyDemo(app);
    Window w(app);
    for (int i = 2; i < 5; ++i) {
        w.Pick(i);
        w.Button("PatchFile")->click();
        EXPECT_EQ(w.Line("ModStatus"), "Installed") << i;
        EXPECT_TRUE(w.prompts.messages.empty()) << w.prompts.messages.front().text;
    }
    for (const auto& [relative, bytes] : before) {
        if (relative.startsWith(QStringLiteral("data/"))) {
            EXPECT_NE(app.Read(relative.toStdString()), bytes) << relative.toStdString();
        }
    }
    for (int i = 2; i < 5; ++i) {
        w.Pick(i);
        w.Button("UnPatchFile")->click();
        EXPECT_EQ(w.Line("ModStatus"), "Not Installed") << i;
    }
    // Everything as it was, but the mod list that every start rewrites in sorted form.
    for (const auto& [relative, bytes] : before) {
        if (relative != QStringLiteral("Mods/!Mods.txt")) {
            EXPECT_EQ(app.Read(relative.toStdString()), bytes) << relative.toStdString();
        }
    }
}

}  // namespace

namespace {

// A Patch that died after its change was committed is finished before the list is read.
TEST(MainStart, FinishesAnInterruptedChangeFirstAndSaysSoOnce) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "Fast");
    app.Write("Mods/Fast.txt", "<Name='ModName'><Data>Fast horses</Data>");
    app.Write("data/units.ini", "Speed = 2");  // renamed before the crash
    app.Write("Mods/!Active.txt.qmm-staged", "<Name='Fast'><Data>Enabled</Data>\r\n");
    const auto hex = [&](std::string_view relative) {
        return QFile::encodeName(app.Path(relative)).toHex().toStdString();
    };
    std::string journal = "###";
    AppendRecord(journal, "State", "committed");
    AppendRecord(journal, "Count", "2");
    AppendRecord(journal, "Staged1", hex("data/units.ini.qmm-staged"));
    AppendRecord(journal, "Target1", hex("data/units.ini"));
    AppendRecord(journal, "Staged2", hex("Mods/!Active.txt.qmm-staged"));
    AppendRecord(journal, "Target2", hex("Mods/!Active.txt"));
    app.Write("Mods/!Journal.txt", journal);

    Window w(app);
    ASSERT_EQ(w.prompts.messages.size(), 1u);
    EXPECT_NE(w.prompts.messages[0].text.find("completed"), std::string::npos);
    EXPECT_FALSE(app.Exists("Mods/!Journal.txt"));
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "<Name='Fast'><Data>Enabled</Data>\r\n");
    EXPECT_EQ(w.Box("ModListView"), "Fast = On");
    EXPECT_EQ(w.Line("ModStatus"), "Installed");
}

}  // namespace

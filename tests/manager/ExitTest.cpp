#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "platform/RecentFolders.h"
#include "support/QmmProcess.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// An empty settings folder for the programs the tests start: the user's remembered game
// folders never count, and nothing the tests open is remembered for the user.
QString TestSettings() {
    static const QTemporaryDir dir;
    return dir.path();
}

QProcessEnvironment Offscreen(const QString& configHome = TestSettings()) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return env;
}

// The manager host copied under a name, ended by "Exit Program", by Game > Exit or by closing
// the window, with or without the editor open. "loop ended" means the ordinary end, its absence
// QuitProgram.
TEST(ExitRule, ProgramNameDecidesHowTheWindowEndsTheProgram) {
    struct Row {
        const char* fileName;
        const char* mode;
        bool ordinary;
    };
    const Row rows[] = {
        {"Project1", "exit", true},         {"Project1", "close", true},
        {"Project1", "editor-exit", true},  {"Project1.exe", "exit", true},
        {"project1", "exit", false},        {"qmm-host", "close", false},
        {"qmm-host", "editor-exit", false}, {"Project1", "menu-exit", true},
        {"qmm-host", "menu-exit", false},
    };
    for (const auto& row : rows) {
        const std::string label = std::string(row.fileName) + " " + row.mode;
        TempGameFolder app;
        app.Write("Mods/!Mods.txt", "a");
        QTemporaryDir bin;
        const QString program = bin.path() + QLatin1Char('/') + QLatin1String(row.fileName);
        ASSERT_TRUE(QFile::copy(QStringLiteral(QMM_EXIT_HOST), program)) << label;
        ProcessOptions options;
        options.environment = Offscreen();
        options.timeoutMs = 120000;
        const auto run = RunProgram(program, {QLatin1String(row.mode), app.Root()}, options);
        const QString out = QString::fromLocal8Bit(run.out.data(), qsizetype(run.out.size()));
        // Ended by itself, and with 0.
        EXPECT_EQ(run.exit, 0) << label << "\n" << out.toStdString() << run.err;
        EXPECT_TRUE(out.contains(QStringLiteral("clicked\n"))) << label << "\n"
                                                               << out.toStdString();
        EXPECT_EQ(out.contains(QStringLiteral("loop ended")), row.ordinary) << label << "\n"
                                                                            << out.toStdString();
        // Either way the editor goes without its Unload.
        EXPECT_FALSE(out.contains(QStringLiteral("editor unloaded"))) << label;
        EXPECT_FALSE(out.contains(QStringLiteral("message:"))) << label;
    }
}

// The shipped program takes its game folder from where it lies, not from where it runs.
TEST(Start, TheProgramOpensTheManagerOnItsOwnFolder) {
    TempGameFolder app;
    app.Write("Mods/!Mods.txt", "b\r\na");
    const QString program = app.Path("quorrins-mod-manager");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QMM_MANAGER_EXE), program));
    TempGameFolder elsewhere;
    elsewhere.Write("Mods/!Mods.txt", "d\r\nc");
    ProcessOptions options;
    options.environment = Offscreen();
    options.workingFolder = elsewhere.Root();
    const auto child = StartProgram(program, {}, options);
    ASSERT_TRUE(child->waitForStarted());
    // The Load rewrites the mod list in sorted form.
    for (int i = 0; i < 600 && app.Read("Mods/!Mods.txt") != "a\r\nb"; ++i) QTest::qWait(50);
    EXPECT_EQ(app.Read("Mods/!Mods.txt"), "a\r\nb");
    EXPECT_EQ(child->state(), QProcess::Running);
    child->kill();
    child->waitForFinished();
    EXPECT_EQ(elsewhere.Read("Mods/!Mods.txt"), "d\r\nc");
}

// The installed program lies in a folder without Mods: a folder named on the command line is
// the one it opens, and the one it remembers.
TEST(Start, AGameFolderNamedOnTheCommandLineOpensAndIsRemembered) {
    QTemporaryDir bin, config;
    const QString program = bin.path() + QStringLiteral("/quorrins-mod-manager");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QMM_MANAGER_EXE), program));
    TempGameFolder game;
    game.Write("Mods/!Mods.txt", "b\r\na");
    ProcessOptions options;
    options.environment = Offscreen(config.path());
    const auto child = StartProgram(program, {game.Root()}, options);
    ASSERT_TRUE(child->waitForStarted());
    for (int i = 0; i < 600 && game.Read("Mods/!Mods.txt") != "a\r\nb"; ++i) QTest::qWait(50);
    EXPECT_EQ(game.Read("Mods/!Mods.txt"), "a\r\nb");
    EXPECT_EQ(child->state(), QProcess::Running);
    child->kill();
    child->waitForFinished();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    EXPECT_EQ(RecentFolders().Last(), game.Root());
}

// Answers that need no window: they come before Qt starts, so no display is needed either.
TEST(Start, CommandLineAnswersWithoutAWindow) {
    struct Row {
        const char* name;
        QStringList args;
        int exit;
        const char* out;  // the start of standard output
        const char* err;  // a part of standard error
    };
    TempGameFolder bare;
    QDir(bare.Path("Mods")).removeRecursively();
    const Row rows[] = {
        {"version", {"--version"}, 0, "quorrins-mod-manager " QMM_VERSION "\n", ""},
        {"help", {"--help"}, 0, "Usage: quorrins-mod-manager [GAME_FOLDER]\n", ""},
        {"unknown option", {"--fullscreen"}, 2, "", "unknown option --fullscreen"},
        {"two folders", {"a", "b"}, 2, "", "more than one game folder"},
        {"a folder without Mods", {bare.Root()}, 1, "", "holds no folder Mods"},
        {"no such folder", {bare.Path("gone")}, 1, "", "does not exist"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ProcessOptions options;
        options.environment = Offscreen();
        options.environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        options.environment.remove(QStringLiteral("DISPLAY"));
        options.environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        const auto run = RunProgram(QStringLiteral(QMM_MANAGER_EXE), row.args, options);
        const std::string& out = run.out;
        const std::string& err = run.err;
        EXPECT_EQ(run.exit, row.exit) << err;
        EXPECT_TRUE(out.starts_with(row.out)) << out;
        EXPECT_NE(err.find(row.err), std::string::npos) << err;
    }
}

}  // namespace

/*
 * Tests what a user gets once this build is installed or packed. The tests of the tree share one
 * install into a temporary prefix: they compare its files with a fixed list, run its programs, and
 * check its desktop entry, icon, manual pages and shell completion, partly with outside tools. The
 * package test makes its own .deb and holds its contents to the same list. Some tests skip
 * themselves when a tool they need is not installed, while a failed install fails the tests of the
 * tree.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <set>
#include <sstream>
#include <string>

#include "support/QmmProcess.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// Set by the build. It has to stay above kInstalled, which is built from it: constants like these
// are initialised in the order they are written.
const QString kAppId = QStringLiteral(QMM_APP_ID);

// Installing or packing the whole build takes a while.
ProcessRun Start(const QString& program, const QStringList& args,
                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    ProcessOptions options;
    options.environment = env;
    // Four minutes, and the same limit for the quick programs.
    options.timeoutMs = 240000;
    return RunProgram(program, args, options);
}

// Gives the bytes as they are, or <missing> when the file does not open. A search in the result
// then fails by itself, with no separate check for the file.
std::string ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<missing>";
}

// What an install puts under its prefix, relative to it.
const QStringList kInstalled = {
    QStringLiteral("bin/qmm"),
    QStringLiteral("bin/quorrins-mod-manager"),
    QStringLiteral("share/applications/") + kAppId + QStringLiteral(".desktop"),
    QStringLiteral("share/bash-completion/completions/qmm"),
    QStringLiteral("share/doc/quorrins-mod-manager/README.md"),
    QStringLiteral("share/doc/quorrins-mod-manager/copyright"),
    QStringLiteral("share/icons/hicolor/scalable/apps/") + kAppId + QStringLiteral(".svg"),
    QStringLiteral("share/man/man1/qmm.1.gz"),
    QStringLiteral("share/man/man1/quorrins-mod-manager.1.gz"),
    QStringLiteral("share/metainfo/") + kAppId + QStringLiteral(".metainfo.xml"),
};

// One install of this build into a temporary prefix, shared by the tests of the tree.
class InstallTree : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The outcome is only stored here; SetUp judges
    // it before each test, so a failed install shows the installer's output instead of a string of
    // missing files.
    static void SetUpTestSuite() {
        s_prefix = new QTemporaryDir;
        s_install = new ProcessRun(Start(
            QStringLiteral(QMM_CMAKE), {QStringLiteral("--install"), QStringLiteral(QMM_BUILD_DIR),
                                        QStringLiteral("--prefix"), s_prefix->path()}));
    }
    static void TearDownTestSuite() {
        delete s_install;
        // Also removes the installed files, as QTemporaryDir deletes its folder when destroyed.
        delete s_prefix;
    }
    void SetUp() override { ASSERT_EQ(s_install->exit, 0) << s_install->out << s_install->err; }

    static QString Path(const QString& relative) { return s_prefix->path() + '/' + relative; }

    // The environment of a user whose PATH starts at the install and whose settings are empty.
    QProcessEnvironment UserEnvironment() const {
        auto env = QProcessEnvironment::systemEnvironment();
        // In front of the old PATH, so a qmm already on the machine is not picked up instead,
        // while the system's tools are still found.
        env.insert(QStringLiteral("PATH"),
                   Path(QStringLiteral("bin")) + ':' + env.value(QStringLiteral("PATH")));
        // An empty folder keeps the settings of whoever runs the tests out of the result. The
        // completion row without a game folder relies on this.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        return env;
    }

    // An empty string when the program is not found, which the callers turn into a skip.
    static std::string Tool(const char* name) {
        return QStandardPaths::findExecutable(QLatin1String(name)).toStdString();
    }

    // Static because GoogleTest makes a new fixture object for each test, and pointers so that the
    // folder is created when the suite starts, not when the program loads.
    static inline QTemporaryDir* s_prefix = nullptr;
    static inline ProcessRun* s_install = nullptr;
    // One for each test, unlike the prefix, so settings saved in one test do not reach the next.
    QTemporaryDir m_config;
};

TEST_F(InstallTree, HoldsTheProgramsAndTheDesktopFilesAndNothingElse) {
    QStringList found;
    // Hidden files are included so that a stray one counts too.
    QDirIterator it(s_prefix->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) found << QDir(s_prefix->path()).relativeFilePath(it.next());
    // The iterator promises no order and the lists are compared item by item, so kInstalled has to
    // be kept sorted.
    found.sort();
    EXPECT_EQ(found, kInstalled) << found.join(' ').toStdString();
    for (const char* program : {"bin/qmm", "bin/quorrins-mod-manager"})
        EXPECT_TRUE(QFileInfo(Path(QLatin1String(program))).isExecutable()) << program;
    EXPECT_FALSE(QFileInfo(Path(QStringLiteral("share/man/man1/qmm.1.gz"))).isExecutable());
}

// The installed programs run from the install and agree with the metainfo on the version.
TEST_F(InstallTree, ProgramsAnswerTheirVersionAsTheMetainfoNamesIt) {
    const std::string metainfo =
        ReadAll(Path(QStringLiteral("share/metainfo/") + kAppId + QStringLiteral(".metainfo.xml")));
    // The compiler joins QMM_VERSION with the text around it. The closing quote keeps a version
    // 1.2 from matching 1.20.
    EXPECT_NE(metainfo.find("<release version=\"" QMM_VERSION "\""), std::string::npos) << metainfo;
    for (const char* program : {"qmm", "quorrins-mod-manager"}) {
        const auto run = Start(Path(QStringLiteral("bin/") + QLatin1String(program)),
                               {QStringLiteral("--version")}, UserEnvironment());
        EXPECT_EQ(run.exit, 0) << program << run.err;
        // The whole output has to match, so an extra line would fail.
        EXPECT_EQ(run.out, std::string(program) + " " QMM_VERSION "\n");
    }
}

TEST_F(InstallTree, DesktopEntryAndMetainfoPassTheirValidators) {
    // The checks by text come first and need no outside tool, so they are made even where the
    // validators are missing and the rest is skipped.
    const QString desktop = Path(QStringLiteral("share/applications/") + kAppId + ".desktop");
    const QString metainfo = Path(QStringLiteral("share/metainfo/") + kAppId + ".metainfo.xml");
    // The entry starts the installed program and shows the installed icon.
    const std::string entry = ReadAll(desktop);
    // It takes a folder dropped on it, and its window is known by the entry's name.
    EXPECT_NE(entry.find("\nExec=quorrins-mod-manager %f\n"), std::string::npos) << entry;
    // With a line break on both sides the whole line has to match, and a longer value does not
    // pass.
    EXPECT_NE(entry.find("\nStartupWMClass=" QMM_APP_ID "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=" QMM_APP_ID "\n"), std::string::npos) << entry;
    EXPECT_NE(ReadAll(metainfo).find("<launchable type=\"desktop-id\">" QMM_APP_ID ".desktop<"),
              std::string::npos);

    const auto desktopTool = Tool("desktop-file-validate");
    const auto appstreamTool = Tool("appstreamcli");
    if (desktopTool.empty() || appstreamTool.empty())
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) or appstreamcli (appstream) "
                        "is not installed; scripts/test installs them";
    const auto checked = Start(QString::fromStdString(desktopTool), {desktop});
    EXPECT_EQ(checked.exit, 0) << checked.out << checked.err;
    // The validator can print hints and still exit with 0.
    EXPECT_EQ(checked.out + checked.err, "") << "hints count too";
    // With --no-net the result does not depend on whether the links in the file can be reached.
    const auto validated = Start(QString::fromStdString(appstreamTool),
                                 {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                  QStringLiteral("--explain"), metainfo});
    EXPECT_EQ(validated.exit, 0) << validated.out << validated.err;
}

TEST_F(InstallTree, TheIconIsAScalableSvg) {
    QFile file(Path(QStringLiteral("share/icons/hicolor/scalable/apps/") + kAppId + ".svg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    // Stops at the first element, the root, and fails if the file has none.
    ASSERT_TRUE(xml.readNextStartElement()) << xml.errorString().toStdString();
    EXPECT_EQ(xml.name(), QStringLiteral("svg"));
    EXPECT_EQ(xml.attributes().value(QStringLiteral("viewBox")), QStringLiteral("0 0 128 128"));
    while (!xml.atEnd()) xml.readNext();
    // The reader reports an error only once it gets there, so the file is read to its end first.
    // An error counts as the end too, so the loop also stops on a broken file.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
}

TEST_F(InstallTree, ManualPagesFormatWithoutWarnings) {
    const auto groff = Tool("groff");
    if (groff.empty()) GTEST_SKIP() << "groff is not installed (Debian: groff-base)";
    for (const char* page : {"qmm", "quorrins-mod-manager"}) {
        SCOPED_TRACE(page);
        const QString gz = Path(QStringLiteral("share/man/man1/%1.1.gz").arg(QLatin1String(page)));
        const auto text = Start(QStringLiteral("gzip"), {QStringLiteral("-dc"), gz});
        ASSERT_EQ(text.exit, 0) << text.err;
        // The page's heading: section 1, the release date, then the name and version.
        EXPECT_NE(text.out.find(" 1 \"" QMM_RELEASE_DATE "\" \"Quorrin's Mod Manager " QMM_VERSION),
                  std::string::npos)
            << text.out.substr(0, 200);
        QTemporaryDir dir;
        const QString plain = dir.path() + QStringLiteral("/page.1");
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.out.data(), qint64(text.out.size()));
        // Closed before groff starts, so that no bytes are left in the buffer.
        file.close();
        // -ww turns on all warnings and -z drops the formatted page. groff can warn on its error
        // output and still exit with 0, hence both checks.
        const auto formatted =
            Start(QString::fromStdString(groff),
                  {QStringLiteral("-man"), QStringLiteral("-ww"), QStringLiteral("-z"), plain});
        EXPECT_EQ(formatted.exit, 0);
        EXPECT_EQ(formatted.err, "");
    }
}

// Every command and option of qmm's usage has its entry in the manual, as the page's source
// spells it (groff escapes the dashes).
TEST_F(InstallTree, QmmsManualNamesEveryCommandAndOption) {
    const auto usage = Start(Path(QStringLiteral("bin/qmm")), {QStringLiteral("--help")});
    ASSERT_EQ(usage.exit, 0) << usage.err;
    const auto page =
        Start(QStringLiteral("gzip"),
              {QStringLiteral("-dc"), Path(QStringLiteral("share/man/man1/qmm.1.gz"))});
    ASSERT_EQ(page.exit, 0) << page.err;
    // A set, as a word like --folder stands on more than one usage line and needs one lookup.
    std::set<std::string> words;
    std::istringstream lines(usage.out);
    // Stops at the first blank line. Each line before it has to contain qmm: otherwise find gives
    // npos and substr throws.
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        // "Usage: qmm [--folder DIR] list", "       qmm [--folder DIR] patch NAME [--dry-run]"
        std::istringstream parts(line.substr(line.find("qmm")));
        for (std::string part; parts >> part;) {
            // [--dry-run] becomes --dry-run. The condition below keeps that and lower-case words
            // such as patch, and drops qmm itself and placeholders such as DIR and NAME.
            std::erase_if(part, [](char c) { return c == '[' || c == ']'; });
            if (part.starts_with("--") ||
                (part != "qmm" && std::islower(static_cast<unsigned char>(part[0]))))
                words.insert(part);
        }
    }
    // Guards the loop below: if no words were read from the usage, there would be nothing to look
    // up and the test would pass.
    ASSERT_GE(words.size(), 13u) << usage.out;
    for (const auto& word : words) {
        std::string spelled;
        // --dry-run becomes \-\-dry\-run.
        for (const char c : word) spelled += c == '-' ? std::string("\\-") : std::string(1, c);
        // Looks for the word alone on a .B line, or first on a .BI line with more text after it. A
        // mention in running text does not count.
        const bool entry = page.out.find("\n.B " + spelled + "\n") != std::string::npos ||
                           page.out.find("\n.BI " + spelled + " ") != std::string::npos;
        EXPECT_TRUE(entry) << word;
    }
}

// The installed completion, sourced into bash as bash-completion would, answering the words
// typed so far; the last word is the one completed.
TEST_F(InstallTree, BashCompletesCommandsOptionsAndModNames) {
    TempGameFolder game;
    // Loud Horns and Stronger Walls have no file of their own, so completing them shows that the
    // names come from this list.
    game.Write("Mods/!Mods.txt", "Longer Bows\r\n; a comment\r\nLoud Horns\r\nStronger Walls");
    // Serves the rows that complete a path.
    game.Write("Mods/Longer Bows.txt", "");
    game.Write("Mods/!Profiles/Evening Set.txt", "Quorrin's Mod Manager profile 1\r\n");
    game.Write("Mods/!Profiles/Empty.txt", "Quorrin's Mod Manager profile 1\r\n");
    const QString root = game.Root();
    struct Row {
        const char* name;
        // As bash splits the line: the program first and the word being typed last, empty if
        // nothing of it is typed yet.
        QStringList words;
        std::string completions;  // one a line
    };
    const Row rows[] = {
        {"commands",
         {"qmm", ""},
         "list\nstatus\npatch\nunpatch\norder\nhistory\nverify\nrestore\nadopt\nundo\nredo\n"
         "conflicts\nrecover\nadd\nremove\ncheck\nprofile\n"},
        {"a command begun", {"qmm", "un"}, "unpatch\nundo\n"},
        {"options", {"qmm", "--"}, "--folder\n--help\n--version\n"},
        {"dry run after patch", {"qmm", "patch", "--d"}, "--dry-run\n"},
        {"no dry run for status", {"qmm", "status", "--d"}, ""},
        {"dry run after redo", {"qmm", "redo", "--d"}, "--dry-run\n"},
        {"adopt's options",
         {"qmm", "adopt", "--"},
         "--folder\n--help\n--version\n--dry-run\n--as-is\n"},
        {"add's option", {"qmm", "add", "--r"}, "--replace\n"},
        {"names to remove", {"qmm", "--folder", root, "remove", "St"}, "Stronger\\ Walls\n"},
        {"names to check", {"qmm", "--folder", root, "check", "Lou"}, "Loud\\ Horns\n"},
        {"a file to check, when no name matches",
         {"qmm", "--folder", root, "check", root + "/Mods/Lo"},
         (root + "/Mods/Longer Bows.txt\n").toStdString()},
        {"files to add",
         {"qmm", "--folder", root, "add", root + "/Mods/Lo"},
         (root + "/Mods/Longer Bows.txt\n").toStdString()},
        {"names, quoted",
         {"qmm", "--folder", root, "patch", "Lo"},
         "Longer\\ Bows\nLoud\\ Horns\n"},
        {"a name typed with its escape",
         {"qmm", "--folder", root, "status", "Longer\\ "},
         "Longer\\ Bows\n"},
        {"no name after list", {"qmm", "--folder", root, "list", ""}, ""},
        {"profile's actions", {"qmm", "profile", "s"}, "show\nsave\nswitch\n"},
        {"profiles to switch to",
         {"qmm", "--folder", root, "profile", "switch", ""},
         "Empty\nEvening\\ Set\n"},
        {"dry run after a profile", {"qmm", "profile", "switch", "Empty", "--d"}, "--dry-run\n"},
        {"a file to import",
         {"qmm", "--folder", root, "profile", "import", root + "/Mods/Lo"},
         (root + "/Mods/Longer Bows.txt\n").toStdString()},
        {"a file to export to",
         {"qmm", "--folder", root, "profile", "export", "Empty", root + "/Mods/Lo"},
         (root + "/Mods/Longer Bows.txt\n").toStdString()},
        {"no profile after list", {"qmm", "--folder", root, "profile", "list", ""}, ""},
        {"no game folder: no names", {"qmm", "status", ""}, ""},
    };
    // Fills COMP_WORDS and COMP_CWORD as bash does, calls the completion function and prints its
    // answers. For "qmm un" two words remain after the shift, so COMP_CWORD is 1 and points at
    // "un". The check for an empty COMPREPLY is needed because printf without arguments would
    // still print a blank line.
    const QString script = QStringLiteral(
        "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _qmm; "
        "[ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\\n' \"${COMPREPLY[@]}\"");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The word bash after the script becomes $0, which makes the completion file $1 and leaves
        // the row's words after it.
        const auto run =
            Start(QStringLiteral("bash"),
                  QStringList{QStringLiteral("-c"), script, QStringLiteral("bash"),
                              Path(QStringLiteral("share/bash-completion/completions/qmm"))} +
                      row.words,
                  UserEnvironment());
        EXPECT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(run.out, row.completions);
    }
}

// The .deb of this build: CPack into a temporary folder, then its contents and dependencies.
TEST(Package, DebHoldsTheInstallUnderUsrAndNamesItsLibraries) {
    // Looked for before packing, so a machine without them does not wait for a package it cannot
    // check.
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "file"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (Debian: dpkg-dev, file)";
    QTemporaryDir out;
    // -B puts the package into the temporary folder, where no older .deb can be mistaken for it.
    const auto packed =
        Start(QStringLiteral(QMM_CPACK),
              {QStringLiteral("--config"), QStringLiteral(QMM_BUILD_DIR "/CPackConfig.cmake"),
               QStringLiteral("-B"), out.path()});
    ASSERT_EQ(packed.exit, 0) << packed.out << packed.err;
    const QStringList debs = QDir(out.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // ASSERT, since debs[0] is read next.
    ASSERT_EQ(debs.size(), 1) << packed.out;
    // The architecture follows the version in a .deb's name and is left open.
    EXPECT_TRUE(debs[0].startsWith(QStringLiteral("quorrins-mod-manager_" QMM_VERSION "_")));
    const QString deb = out.path() + '/' + debs[0];

    const auto listed = Start(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
    ASSERT_EQ(listed.exit, 0) << listed.err;
    QSet<QString> files;
    for (const QString& line : QString::fromStdString(listed.out).split('\n')) {
        // The path is what follows the last space, and a line starting with d is a folder. Cutting
        // the six characters of ./usr/ turns ./usr/bin/qmm into bin/qmm, the form kInstalled uses.
        const QString path = line.section(' ', -1);
        if (!line.startsWith('d') && path.startsWith(QStringLiteral("./usr/")))
            files << path.mid(6);
    }
    // Compared as sets, because the archive need not list its files in sorted order.
    EXPECT_EQ(files, QSet<QString>(kInstalled.begin(), kInstalled.end())) << listed.out;

    // Asked for several fields, dpkg-deb prints each with its name, which the searches below rely
    // on. For a single field it prints the value alone.
    const auto fields =
        Start(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Package"),
                                           QStringLiteral("Version"), QStringLiteral("Depends")});
    ASSERT_EQ(fields.exit, 0) << fields.err;
    EXPECT_NE(fields.out.find("Package: quorrins-mod-manager\n"), std::string::npos) << fields.out;
    // The line break keeps a version with something added at its end from passing.
    EXPECT_NE(fields.out.find("Version: " QMM_VERSION "\n"), std::string::npos) << fields.out;
    // Worked out from the programs' shared libraries, not written by hand.
    // libgit2 and libarchive too, which are loaded when needed rather than linked.
    for (const char* library :
         {"libqt6widgets6", "libqt6core6", "libc6", "libstdc++6", "libgit2", "libarchive"})
        EXPECT_NE(fields.out.find(library), std::string::npos) << library << "\n" << fields.out;
}

}  // namespace

/*
 * Runs the built qmm as a child process on throwaway game folders and checks its exit status, both
 * output streams and the bytes left on disk. Many tests share a fixture that fills a folder with
 * two mod definitions, an untidy mod list and two small targets before each test. Helpers add the
 * folder to the arguments, run qmm with a settings folder of the tests' own and cut off the line
 * that names the game folder. Where nothing may change, a snapshot of the tree is taken before the
 * run and compared after it. The statuses expected are 0 for success, 1 for a refusal or a problem
 * found, 2 for a usage error and 3 when something was skipped or left over.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <filesystem>
#include <map>

#include "cli/Commands.h"
#include "platform/FolderLock.h"
#include "platform/RecentFolders.h"
#include "support/ArchiveBuilder.h"
#include "support/ModBuilder.h"
#include "support/QmmProcess.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// The outcome of one run in the form the tests compare. The folder line stands apart from err, so
// a test can compare the whole of err with one string whether or not qmm named its folder.
struct Run {
    // No process ends with status -1, so a Run that was not filled in matches none of the expected
    // codes.
    int exit = -1;
    std::string out;
    std::string err;         // without the line that names the game folder
    std::string folderLine;  // "Game folder: ..." when qmm said one, else empty
};

// Writes a file by its path's bytes, which Qt could not name (a folder of no UTF-8 name).
void WriteBytes(const QByteArray& path, const std::string& bytes) {
    // O_TRUNC matters when a path is written a second time, as units.ini is below for the hand
    // edit: the end of a longer old text would stay behind the new one without it.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // An ASSERT in a helper leaves the helper, not the test that called it: the failure is
    // recorded and the test goes on with its next line.
    ASSERT_GE(fd, 0);
    // A short write counts as a failure too. The size is cast to the signed type that write
    // returns, so that a result of -1 is compared as -1.
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
}

// An empty settings folder: no game folder is remembered unless a test writes one.
QString NoSettings() {
    // Static, so that the folder is made at the first call and stays until the test program ends.
    // A local QTemporaryDir would delete its folder on return, and the path handed out would name
    // nothing.
    static const QTemporaryDir dir;
    return dir.path();
}

// Runs qmm once and splits its standard error into the folder line and the rest. The defaults are
// the built program and an empty settings folder; the folder tests pass a copy of the program and
// a settings folder of their own. With mergeChannels the folder line stays where it was printed,
// in out, because the search below looks at err alone.
Run Qmm(const QStringList& args, const QString& program = QmmPath(),
        const QString& configHome = NoSettings(), bool mergeChannels = false) {
    ProcessOptions options;
    // QSettings looks for its files below this folder on Linux. Without the line, a game folder
    // remembered by the user who runs the tests could decide where qmm works.
    options.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    options.mergeChannels = mergeChannels;
    auto ran = RunQmm(args, options, program);
    Run run{ran.exit, std::move(ran.out), std::move(ran.err), {}};
    if (run.err.starts_with("Game folder: ")) {
        // For "Game folder: /g\nDone\n" the line feed is at 15, so folderLine becomes "Game
        // folder: /g" and erasing 16 characters leaves "Done\n" in err.
        const auto end = run.err.find('\n');
        run.folderLine = run.err.substr(0, end);
        // Without a line feed end is npos, and npos + 1 would wrap round to 0 and erase nothing.
        // The choice passes npos itself, which empties err, as the folder line was all it held.
        run.err.erase(0, end == std::string::npos ? end : end + 1);
    }
    return run;
}

// One record of the registry Mods/!Active.txt, with the CR LF that qmm writes after it. A registry
// of several mods is therefore the plain sum of such lines, in order of installation, as in
// Line("x") + Line("Tanks").
std::string Line(const std::string& name) {
    return "<Name='" + name + "'><Data>Enabled</Data>\r\n";
}

// Every file below the folder with its bytes, by its path below root.
std::map<std::string, std::string> Snapshot(const QString& root) {
    // A map keeps its keys sorted, so two snapshots are equal whatever order the file system gives
    // the entries in.
    std::map<std::string, std::string> files;
    // Folders are not recorded, so an empty folder that appears or goes is not seen by a
    // comparison. Pipes are left out as well, since QDir lists them only with QDir::System: with
    // that flag, the test that puts a pipe in place of the mod list would wait here for ever on
    // opening it.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        file.open(QIODevice::ReadOnly);
        // Cuts the root off the path: /g/data/a.ini below /g becomes "/data/a.ini". Snapshots of
        // two different folders can so be compared, as a tool's copy of data is with the real one.
        files[it.filePath().mid(root.size()).toStdString()] = file.readAll().toStdString();
    }
    return files;
}

std::map<std::string, std::string> Snapshot(const TempGameFolder& app) {
    return Snapshot(app.Root());
}

// Copies the files below one folder to the same places below another; folders without files are
// not made. QFile::copy does not overwrite, so the target must not hold these files yet, and a
// caller that copies again has to remove the old copy first.
void CopyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        // QFile::copy makes no folders, so a file such as "Unit Files/Bow Range.ini" needs its
        // folder made beforehand. mkpath succeeds too when the folder is there already.
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(source, target)) << target.toStdString();
    }
}

// Runs a program in dir with input on its standard input: the exit code, then what it printed.
std::pair<int, std::string> RunIn(const QString& dir, const QString& program,
                                  const QStringList& args, const std::string& input) {
    ProcessOptions options;
    // No user's or system's git settings (autocrlf, whitespace) may change what is applied.
    options.environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    options.environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
    options.workingFolder = dir;
    // One stream for both, so that a tool's complaint stands in its place among the other output
    // when a test prints it after a failure.
    options.mergeChannels = true;
    options.input = input;
    const auto run = RunProgram(program, args, options);
    return {run.exit, run.out + run.err};
}

// The game folder most tests here start from. GoogleTest makes a new object of this class for each
// test, so app is a new TempGameFolder and SetUp fills it again; no test sees the edits that
// another made in it.
class QmmTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The three lines differ in form: a name with a remark after //, a bare name, and a name
        // between blanks that has no definition file. list prints them as Tanks, broken and Gone.
        app.Write("Mods/!Mods.txt", "Tanks // the tank mod\r\nbroken\r\n  Gone  ");
        // Neither function spells things as the folder does: one path has a backslash, the other a
        // capital S, and "[units]" and "speed = 1" differ in case from the text in the files.
        // Every plain Patch of Tanks therefore tests the matching of paths and texts as well.
        app.Write("Mods/Tanks.txt",
                  ModBuilder({{"data\\units.ini", "AddAfter", "[units]", "Tank = 1"},
                              {"data/Speed.ini", "Replace", "speed = 1", "Speed = 2"}})
                      .Text());
        // The first function could be done, as units.ini holds "Jeep = 1", but the second names a
        // file that is not there. A Patch of this mod shows whether one impossible function stops
        // them all.
        app.Write("Mods/broken.txt", ModBuilder({{"data/units.ini", "Replace", "Jeep = 1", "x"},
                                                 {"missing.ini", "Replace", "a", "b"}})
                                         .Text());
        app.Write("data/units.ini", "a\r\nb\r\nc\r\n[Units]\r\nJeep = 1\r\nd\r\ne\r\nf\r\ng");
        app.Write("data/speed.ini", "Speed = 1");
    }
    // Puts --folder and the fixture's folder before the given words, so that qmm's own choice of a
    // folder plays no part. The result is a plain list: a path held in a QString is added behind
    // it with <<, as in Args({"add"}) << file.
    QStringList Args(std::initializer_list<const char*> words) const {
        QStringList args{QStringLiteral("--folder"), app.Root()};
        for (const char* w : words) args << QString::fromUtf8(w);
        return args;
    }
    TempGameFolder app;
};

// A usage error is one line, with the nearest command or option when one is near, and where
// the usage is: the problem stays on screen.
TEST_F(QmmTest, UsageErrorsAreOneLineWithASuggestion) {
    // A suggestion needs a near match: "pach" lacks one letter of patch and "PATCH" differs in
    // case alone, yet both stay unknown commands. "p" and "frobnicate" are near nothing and get
    // the bare message. The last rows have a known command with too many operands or an option it
    // does not take.
    const struct {
        QStringList args;
        std::string said;  // the first line, without "qmm: "
    } rows[] = {
        {{}, "no command given"},
        {{"pach", "Tanks"}, "unknown command pach; did you mean patch?"},
        {{"unpach", "--all"}, "unknown command unpach; did you mean unpatch?"},
        {{"lst"}, "unknown command lst; did you mean list?"},
        {{"PATCH", "Tanks"}, "unknown command PATCH; did you mean patch?"},
        {{"frobnicate"}, "unknown command frobnicate"},
        {{"p"}, "unknown command p"},
        {{"--dryrun", "patch", "Tanks"}, "unknown option --dryrun; did you mean --dry-run?"},
        {{"--folders=x", "list"}, "unknown option --folders=x; did you mean --folder?"},
        {{"--verbose", "list"}, "unknown option --verbose"},
        {{"--folder"}, "--folder needs a folder"},
        {{"status", "a", "b"}, "status takes one name and no --dry-run"},
        {{"list", "--dry-run"}, "list takes no name and no --dry-run"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.join(' ').toStdString());
        const auto before = Snapshot(app);
        // No usable game folder is given in these rows. Status 2 with this text, in place of a
        // refusal for want of a folder, shows that the words are judged before the folder.
        const auto run = Qmm(row.args);
        EXPECT_EQ(run.exit, 2);
        EXPECT_EQ(run.err, "qmm: " + row.said + "\nTry 'qmm --help'.\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Snapshot(app), before);
    }
    const auto help = Qmm({"--help"});
    EXPECT_EQ(help.exit, 0);
    // Help that was asked for is a result: it goes to standard output with status 0, while the
    // usage errors above leave standard output empty.
    EXPECT_TRUE(help.out.starts_with("Usage: qmm [--folder DIR] list\n"));
}

// A name no definition has: the message it always was, then the listed names it is nearest.
TEST_F(QmmTest, AnUnknownModNameSuggestsTheNearestListedNames) {
    app.Write("Mods/!Mods.txt", "Cheap Warriors\r\nTanks\r\nTank Rush\r\nLong Bows\r\nTanks2");
    for (const char* name : {"Cheap Warriors", "Tanks2", "Tank Rush", "Long Bows"})
        app.Write(std::string("Mods/") + name + ".txt", ModBuilder(std::vector<BuiltFunction>{}).Text());
    // "Tnaks" has two letters swapped. "Tanks3" is one edit from "Tanks" and one from "Tanks2", so
    // both are named, in that order. "../Mods/Tanks" does lead to an existing definition, but what
    // is typed is taken as a name and not as a path, so it is refused and gets no hint.
    const struct {
        const char* command;
        const char* typed;
        const char* hint;  // "" for none
    } rows[] = {
        {"patch", "Cheap Warrior", "Did you mean \"Cheap Warriors\"?"},
        {"patch", "cheap warior", "Did you mean \"Cheap Warriors\"?"},
        {"patch", "Tnaks", "Did you mean \"Tanks\"?"},
        {"patch", "Tanks3", "Did you mean \"Tanks\" or \"Tanks2\"?"},
        {"unpatch", "Long Bow", "Did you mean \"Long Bows\"?"},
        {"patch", "Zebra", ""},
        {"patch", "../Mods/Tanks", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        const auto before = Snapshot(app);
        const auto run = Qmm(Args({row.command, row.typed}));
        EXPECT_EQ(run.exit, 1);
        // A row with an empty hint expects the message alone, so a stray suggestion for "Zebra"
        // fails the test as much as a missing one elsewhere.
        EXPECT_EQ(run.err, "Invalid Mod Name (You type something wrong?)\n" +
                               (*row.hint ? std::string(row.hint) + "\n" : std::string()));
        EXPECT_EQ(Snapshot(app), before);
    }
}

// check says when Patch could not write a target, before Patch is tried.
TEST_F(QmmTest, CheckReportsATargetThatCannotBeWritten) {
    ASSERT_TRUE(QFile::setPermissions(app.Path("data/speed.ini"),
                                      QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const auto run = Qmm(Args({"check", "Tanks"}));
    // The write permission comes back before anything is checked. The second check then runs on
    // the same folder with nothing but the mode changed, which ties the complaint to the mode.
    QFile::setPermissions(app.Path("data/speed.ini"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(run.exit, 1) << run.out;
    EXPECT_NE(run.out.find("refused: the target cannot be written: the file is read-only"),
              std::string::npos)
        << run.out;
    // Whatever the variable's name says, this is a second check; nothing is patched in this test.
    const auto patched = Qmm(Args({"check", "Tanks"}));
    EXPECT_EQ(patched.out.find("cannot be written"), std::string::npos) << patched.out;
}

// The completion offers after patch the mods not installed, after unpatch the installed ones.
TEST_F(QmmTest, CompletionOffersWhatEachCommandCanTake) {
    app.Write("Mods/!Mods.txt", "Tanks\r\nTank Rush\r\nLong Bows");
    app.Write("Mods/!Active.txt", Line("Tank Rush"));
    // Does what bash does when Tab is pressed: fills COMP_WORDS and COMP_CWORD from the typed
    // line, calls the completion function and prints its offers one to a line.
    const auto complete = [&](const std::string& line) {
        // read splits the line at blanks and drops the one at the end, so the third line adds an
        // empty word for the word about to be typed. "qmm --folder /g patch " gives four words and
        // the empty fifth, and COMP_CWORD is 4; "qmm --folder /g patch T" gives five at once, and
        // COMP_CWORD 4 points to the T.
        const std::string script =
            "source \"$1\"\n"
            "read -ra COMP_WORDS <<< \"$2\"\n"
            "[[ $2 == *' ' ]] && COMP_WORDS+=('')\n"
            "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
            "_qmm\n"
            "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
        ProcessOptions options;
        // The folder of the built qmm goes to the front, so that a qmm started by its bare name
        // from the completion is this build and not one installed on the machine.
        options.environment.insert(
            QStringLiteral("PATH"),
            QFileInfo(QmmPath()).absolutePath() + ":" + options.environment.value("PATH"));
        // This run does not go through Qmm(), so the empty settings folder has to be set here
        // again.
        options.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), NoSettings());
        // In a build with AddressSanitizer this turns off the leak check at exit, which makes a
        // program that leaked end with a failing status. Other builds take no notice of the
        // variable.
        options.environment.insert(QStringLiteral("ASAN_OPTIONS"),
                                   QStringLiteral("detect_leaks=0"));
        // After -c and the script, bash takes the next word as $0; that is the second "bash". Only
        // the words behind it count as $1, the completion file, and $2, the typed line.
        const auto run = RunProgram(
            QStringLiteral("bash"),
            {QStringLiteral("-c"), QString::fromStdString(script), QStringLiteral("bash"),
             QStringLiteral(QMM_SOURCE_DIR "/dist/qmm.bash-completion"),
             QString::fromStdString("qmm --folder " + app.Root().toStdString() + " " + line)},
            options);
        EXPECT_EQ(run.exit, 0) << run.err;
        return run.out;
    };
    // Blanks in the offers are escaped, because bash puts the text into the command line as it
    // stands: "Long Bows" without the backslash would arrive as two operands.
    EXPECT_EQ(complete("patch "), "Tanks\nLong\\ Bows\n");
    EXPECT_EQ(complete("unpatch "), "Tank\\ Rush\n");
    EXPECT_EQ(complete("unpatch Tank "), "Tank\\ Rush\n");
    // "Tank Rush" begins with T as well, but it is in the registry and so is not offered for
    // patch. status, below, offers all three names in the order of the list.
    EXPECT_EQ(complete("patch T"), "Tanks\n");
    EXPECT_EQ(complete("status "), "Tanks\nTank\\ Rush\nLong\\ Bows\n");
}

TEST_F(QmmTest, ListAndStatusReadWithoutWriting) {
    // Only the registry says that Tanks is installed; no target has been edited. On and Installed
    // below therefore come from !Active.txt and not from a look at the targets.
    app.Write("Mods/!Active.txt", Line("Tanks"));
    const auto before = Snapshot(app);
    const auto list = Qmm(Args({"list"}));
    EXPECT_EQ(list.exit, 0) << list.err;
    EXPECT_EQ(list.out, "Tanks = On\nbroken = Off\nGone = Off\n");
    EXPECT_EQ(Qmm(Args({"status", "Tanks"})).out, "Installed\n");
    EXPECT_EQ(Qmm(Args({"status", "tanks"})).out, "Installed\n") << "one mod in any letter case";
    EXPECT_EQ(Snapshot(app), before) << "the mod list is not rewritten";
}

TEST_F(QmmTest, DryRunPrintsTheDiffAndLeavesEveryByte) {
    const auto before = Snapshot(app);
    const auto run = Qmm(Args({"patch", "Tanks", "--dry-run"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    // A match takes the mod's spelling, so AddAfter shows [Units] going and [units] coming besides
    // the new line. With three lines of context on each side the hunk runs from a to e: 7 old
    // lines, and 8 new ones with "Tank = 1". Paths are spelled as on disk, data/speed.ini and not
    // the mod's data/Speed.ini. The one line of speed.ini has no line end, so both its versions
    // carry the mark for that.
    EXPECT_EQ(run.out,
              "--- a/data/units.ini\n"
              "+++ b/data/units.ini\n"
              "@@ -1,7 +1,8 @@\n"
              " a\r\n"
              " b\r\n"
              " c\r\n"
              "-[Units]\r\n"
              "+[units]\r\n"
              "+Tank = 1\r\n"
              " Jeep = 1\r\n"
              " d\r\n"
              " e\r\n"
              "--- a/data/speed.ini\n"
              "+++ b/data/speed.ini\n"
              "@@ -1,1 +1,1 @@\n"
              "-Speed = 1\n"
              "\\ No newline at end of file\n"
              "+Speed = 2\n"
              "\\ No newline at end of file\n");
    // The report goes to standard error, so that standard output holds the diff alone and can be
    // piped into a tool.
    EXPECT_NE(run.err.find("Dry run: nothing was written."), std::string::npos);
    EXPECT_EQ(Snapshot(app), before);
}

// The diff carries the files' own bytes: applied by git or by patch to a copy of the folder,
// it gives what the real run writes, in both directions.
TEST_F(QmmTest, TheDryRunDiffAppliesWithGitAndPatchAsTheRealRunWrites) {
    app.Write("data/lf.ini", "one\ntwo\nthree\n");
    // Blanks at the end of a line, an empty last line and a blank in the path: things a diff or a
    // tool could easily lose.
    app.Write("data/Unit Files/Bow Range.ini", "Name = Bow  \r\nRange = 10\r\n\r\n");
    // A CR inside a line and one at the very end, with no line feed after either. The diff must
    // count both as part of their line, or its line numbers and its end of file would not fit the
    // file.
    app.Write("data/tail.ini", "x\r\nkept\rinside\r\nend\r");
    app.Write("data/latin.ini", "Caf\xE9 = 1\r\nold");
    // Quotes and a tab in the name must come through the diff's header in a form that both tools
    // turn back into the same file name.
    app.Write("data/say \"hi\"\t.ini", "hi\r\n");
    app.Write("Mods/!Mods.txt", "Tanks\r\nMixed");
    app.Write(
        "Mods/Mixed.txt",
        ModBuilder({{"data\\lf.ini", "AddBefore", "two", "1.5"},
                    {"data\\Unit Files\\Bow Range.ini", "Replace", "Range = 10", "Range = 20"},
                    {"data/tail.ini", "Replace", "x", "X"},
                    {"data/latin.ini", "Replace", "old", "n\xE9w\r\nline"},
                    {"data/say \"hi\"\t.ini", "AddAfter", "hi", "there"}})
            .Text());
    // -p1 takes the a/ and b/ off the paths. nowarn keeps git from complaining about blanks and
    // CRs at line ends. --batch stops patch from asking questions, and --no-backup-if-mismatch
    // stops it from leaving .orig files, which the snapshot of the copy would show as a
    // difference.
    const struct {
        const char* name;
        QString program;
        QStringList args;
    } tools[] = {
        {"git apply", QStringLiteral("git"), {"apply", "-p1", "--whitespace=nowarn", "-"}},
        {"patch -p1",
         QStringLiteral("patch"),
         {"-p1", "--batch", "--no-backup-if-mismatch", "--quiet"}},
    };
    for (const auto& tool : tools) {
        // "git apply" becomes a folder name without blanks, git-apply, beside data. The loop below
        // works the name out in the same way, and the two must stay alike.
        const QString copy = app.Path(tool.name).replace(' ', '-');
        CopyTree(app.Path("data"), copy + "/data");
        if (tool.program == "git") {
            // git apply takes the paths in a diff from the top of the repository it finds itself
            // in. With a repository of its own the copy is that top, wherever the temporary folder
            // lies.
            ASSERT_EQ(RunIn(copy, "git", {"init", "-q"}, "").first, 0);
        }
    }
    // The copies are not made afresh between the steps. The diff for unpatching Tanks is applied
    // to what the diff for patching it left, and so on through all four steps, so a wrong byte in
    // one step shows in the later ones too.
    for (const char* mod : {"Tanks", "Mixed"}) {
        for (const char* command : {"patch", "unpatch"}) {
            SCOPED_TRACE(std::string(command) + " " + mod);
            // The dry run has to come before the real one, as its diff starts from the files as
            // they are now, which is also the state of the copies.
            const auto dry = Qmm(Args({command, mod, "--dry-run"}));
            ASSERT_EQ(dry.exit, 0) << dry.err;
            ASSERT_TRUE(dry.out.starts_with("--- a/data/")) << dry.out;
            ASSERT_EQ(Qmm(Args({command, mod})).exit, 0);
            const auto real = Snapshot(app.Path("data"));
            for (const auto& tool : tools) {
                SCOPED_TRACE(tool.name);
                const QString copy = app.Path(tool.name).replace(' ', '-');
                const auto [exit, said] = RunIn(copy, tool.program, tool.args, dry.out);
                EXPECT_EQ(exit, 0) << said << dry.out;
                EXPECT_EQ(Snapshot(copy + "/data"), real) << said << dry.out;
            }
        }
    }
}

TEST_F(QmmTest, TheReportFollowsTheDiffOnItsOwnLine) {
    const auto diff = Qmm(Args({"patch", "Tanks", "--dry-run"}));
    ASSERT_TRUE(diff.out.ends_with("\\ No newline at end of file\n")) << diff.out;
    // One pipe for both: the diff comes whole, then the report.
    const auto merged = Qmm(Args({"patch", "Tanks", "--dry-run"}), QmmPath(), NoSettings(), true);
    EXPECT_EQ(merged.exit, 0);
    // The game folder is named first, before anything else is written.
    ASSERT_FALSE(diff.folderLine.empty());
    // Into a pipe, standard output is buffered and standard error is not. This order holds only if
    // qmm sends the diff off before it writes its report.
    EXPECT_EQ(merged.out, diff.folderLine + "\n" + diff.out + diff.err);
    EXPECT_EQ(diff.err, "Dry run: nothing was written.\n");
}

TEST_F(QmmTest, PatchAndUnpatchFollowTheRegistry) {
    auto run = Qmm(Args({"patch", "Tanks"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(app.Read("data/speed.ini"), "Speed = 2");
    EXPECT_EQ(app.Read("Mods/!Active.txt"), Line("Tanks"));

    // The registry decides here: the mod's record is there, so a second Patch is refused before it
    // could add its lines twice.
    run = Qmm(Args({"patch", "Tanks"}));
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err, "The mod Tanks is already installed.\n");

    run = Qmm(Args({"unpatch", "Tanks"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    // Reverting gives the files back as they were, in their own spelling.
    EXPECT_EQ(app.Read("data/speed.ini"), "Speed = 1");
    EXPECT_EQ(app.Read("data/units.ini"), "a\r\nb\r\nc\r\n[Units]\r\nJeep = 1\r\nd\r\ne\r\nf\r\ng");
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "");

    run = Qmm(Args({"unpatch", "Tanks"}));
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err, "The mod Tanks is not installed.\n");

    // The file this path leads to exists. It is refused all the same, since a mod is given by its
    // name and not by a path.
    run = Qmm(Args({"patch", "../Mods/Tanks"}));
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err, "Invalid Mod Name (You type something wrong?)\n");
}

TEST_F(QmmTest, RefusedAndPartlyRevertedRuns) {
    const auto before = Snapshot(app);
    // The first function would fit the file. The unchanged snapshot below shows that it is not
    // carried out alone when the second one must fail.
    auto run = Qmm(Args({"patch", "broken"}));
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("Function 2 (missing.ini): Error file doesnt exist\n" +
                           app.Path("missing.ini").toStdString() + "\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Snapshot(app), before);

    // Builds by hand the state in which broken's first function was carried out: its record is in
    // the registry and the x it puts in stands in place of "Jeep = 1". The second function's file
    // is still missing, so UnPatch can take back one of the two.
    app.Write("Mods/!Active.txt", Line("broken"));
    app.Write("data/units.ini", "[Units]\r\nx");
    // The dry run ends with the same status 3 as the real one, so a script learns beforehand that
    // something would be left over.
    run = Qmm(Args({"unpatch", "broken", "--dry-run"}));
    EXPECT_EQ(run.exit, 3) << run.err;
    EXPECT_EQ(app.Read("data/units.ini"), "[Units]\r\nx");
    run = Qmm(Args({"unpatch", "broken"}));
    EXPECT_EQ(run.exit, 3) << run.err;
    EXPECT_NE(run.err.find("These functions were not reverted"), std::string::npos);
    EXPECT_EQ(app.Read("data/units.ini"), "[Units]\r\nJeep = 1");
    // The record goes although one function could not be reverted; the message and status 3 are
    // what tells the user of the rest.
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "");
}

TEST_F(QmmTest, FolderDefaultsToTheProgramsFolder) {
    // The program lies beside Mods here and is started without --folder, so the folder it is in
    // serves as the game folder.
    const QString copy = app.Path("qmm");
    ASSERT_TRUE(QFile::copy(QmmPath(), copy));
    const auto run = Qmm({QStringLiteral("list")}, copy);
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out, "Tanks = Off\nbroken = Off\nGone = Off\n");
}

}  // namespace

namespace {

TEST_F(QmmTest, ListShowsOneLinePerFileLineAlsoForLoneCrAndAMissingList) {
    // Lone CRs count as line breaks. Taken for ordinary characters they would make one long name
    // of this list.
    app.Write("Mods/!Mods.txt", "a\rb\rc");
    app.Write("Mods/!Active.txt", Line("c"));
    const auto loneCr = Qmm(Args({"list"}));
    EXPECT_EQ(loneCr.exit, 0);
    EXPECT_EQ(loneCr.out, "a = Off\nb = Off\nc = On\n");

    // A missing list reads like an empty one: one line with an empty name, which is off. It is no
    // error, and the status stays 0.
    QFile::remove(app.Path("Mods/!Mods.txt"));
    const auto missing = Qmm(Args({"list"}));
    EXPECT_EQ(missing.exit, 0);
    EXPECT_EQ(missing.out, " = Off\n");
}

// A list and a registry saved with LF line breaks, and a mod saved as UTF-16 with LF.
TEST_F(QmmTest, ReadsTheOwnFilesAsTheyAreSaved) {
    app.Write("Mods/!Mods.txt", "Tanks // the tank mod\nbroken\n  Gone  ");
    // Neither mod was really patched. x is in no list either, yet its record has to survive the
    // rewriting of the registry below.
    app.Write("Mods/!Active.txt",
              "<Name='x'><Data>Enabled</Data>\n<Name='broken'><Data>Enabled</Data>\n");
    // FE FF is the byte order mark for UTF-16 with the high byte first, so each character below
    // gets its zero byte before it: 'd' becomes 00 64. That holds for ASCII, and the definition
    // has nothing else. Leaving out the CRs gives the LF line breaks.
    std::string utf16 = "\xFE\xFF";
    for (const char c :
         ModBuilder({{"data/speed.ini", "Replace", "speed = 1", "Speed = 2"}}).Text())
        if (c != '\r') utf16 += {'\0', c};
    app.Write("Mods/Tanks.txt", utf16);
    const auto list = Qmm(Args({"list"}));
    EXPECT_EQ(list.out, "Tanks = Off\nbroken = On\nGone = Off\n") << list.err;
    EXPECT_EQ(Qmm(Args({"status", "broken"})).out, "Installed\n");
    const auto patch = Qmm(Args({"patch", "Tanks"}));
    EXPECT_EQ(patch.exit, 0) << patch.err;
    EXPECT_EQ(app.Read("data/speed.ini"), "Speed = 2");
    EXPECT_EQ(app.Read("Mods/!Active.txt"), Line("x") + Line("broken") + Line("Tanks"))
        << "the registry is rewritten in CR LF, not left half LF";
    // The targets do not hold what broken would have put there, so nothing can be reverted and the
    // status is 3. Its record goes, while those of x and Tanks stay in their order.
    const auto unpatch = Qmm(Args({"unpatch", "broken"}));
    EXPECT_EQ(unpatch.exit, 3) << unpatch.err;
    EXPECT_EQ(app.Read("Mods/!Active.txt"), Line("x") + Line("Tanks"));
}

// A large file's UnPatch (mapped, its dry run diffing the records' pieces rather than the file):
// the diff still makes of the file what the real run writes.
TEST_F(QmmTest, TheDryRunDiffOfALargeFilesUnPatchIsWhatTheRealRunWrites) {
    std::string units;
    // A unit takes about 23 bytes, so 2 MiB holds roughly 92,000 of them. The numbers 60000 and
    // 70000, which the two mods look for, must stay below that count if the size is ever changed.
    for (int i = 0; units.size() < (2u << 20); ++i)
        units += "[Unit_" + std::to_string(i) + "]\r\nHP = " + std::to_string(i % 90) + "\r\n";
    app.Write("Mods/!Mods.txt", "Walls\r\nGates");
    app.Write("Mods/Walls.txt",
              ModBuilder({{"data\\units.ini", "Replace", "[Unit_60000]", "[Wall]"}}).Text());
    app.Write("Mods/Gates.txt",
              ModBuilder({{"data\\units.ini", "AddAfter", "[unit_70000]", "Gate = 1"}}).Text());
    // UnPatch is tried in both of its situations. In the first round Gates is still installed and
    // its edit has to stay in the file; in the second, Walls is the only mod and the file goes
    // back to its original.
    for (const bool both : {true, false}) {
        SCOPED_TRACE(both ? "another mod stays" : "the last mod of the file");
        app.Write("data/units.ini", units);
        ::usleep(1'100'000);
        ASSERT_EQ(Qmm(Args({"patch", "Walls"})).exit, 0);
        if (both) {
            ASSERT_EQ(Qmm(Args({"patch", "Gates"})).exit, 0);
        }
        const QString copy = app.Path("copy");
        // The copy of the first round has to go, because CopyTree does not overwrite. The new one
        // is taken after Patch and before the dry run: it is the state that the diff starts from.
        QDir(copy).removeRecursively();
        CopyTree(app.Path("data"), copy + "/data");
        ::usleep(1'100'000);
        const auto dry = Qmm(Args({"unpatch", "Walls", "--dry-run"}));
        ASSERT_EQ(dry.exit, 0) << dry.err;
        ASSERT_TRUE(dry.out.starts_with("--- a/data/units.ini")) << dry.out;
        // The file has over two million bytes, so a diff below a thousand cannot hold much more
        // than the changed line and its context.
        EXPECT_LT(dry.out.size(), 1000u) << "only the lines around the edit";
        ASSERT_EQ(Qmm(Args({"unpatch", "Walls"})).exit, 0);
        const auto [exit, said] =
            RunIn(copy, "patch", {"-p1", "--batch", "--no-backup-if-mismatch", "--quiet"}, dry.out);
        EXPECT_EQ(exit, 0) << said;
        EXPECT_EQ(Snapshot(copy + "/data"), Snapshot(app.Path("data")));
        if (both) {
            ASSERT_EQ(Qmm(Args({"unpatch", "Gates"})).exit, 0);
        }
        // Both rounds must end with the first bytes. In the round with Gates this includes its
        // anchor, which Patch respelled as [unit_70000] and UnPatch has to turn back into
        // [Unit_70000].
        EXPECT_EQ(app.Read("data/units.ini"), units);
    }
}

// A dry run has to meet the same obstacle as the real run, or it would promise a Patch that is
// then refused.
TEST_F(QmmTest, DryRunReportsWhatTheRealRunWould) {
    QDir(app.Root()).mkpath(QStringLiteral("Mods/!Active.txt"));  // a folder in its place
    const auto before = Snapshot(app);
    const auto dry = Qmm(Args({"patch", "Tanks", "--dry-run"}));
    const auto real = Qmm(Args({"patch", "Tanks"}));
    EXPECT_EQ(dry.exit, 1) << dry.err;
    EXPECT_EQ(real.exit, 1) << real.err;
    EXPECT_NE(dry.err.find("!Active.txt"), std::string::npos) << dry.err;
    EXPECT_EQ(Snapshot(app), before);
}

// The commands that only read answer from the files as they stand and say that a change is
// pending; the next Patch finishes it first.
TEST_F(QmmTest, ReadingCommandsLeaveAPendingChangeAlone) {
    // The journal of a change that was prepared but had not touched a file: its count is 0.
    // Finishing it therefore means no more than taking the journal away.
    app.Write("Mods/!Journal.txt",
              "<Name='State'><Data>prepared</Data>\r\n"
              "<Name='Count'><Data>0</Data>");
    const auto before = Snapshot(app);
    // patch with --dry-run belongs to the commands that only read, so it leaves the journal in
    // place just as status and list do.
    for (const auto& args :
         {Args({"patch", "Tanks", "--dry-run"}), Args({"status", "Tanks"}), Args({"list"})}) {
        const auto run = Qmm(args);
        EXPECT_EQ(run.exit, 0) << run.err;
        EXPECT_NE(run.err.find("An earlier change was interrupted; its journal "),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(Snapshot(app), before);
    }
    const auto patch = Qmm(Args({"patch", "Tanks"}));
    EXPECT_EQ(patch.exit, 0) << patch.err;
    // The message on the old change comes first because it is dealt with before the new Patch
    // starts; the journal is then gone and the new mod is in the registry.
    EXPECT_TRUE(
        patch.err.starts_with("An earlier change was interrupted before it "
                              "changed any file; nothing was changed.\n"))
        << patch.err;
    EXPECT_FALSE(app.Exists("Mods/!Journal.txt"));
    EXPECT_EQ(app.Read("Mods/!Active.txt"), Line("Tanks"));
}

TEST_F(QmmTest, AFileUnderTwoNamesIsOneDiffAndKeepsBothEdits) {
    // The link's text is relative and is resolved from the folder the link is in, so data/fast.ini
    // leads to data/speed.ini.
    ASSERT_TRUE(QFile::link(QStringLiteral("speed.ini"), app.Path("data/fast.ini")));
    // The second function looks for "Speed = 2", a text that exists only once the first one has
    // done its work. It can be found through the other name only if both names stand for one text
    // in memory.
    app.Write("Mods/Tanks.txt", ModBuilder({{"data/speed.ini", "Replace", "speed = 1", "Speed = 2"},
                                            {"data/fast.ini", "AddAfter", "Speed = 2", "Rate = 3"}})
                                    .Text());
    const auto dry = Qmm(Args({"patch", "Tanks", "--dry-run"}));
    EXPECT_EQ(dry.exit, 0) << dry.err;
    std::size_t diffs = 0;
    // Counts the changed files: a diff has one +++ line for each, and it follows the --- line, so
    // there is a line feed before it even for the first file.
    for (auto at = dry.out.find("\n+++ "); at != std::string::npos;
         at = dry.out.find("\n+++ ", at + 1))
        ++diffs;
    EXPECT_EQ(diffs, 1u) << dry.out;
    EXPECT_EQ(Qmm(Args({"patch", "Tanks"})).exit, 0);
    // The file had no line break to copy, and the added line is set off with CR LF.
    EXPECT_EQ(app.Read("data/speed.ini"), "Speed = 2\r\nRate = 3");
}

TEST_F(QmmTest, SkippedTypesAreAWarningAndExitThree) {
    // The "replace" function's Find and Replace records are there, and not read.
    app.Write("Mods/Tanks.txt", ModBuilder({{"data/speed.ini", "replace", "speed = 1", "Speed = 2"},
                                            {"data/units.ini", "AddAfter", "[units]", "Tank = 1"}})
                                    .WithRecordsOfOtherTypes()
                                    .Text());
    // Texts and paths match in any case, but the type "replace" is not taken for Replace. That
    // function is passed over and the other one is done, so patch and unpatch both end with 3 and
    // not with 0.
    for (const char* command : {"patch", "unpatch"}) {
        const auto run = Qmm(Args({command, "Tanks"}));
        EXPECT_EQ(run.exit, 3) << command << ": " << run.err;
        EXPECT_NE(run.err.find("Function 1 (data/speed.ini): type \"replace\""), std::string::npos)
            << run.err;
    }
    EXPECT_EQ(Qmm(Args({"patch", "Tanks", "--dry-run"})).exit, 3);
    EXPECT_EQ(app.Read("data/speed.ini"), "Speed = 1");
}

TEST_F(QmmTest, ALinkedTargetIsChangedThroughItsLink) {
    QFile::rename(app.Path("data/speed.ini"), app.Path("data/real-speed.ini"));
    ASSERT_TRUE(QFile::link(QStringLiteral("real-speed.ini"), app.Path("data/speed.ini")));
    EXPECT_EQ(Qmm(Args({"patch", "Tanks"})).exit, 0);
    // Putting a new file in the place of the link's own name would turn the link into an ordinary
    // file and leave real-speed.ini as it was. The kept link and the new text behind it are both
    // needed to rule that out.
    EXPECT_TRUE(QFileInfo(app.Path("data/speed.ini")).isSymLink());
    EXPECT_EQ(app.Read("data/real-speed.ini"), "Speed = 2");
    EXPECT_EQ(Qmm(Args({"unpatch", "Tanks"})).exit, 0);
    EXPECT_TRUE(QFileInfo(app.Path("data/speed.ini")).isSymLink());
    EXPECT_EQ(app.Read("data/real-speed.ini"), "Speed = 1");
}

}  // namespace

namespace {

TEST_F(QmmTest, HistoryCommandsTellOnTheirStreamsWithTheirExitCodes) {
    EXPECT_EQ(Qmm(Args({"verify"})).exit, 0);
    EXPECT_EQ(Qmm(Args({"patch", "Tanks"})).exit, 0);
    auto run = Qmm(Args({"history"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("  Patch  Tanks  data/units.ini, data/speed.ini\n"), std::string::npos)
        << run.out;

    // An edit by hand on a patched file. From here until adopt, verify reports it and restore
    // refuses, both with status 1.
    app.Write("data/speed.ini", "Speed = 5");
    run = Qmm(Args({"verify"}));
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("speed.ini was changed outside the manager; it affects Tanks"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Qmm(Args({"restore"})).exit, 1) << "never an old original over a change";
    // Adopting takes the file as it now stands. Tanks' edit is no longer in it, so Tanks leaves
    // the registry and its line in units.ini is taken out too; status 3 says that the run did more
    // than record the file.
    run = Qmm(Args({"adopt", "--as-is"}));
    EXPECT_EQ(run.exit, 3) << run.err;
    EXPECT_NE(run.out.find("taken out of the registry"), std::string::npos) << run.out;
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "");
    EXPECT_EQ(Qmm(Args({"verify"})).exit, 0);
    EXPECT_EQ(app.Read("data/units.ini").find("Tank = 1"), std::string::npos)
        << "the mod taken out left its other file too";

    // The file is no longer followed: it may change freely until the next Patch.
    app.Write("data/speed.ini", "x\r\nSpeed = 1");
    EXPECT_EQ(Qmm(Args({"patch", "Tanks"})).exit, 0);
    // The Patch just made took "x\r\nSpeed = 1" as the original of speed.ini. restore has to bring
    // back that text and not the "Speed = 1" of the start, and it must do so by the dry run's diff
    // first and for real afterwards.
    const auto before = Snapshot(app);
    run = Qmm(Args({"restore", "--dry-run"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("+++ b/data/units.ini"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("Dry run: nothing was written."), std::string::npos);
    EXPECT_EQ(Snapshot(app), before);
    EXPECT_EQ(Qmm(Args({"restore"})).exit, 0);
    EXPECT_EQ(app.Read("data/speed.ini"), "x\r\nSpeed = 1");
    EXPECT_EQ(Qmm(Args({"conflicts", "Tanks"})).exit, 0);
    // One pair a line, with plain line ends: Tanks' anchor is the line above the Jeep line.
    app.Write("Mods/Jeeps.txt",
              ModBuilder({{"data/units.ini", "Replace", "jeep = 1", "Jeep = 2"}}).Text());
    app.Write("Mods/Jeeps2.txt",
              ModBuilder({{"data/units.ini", "AddAfter", "Jeep = 1", "Jeep = 3"}}).Text());
    app.Write("Mods/!Mods.txt", "Tanks\r\nbroken\r\nJeeps\r\nJeeps2");
    run = Qmm(Args({"conflicts"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out,
              "broken and Jeeps: data/units.ini at line 5\nbroken and Jeeps2: data/units.ini at "
              "line 5\nJeeps and Jeeps2: data/units.ini at line 5\n");

    for (const auto& words : std::vector<std::vector<const char*>>{{"verify", "Tanks"},
                                                                   {"history", "--dry-run"},
                                                                   {"restore", "--as-is"},
                                                                   {"conflicts", "a", "b"},
                                                                   {"adopt", "x"}}) {
        // Args() takes a list written out in the call, and these words come from a vector, so the
        // arguments are put together by hand.
        QStringList args{QStringLiteral("--folder"), app.Root()};
        for (const char* w : words) args << QString::fromUtf8(w);
        EXPECT_EQ(Qmm(args).exit, 2) << words[0];
    }
}

TEST_F(QmmTest, UndoAndRedoSayWhatTheyTookBackWithTheirExitCodes) {
    auto run = Qmm(Args({"undo"}));
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err, "There is nothing to undo.\n");
    // Both targets are kept as a pair, so that undo has to give back the two together and redo the
    // patched two together.
    const auto before = std::pair{app.Read("data/units.ini"), app.Read("data/speed.ini")};
    ASSERT_EQ(Qmm(Args({"patch", "Tanks"})).exit, 0);
    const auto after = std::pair{app.Read("data/units.ini"), app.Read("data/speed.ini")};

    // A snapshot of the whole folder, with the registry and the history in it: a dry run of undo
    // may not move its place in the history either.
    const auto tree = Snapshot(app);
    run = Qmm(Args({"undo", "--dry-run"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("+++ b/data/units.ini"), std::string::npos) << run.out;
    // What would be undone is part of the answer and stands on standard output with the diff; the
    // note that nothing was written goes to standard error.
    EXPECT_NE(run.out.find("Would undo: Patch Tanks\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "Dry run: nothing was written.\n");
    EXPECT_EQ(Snapshot(app), tree);

    run = Qmm(Args({"undo"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out, "Undid: Patch Tanks\nThe load order is now:\n(no mods)\n");
    EXPECT_EQ(std::pair(app.Read("data/units.ini"), app.Read("data/speed.ini")), before);
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "");
    run = Qmm(Args({"redo"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out, "Redid: Patch Tanks\nThe load order is now:\n1. Tanks\n");
    EXPECT_EQ(std::pair(app.Read("data/units.ini"), app.Read("data/speed.ini")), after);

    // One file changed by hand is enough to stop the undo of the whole step. The edit has to
    // survive the refusal.
    app.Write("data/speed.ini", "Speed = 5");
    run = Qmm(Args({"undo"}));
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("Cannot undo: Patch Tanks.\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("speed.ini was changed outside the manager"), std::string::npos)
        << run.err;
    EXPECT_EQ(app.Read("data/speed.ini"), "Speed = 5");

    for (const auto& words : std::vector<std::vector<const char*>>{
             {"undo", "Tanks"}, {"redo", "x", "y"}, {"undo", "--all"}, {"redo", "--as-is"}}) {
        QStringList args{QStringLiteral("--folder"), app.Root()};
        for (const char* w : words) args << QString::fromUtf8(w);
        // The message reads words[1], so every row above needs at least two words.
        EXPECT_EQ(Qmm(args).exit, 2) << words[0] << " " << words[1];
    }
}

// A downloaded mod; "Test" is the name they all share.
std::string Mod(std::vector<BuiltFunction> functions) {
    // The name is written into the definition itself, and add lists the mod by it: walls.txt is
    // listed as Test, whatever the file is called.
    return ModBuilder(std::move(functions)).Name("Test").Text();
}

TEST_F(QmmTest, AddRemoveAndTheirExitStatus) {
    app.Write("dl/walls.txt", Mod({{"data/units.ini", "AddAfter", "[units]", "Wall = 1"}}));
    app.Write(
        "dl/pack.zip",
        BuildArchive(ArchiveFormat::Zip,
                     {{"readme.txt", "hi"},
                      {"Jets.txt", Mod({{"data/units.ini", "Replace", "Jeep = 1", "Jet"}})}}));
    // The first "Test" goes in; the pack's and the last are refused, and the readme passed over.
    app.Write("dl/again.txt", Mod({}));
    const QString dl = app.Path("dl");
    // One definition is added and two are refused, which gives 3. When the only file given is
    // refused, as in the next run, the status is 1.
    auto run = Qmm(Args({"add"}) << dl + "/walls.txt" << dl + "/pack.zip" << dl + "/again.txt");
    EXPECT_EQ(run.exit, 3) << run.out << run.err;
    EXPECT_EQ(run.out, "Added \"Test\" from " + (dl + "/walls.txt").toStdString() +
                           "\nPassed over " + (dl + "/pack.zip").toStdString() +
                           ": readme.txt: it is not a mod definition (it has no Amount record)"
                           "\nRefused \"Test\" from " +
                           (dl + "/pack.zip").toStdString() +
                           ": Jets.txt: another definition given here has that name"
                           "\nRefused \"Test\" from " +
                           (dl + "/again.txt").toStdString() +
                           ": another definition given here has that name\n");
    // add writes the list anew: sorted without regard to case, with the remark behind Tanks and
    // the blanks around Gone dropped, CR LF between the names and none after the last.
    EXPECT_EQ(app.Read("Mods/!Mods.txt"), "broken\r\nGone\r\nTanks\r\nTest");

    run = Qmm(Args({"add"}) << dl + "/walls.txt");
    EXPECT_EQ(run.exit, 1);
    // again.txt holds a definition named Test without functions. With --replace it takes the place
    // of the one from walls.txt, as the bytes read back show.
    run = Qmm(Args({"add", "--replace"}) << dl + "/again.txt");
    EXPECT_EQ(run.exit, 0) << run.out;
    EXPECT_EQ(app.Read("Mods/Test.txt"), Mod({}));

    EXPECT_EQ(Qmm(Args({"remove", "Tanks", "extra"})).exit, 2);
    EXPECT_EQ(Qmm(Args({"remove", "--replace", "Tanks"})).exit, 2);
    EXPECT_EQ(Qmm(Args({"add", "--dry-run"}) << dl + "/walls.txt").exit, 2);
    // The name is typed in lower case; the answer and the kept copy have the spelling of the
    // definition.
    run = Qmm(Args({"remove", "test"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out, "Removed \"Test\" from the mod list. Its definition is kept as " +
                           app.Path("Mods/!History/removed/Test.txt").toStdString() +
                           "; \"qmm add\" of that file brings the mod back.\n");
    EXPECT_EQ(app.Read("Mods/!Mods.txt"), "broken\r\nGone\r\nTanks");
    // A record in the registry is enough to stop the removal, even though no target was patched.
    // Without its definition the mod could not be taken out of the files again.
    app.Write("Mods/!Active.txt", Line("Tanks"));
    run = Qmm(Args({"remove", "Tanks"}));
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err, "The mod \"Tanks\" is installed; UnPatch it before removing it.\n");
}

TEST_F(QmmTest, ProfileActionsTakeTheirOperandsAndOnlySwitchADryRun) {
    // Each row has an unknown action, the wrong number of operands for its action, or a --dry-run
    // with an action other than switch. All of them get the same summary of what profile takes.
    for (const QStringList& words :
         {QStringList{"profile"}, QStringList{"profile", "frob"},
          QStringList{"profile", "list", "x"}, QStringList{"profile", "show"},
          QStringList{"profile", "save", "a", "b"}, QStringList{"profile", "export", "a"},
          QStringList{"profile", "import"}, QStringList{"profile", "save", "a", "--dry-run"},
          QStringList{"profile", "list", "--dry-run"}}) {
        SCOPED_TRACE(words.join(' ').toStdString());
        const auto run = Qmm(QStringList{"--folder", app.Root()} + words);
        EXPECT_EQ(run.exit, 2);
        EXPECT_TRUE(run.err.starts_with("qmm: profile takes list, show PROFILE")) << run.err;
    }
    EXPECT_EQ(Qmm(Args({"profile", "save", "a", "--replace"})).err,
              "qmm: --replace is for add only\nTry 'qmm --help'.\n");
}

TEST_F(QmmTest, ProfileSaveListShowDeleteExportAndImport) {
    app.Write("Mods/!Mods.txt", "Tanks");
    ASSERT_EQ(Qmm(Args({"patch", "Tanks"})).exit, 0);
    auto run = Qmm(Args({"profile", "save", "Tank Night"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out, "Saved the profile \"Tank Night\": 1 mod.\n");
    // Profile names match in any case, and the first spelling stays: saving "tank night"
    // overwrites "Tank Night" and makes no second profile.
    run = Qmm(Args({"profile", "save", "tank night"}));
    EXPECT_EQ(run.out,
              "Overwrote the profile \"Tank Night\", which held 1 mod: it holds 1 mod now.\n");
    run = Qmm(Args({"profile", "list"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out, "Tank Night: 1 mod\n");
    run = Qmm(Args({"profile", "show", "TANK NIGHT"}));
    EXPECT_EQ(run.out, "Profile \"Tank Night\": 1 mod\nTanks: installed, definition as saved\n");

    // The export goes to a folder outside the game folder, as a file to hand on would. The second
    // export to the same path is refused, so a file already there is not lost.
    const QTemporaryDir away;
    const QString file = away.filePath("tanks.profile");
    run = Qmm(Args({"profile", "export", "Tank Night"}) << file);
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out,
              "Exported the profile \"Tank Night\" with 1 mod to " + file.toStdString() + ".\n");
    run = Qmm(Args({"profile", "export", "Tank Night"}) << file);
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("is there already"), std::string::npos) << run.err;

    // A second game folder without the mod. Import has to bring the definition byte for byte and
    // list it besides storing the profile, or the profile would name a mod that the folder does
    // not have.
    TempGameFolder fresh;
    run = Qmm(QStringList{"--folder", fresh.Root(), "profile", "import", file});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(fresh.Read("Mods/Tanks.txt"), app.Read("Mods/Tanks.txt"));
    EXPECT_EQ(fresh.Read("Mods/!Mods.txt"), "Tanks");
    EXPECT_EQ(fresh.Read("Mods/!Profiles/Tank Night.txt"),
              app.Read("Mods/!Profiles/Tank Night.txt"));

    // A hostile download changes nothing, and is told on standard error.
    app.Write("evil.profile", "Quorrin's Mod Manager profile export 1\r\nprofile ../../x\r\n");
    // The profile name in this file leads out of the folder for profiles. It is refused as a name
    // before anything is written, which the equal snapshots confirm.
    const auto before = Snapshot(fresh);
    run = Qmm(QStringList{"--folder", fresh.Root(), "profile", "import", app.Path("evil.profile")});
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("The profile name \"../../x\" cannot be used"), std::string::npos);
    EXPECT_EQ(Snapshot(fresh), before);

    run = Qmm(Args({"profile", "delete", "Tank night"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out, "Deleted the profile \"Tank Night\".\n");
    EXPECT_EQ(Qmm(Args({"profile", "list"})).out, "");
    run = Qmm(Args({"profile", "delete", "Tank Night"}));
    EXPECT_EQ(run.exit, 1);
    EXPECT_TRUE(run.err.starts_with("There is no profile \"Tank Night\"")) << run.err;
}

// Once the planner lands: the switch reports as the history commands do.
TEST_F(QmmTest, ProfileSwitchReportsLikeTheHistoryCommands) {
    app.Write("Mods/!Mods.txt", "Tanks");
    // Saved before the Patch, this profile holds no mod. Switching to it afterwards therefore
    // means taking Tanks out, which is what the diff and the last status show.
    ASSERT_EQ(Qmm(Args({"profile", "save", "Empty"})).exit, 0);
    ASSERT_EQ(Qmm(Args({"patch", "Tanks"})).exit, 0);
    const auto before = Snapshot(app);
    auto run = Qmm(Args({"profile", "switch", "empty", "--dry-run"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("--- a/data/units.ini"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("Dry run: nothing was written."), std::string::npos);
    EXPECT_EQ(Snapshot(app), before);
    run = Qmm(Args({"profile", "switch", "Empty"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(Qmm(Args({"status", "Tanks"})).out, "Not Installed\n");
}

TEST_F(QmmTest, AddAndRemoveWaitForTheLockAndChangeNothingWithout) {
    app.Write("dl/walls.txt", Mod({}));
    // The test's own process takes the lock, so the message has to carry this process's number.
    // held must live to the end of the test: the lock belongs to it, and letting go of it early
    // would let the runs below through.
    const auto held = FolderLock::Take(app.Folder());
    ASSERT_TRUE(held);
    // Taken after the lock, so that whatever the lock leaves in the folder is in both snapshots.
    const auto before = Snapshot(app);
    const std::string busy = " is busy: another change is running (process " +
                             std::to_string(QCoreApplication::applicationPid()) + ")";
    auto run = Qmm(Args({"add"}) << app.Path("dl/walls.txt"));
    EXPECT_EQ(run.exit, 1);
    // add reports on its files on standard output, even when it refuses, while remove refuses on
    // standard error. Each message is looked for on its own stream.
    EXPECT_NE(run.out.find(busy), std::string::npos) << run.out;
    run = Qmm(Args({"remove", "Tanks"}));
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find(busy), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(app), before);
}

TEST_F(QmmTest, AddAndRemoveFinishAnInterruptedChangeFirstAndCheckLeavesIt) {
    const std::string journal =
        "<Name='State'><Data>prepared</Data>\r\n<Name='Count'><Data>0</Data>";
    const std::string recovered =
        "An earlier change was interrupted before it changed any file; nothing was "
        "changed.\n";
    app.Write("dl/walls.txt", Mod({}));
    app.Write("Mods/!Journal.txt", journal);
    // check only reads: it mentions the pending journal and leaves it there, so the add below
    // still finds it to finish.
    auto run = Qmm(Args({"check", "Tanks"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.err.find("An earlier change was interrupted; its journal "), std::string::npos)
        << run.err;
    EXPECT_TRUE(app.Exists("Mods/!Journal.txt"));

    run = Qmm(Args({"add"}) << app.Path("dl/walls.txt"));
    EXPECT_EQ(run.exit, 0) << run.out << run.err;
    EXPECT_EQ(run.err, recovered);
    EXPECT_FALSE(app.Exists("Mods/!Journal.txt"));

    // add has taken the first journal away, so it is written again for remove. Where remove tells
    // of the finished change also differs: at the head of standard output, not on standard error
    // as add does.
    app.Write("Mods/!Journal.txt", journal);
    run = Qmm(Args({"remove", "Test"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(recovered + "Removed \"Test\"")) << run.out;
    EXPECT_FALSE(app.Exists("Mods/!Journal.txt"));
}

TEST_F(QmmTest, CheckExitsByWhatPatchWouldMeet) {
    app.Write("warn.txt", Mod({{"data/units.ini", "replace", "x", "y"}}));
    const auto before = Snapshot(app);
    auto run = Qmm(Args({"check", "Tanks"}));
    EXPECT_EQ(run.exit, 0) << run.out << run.err;
    // The path in brackets is the mod's own spelling and the one after "target found" is the name
    // on disk, so data/Speed.ini leads to data/speed.ini. [Units] is the fourth line of units.ini.
    EXPECT_EQ(run.out, "Mod \"Tanks\" (" + app.Path("Mods/Tanks.txt").toStdString() +
                           ")\n"
                           "Function 1 (data\\units.ini): target found: data/units.ini\n"
                           "Function 1 (data\\units.ini): type AddAfter\n"
                           "Function 1 (data\\units.ini): the text to find occurs once, at line 4\n"
                           "Function 2 (data/Speed.ini): target found: data/speed.ini\n"
                           "Function 2 (data/Speed.ini): type Replace\n"
                           "Function 2 (data/Speed.ini): the text to find occurs once, at line 1\n"
                           "Patch would go through.\n");
    run = Qmm(Args({"check", "broken"}));
    EXPECT_EQ(run.exit, 1) << run.out;
    EXPECT_TRUE(run.out.ends_with("Patch would be refused.\n"));

    // An operand can also be the path of a definition outside Mods. Its type "replace" is not a
    // known one, which is a warning and gives 3; the answer also says under which name add would
    // list the file.
    run = Qmm(Args({"check"}) << app.Path("warn.txt"));
    EXPECT_EQ(run.exit, 3) << run.out << run.err;
    EXPECT_NE(run.out.find("add would list it as \"Test\""), std::string::npos) << run.out;

    run = Qmm(Args({"check", "Nothing"}));
    EXPECT_EQ(run.exit, 1);
    EXPECT_TRUE(run.err.starts_with("There is no mod Nothing in ")) << run.err;
    EXPECT_EQ(Snapshot(app), before);
}

}  // namespace

namespace {

// Old fault: "stone walls" found Stone Walls.txt but was recorded as typed, so "Stone Walls"
// read as not installed and could be patched a second time.
TEST_F(QmmTest, AModIsOneModInAnyLetterCase) {
    app.Write("Mods/Stone Walls.txt",
              ModBuilder({{"data/units.ini", "AddAfter", "[Units]", "Wall = 1"}}).Text());
    // This mod is not in !Mods.txt: the definition file is enough to find it, and its file name
    // gives the spelling that goes into the registry.
    auto run = Qmm(Args({"patch", "stone walls"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(app.Read("Mods/!Active.txt"), Line("Stone Walls")) << "spelled as the file is";
    EXPECT_EQ(Qmm(Args({"status", "Stone Walls"})).out, "Installed\n");
    run = Qmm(Args({"patch", "Stone Walls"}));
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err, "The mod Stone Walls is already installed.\n");
    run = Qmm(Args({"unpatch", "Stone Walls"}));
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(app.Read("data/units.ini"), "a\r\nb\r\nc\r\n[Units]\r\nJeep = 1\r\nd\r\ne\r\nf\r\ng");
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "");
    EXPECT_EQ(Qmm(Args({"status", "stone walls"})).out, "Not Installed\n");
}

// A writer that finds the folder's lock held waits a few seconds, then refuses.
TEST_F(QmmTest, ASecondWriterIsRefusedWhileTheFirstHoldsTheLock) {
    const auto held = FolderLock::Take(app.Folder());
    ASSERT_TRUE(held);
    // Taken while the lock is already held, so the lock's own traces are in both snapshots and
    // only the doings of the refused Patch could make a difference.
    const auto before = Snapshot(app);
    const auto run = Qmm(Args({"patch", "Tanks"}));
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find(" is busy: another change is running (process " +
                           std::to_string(QCoreApplication::applicationPid()) +
                           ").\nNothing was changed.\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Snapshot(app), before);
}

// A UTF-16 target through the whole program: the diff shows its text as UTF-8 (with its CR LF),
// the file stays UTF-16 with its mark, and UnPatch brings its bytes back exactly.
TEST_F(QmmTest, AUtf16TargetIsShownAsUtf8AndStaysUtf16) {
    // Builds the bytes of a UTF-16 file with the low byte first: the mark FF FE, then two bytes
    // for each unit. The letter ü, U+00FC, becomes FC 00.
    const auto utf16 = [](std::u16string_view text) {
        std::string bytes = "\xFF\xFE";
        for (const char16_t unit : text) {
            bytes += char(unit & 0xFF);
            bytes += char(unit >> 8);
        }
        return bytes;
    };
    app.Write("data/units.ini", utf16(u"[Units]\r\nName = Schütze\r\n"));
    // The mod is in UTF-8 and in lower case, the target in UTF-16 with capitals. The match has to
    // bridge both, for the letter ü as well.
    app.Write("Mods/Tanks.txt",
              ModBuilder({{"data/units.ini", "AddAfter", "name = schütze", "Tank = 1"}}).Text());
    const auto dry = Qmm(Args({"patch", "Tanks", "--dry-run"}));
    EXPECT_EQ(dry.exit, 0) << dry.err;
    // Two old lines become three. The text ends with a line break, so no mark for a missing one
    // appears, and the byte order mark is not shown as part of the first line.
    EXPECT_EQ(dry.out,
              "--- a/data/units.ini\n"
              "+++ b/data/units.ini\n"
              "@@ -1,2 +1,3 @@\n"
              " [Units]\r\n"
              "-Name = Schütze\r\n"
              "+name = schütze\r\n"
              "+Tank = 1\r\n");

    EXPECT_EQ(Qmm(Args({"patch", "Tanks"})).exit, 0);
    EXPECT_EQ(app.Read("data/units.ini"), utf16(u"[Units]\r\nname = schütze\r\nTank = 1\r\n"));
    EXPECT_EQ(Qmm(Args({"unpatch", "Tanks"})).exit, 0);
    EXPECT_EQ(app.Read("data/units.ini"), utf16(u"[Units]\r\nName = Schütze\r\n"));
}

}  // namespace

namespace {

// Without --folder qmm takes its own folder when it holds Mods, else the last game folder the
// manager opened. It names every folder but its own on standard error, and it never changes
// what is remembered.
TEST(QmmFolder, FolderChoiceRules) {
    // How a folder's Mods is to look for a row. Works, below, says which folder qmm should end up
    // working in, with Nowhere for a refusal.
    enum class Mods { Present, LowerCase, Missing };
    enum class Works { Own, Last, Given, Nowhere };
    struct Row {
        const char* name;
        Mods own;
        bool remembered;
        Mods last;
        const char* given;  // "" none, "other", "own"
        Works works;
    };
    const Row rows[] = {
        {"own folder with Mods", Mods::Present, true, Mods::Present, "", Works::Own},
        {"own folder with mods in lower case", Mods::LowerCase, true, Mods::Present, "",
         Works::Own},
        {"own folder without Mods: the last", Mods::Missing, true, Mods::Present, "", Works::Last},
        {"nothing remembered", Mods::Missing, false, Mods::Present, "", Works::Nowhere},
        {"the last without Mods", Mods::Missing, true, Mods::Missing, "", Works::Nowhere},
        {"--folder over its own", Mods::Present, true, Mods::Present, "other", Works::Given},
        {"--folder naming its own", Mods::Present, true, Mods::Present, "own", Works::Own},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Three folders, each with a list of one differently named mod, so the output of list
        // alone shows which folder qmm took.
        TempGameFolder own, last, other;
        own.Write("Mods/!Mods.txt", "own mod");
        last.Write("Mods/!Mods.txt", "last mod");
        other.Write("Mods/!Mods.txt", "given mod");
        // Brings a folder that has a Mods into the form the row asks for; Present leaves it alone.
        // It runs before the program is copied and the last folder is remembered.
        const auto shape = [](const TempGameFolder& folder, Mods mods) {
            if (mods == Mods::LowerCase) {
                ASSERT_TRUE(
                    QDir(folder.Root()).rename(QStringLiteral("Mods"), QStringLiteral("mods")));
            } else if (mods == Mods::Missing) {
                ASSERT_TRUE(QDir(folder.Path("Mods")).removeRecursively());
            }
        };
        shape(own, row.own);
        shape(last, row.last);
        const QString program = own.Path("qmm");
        // qmm's own folder is the one its program file lies in, so it needs a copy there to make
        // own that folder.
        ASSERT_TRUE(QFile::copy(QmmPath(), program));

        QTemporaryDir config;
        const QString settingsFile =
            config.path() + "/quorrins-mod-manager/quorrins-mod-manager.conf";
        if (row.remembered) {
            // Sends the settings that this test process writes to the temporary folder. It must
            // come before RecentFolders is used, since QSettings objects take the path when they
            // are made; the user's own settings would be written otherwise.
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
            RecentFolders().Remember(last.Root());
            // Makes sure the settings landed where qmm will look, as its XDG_CONFIG_HOME is the
            // same folder. Otherwise the rows with a remembered folder would test nothing.
            ASSERT_TRUE(QFileInfo::exists(settingsFile));
        }
        const auto settingsBefore = TreeSnapshot(config.path());

        QStringList args;
        if (std::string_view(row.given) == "other") args << "--folder" << other.Root();
        // The same folder in another spelling. qmm has to see that it is its own and leave out the
        // folder line, which a comparison of the bare strings would miss.
        if (std::string_view(row.given) == "own") args << "--folder" << own.Root() + "/./";
        const auto run = Qmm(args << "list", program, config.path());
        switch (row.works) {
            case Works::Own:
                EXPECT_EQ(run.out, "own mod = Off\n") << run.err;
                EXPECT_EQ(run.folderLine, "");
                break;
            case Works::Last:
                EXPECT_EQ(run.out, "last mod = Off\n") << run.err;
                EXPECT_EQ(run.folderLine,
                          "Game folder: " + QDir::toNativeSeparators(last.Root()).toStdString() +
                              " (the last one the manager opened)");
                break;
            case Works::Given:
                EXPECT_EQ(run.out, "given mod = Off\n") << run.err;
                EXPECT_EQ(run.folderLine,
                          "Game folder: " + QDir::toNativeSeparators(other.Root()).toStdString());
                break;
            case Works::Nowhere:
                EXPECT_EQ(run.exit, 1);
                EXPECT_EQ(run.out, "");
                EXPECT_TRUE(run.err.starts_with("No game folder: ")) << run.err;
                EXPECT_NE(run.err.find("--folder DIR"), std::string::npos) << run.err;
                // The refusal names the last folder exactly when one is remembered: both sides are
                // true for the row whose last folder lost its Mods, and both false when nothing is
                // remembered.
                EXPECT_EQ(run.err.find(last.Root().toStdString()) != std::string::npos,
                          row.remembered)
                    << run.err;
                break;
        }
        if (row.works != Works::Nowhere) {
            EXPECT_EQ(run.exit, 0) << run.err;
        }
        EXPECT_EQ(TreeSnapshot(config.path()), settingsBefore) << "qmm only reads the settings";
    }
}

TEST(QmmFolder, VersionAndHelpNeedNoGameFolder) {
    TempGameFolder bare;
    QDir(bare.Path("Mods")).removeRecursively();
    // The copy lies in a folder without Mods and the settings are empty, so qmm has no game folder
    // to fall back on in any of these runs.
    const QString program = bare.Path("qmm");
    ASSERT_TRUE(QFile::copy(QmmPath(), program));
    const auto version = Qmm({"--version"}, program);
    EXPECT_EQ(version.exit, 0);
    // The macro stands between two string literals that the compiler joins, so the build has to
    // define it as a quoted string.
    EXPECT_EQ(version.out, "qmm " QMM_VERSION "\n");
    const auto help = Qmm({"--help"}, program);
    EXPECT_EQ(help.exit, 0);
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    // A usage error is told before any folder is looked for.
    EXPECT_EQ(Qmm({"frobnicate"}, program).exit, 2);
}

}  // namespace

namespace {

TEST(QmmTerminal, ControlsAndEscapesAreShownSafely) {
    struct Row {
        const char* name;
        std::string text;
        std::string shown;
    };
    // Controls turn into ?, except tab, line feed and a CR with a line feed after it. A C1 control
    // is one ? when it comes as two UTF-8 bytes, but a lone byte 9B is written out as \x9b. Bytes
    // that are Latin-1 letters stay, which is why a cut E2 82 keeps E2 and spells out \x82. Some
    // literals are split because a hex escape swallows every hex digit after it: "\x9B2J" would be
    // read as \x9B2.
    const Row rows[] = {
        {"plain text and line ends stay", "a b\tc\nd", "a b\tc\nd"},
        {"an escape sequence", "\x1b[2K\x1b[1APatch", "?[2K?[1APatch"},
        {"a lone CR and a bell", "a\rb\x07\r", "a?b??"},
        {"CR LF stays", "a\r\nb", "a\r\nb"},
        {"DEL", "a\x7f", "a?"},
        {"UTF-8 stays whole", "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"C1 as UTF-8 (CSI, NEL)",
         "a\xC2\x9B"
         "2Jb\xC2\x85",
         "a?2Jb?"},
        {"C1 as a lone byte",
         "a\x9b"
         "2J",
         "a\\x9b2J"},
        {"Latin-1 letters stay", "caf\xE9", "caf\xE9"},
        {"a cut UTF-8 lead", "a\xE2\x82", "a\xE2\\x82"},
    };
    for (const auto& row : rows) EXPECT_EQ(cli::TerminalText(row.text), row.shown) << row.name;
}

// A mod's record and list names go through check and list without reaching the terminal raw.
TEST_F(QmmTest, AHostileNameReachesNoTerminalRaw) {
    // On a terminal the two sequences erase the line and move the cursor up one, so the words
    // after them would stand where qmm's own verdict had been.
    const std::string erase = "\x1b[2K\x1b[1APatch would go through.";
    // The text is put in twice: as the name of a record that no definition has, which brings a
    // warning, and as the path of function 1, which is refused. Both messages repeat it to the
    // user.
    app.Write("Mods/Evil.txt", "<Name='Amount'><Data>1</Data>\r\n<Name='" + erase +
                                   "'><Data>x</Data>\r\n<Name='File1'><Data>" + erase + "</Data>");
    app.Write("Mods/!Mods.txt", "Tanks\r\nEvil\x1b[2K\x07\r\n");
    const auto before = Snapshot(app);
    for (const auto& args : {QStringList{"check", "Evil"}, QStringList{"list"},
                             QStringList{"check", app.Path("Mods/Evil.txt")},
                             QStringList{"conflicts"}, QStringList{"status", "Evil"}}) {
        const auto run = Qmm(Args({}) << args);
        SCOPED_TRACE(args.join(' ').toStdString());
        // An ESC must be on neither stream. A CR is looked for as well, since it would let the
        // following text overwrite its line; qmm's own lines in these answers end in a plain line
        // feed.
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find('\r'), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find('\x07'), std::string::npos) << run.out;
    }
    const auto check = Qmm(Args({"check", "Evil"}));
    EXPECT_NE(check.out.find("warning: record \"?[2K?[1APatch would go through.\" is not a "
                             "record of a mod definition"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("Function 1 (?[2K?[1APatch would go through.): refused"),
              std::string::npos)
        << check.out;
    EXPECT_NE(Qmm(Args({"list"})).out.find("\nEvil?[2K? = Off\n"), std::string::npos);
    EXPECT_EQ(Snapshot(app), before);
}

// A folder that is not there, or holds no Mods, is refused by every command, naming it.
TEST(QmmFolder, EveryCommandRefusesAFolderThatIsNoGameFolder) {
    TempGameFolder parent;
    QDir(parent.Path("Mods")).removeRecursively();
    parent.Write("bare/data.ini", "a");
    parent.Write("file", "a");
    const QString missing = parent.Path("missing");
    const QString bare = parent.Path("bare");
    const QString file = parent.Path("file");
    const struct {
        const char* name;
        QString folder;
        std::string why;
    } folders[] = {
        {"missing", missing, "The folder " + missing.toStdString() + " does not exist."},
        {"no Mods", bare, "The folder " + bare.toStdString() + " holds no folder Mods."},
        {"a file", file, file.toStdString() + " is not a folder."},
    };
    // Goes through the program's own table of commands, so a command added there is tested here
    // without a change to this test.
    for (const auto& command : cli::Commands()) {
        for (const auto& folder : folders) {
            SCOPED_TRACE(std::string(command.name) + " in " + folder.name);
            const auto before = Snapshot(parent.Root());
            QStringList args{"--folder", folder.folder, QString::fromUtf8(command.name)};
            // profile's first operand is what it does.
            if (command.fits) args << "list";
            // Gives each command the fewest operands it takes, and profile its "list" as the first
            // of them. The words then pass as correct usage, and status 1, not 2, shows that the
            // folder was the reason for the refusal.
            for (std::size_t i = command.fits ? 1 : 0; i < command.fewest; ++i) args << "x";
            const auto run = Qmm(args);
            EXPECT_EQ(run.exit, 1) << run.out << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_TRUE(run.err.starts_with(folder.why)) << run.err;
            EXPECT_EQ(Snapshot(parent.Root()), before);
            // A refused folder must not be turned into a game folder by making the Mods it lacks.
            EXPECT_FALSE(QFileInfo::exists(folder.folder + "/Mods"));
        }
    }
}

// A folder name that is no UTF-8 is found by its bytes, and shown as given.
TEST(QmmFolder, AFolderNameWithALatinOneByteIsThatFolder) {
    TempGameFolder parent;
    const QByteArray base = QFile::encodeName(parent.Root());
    // E9 is é in Latin-1 and no valid UTF-8 when it stands alone. A QString cannot carry this name
    // and give the same bytes back, so the folder is made and filled through system calls.
    const QByteArray game = base + "/caf\xE9";
    ASSERT_EQ(::mkdir(game.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((game + "/Mods").constData(), 0755), 0);
    // The name Qt would make of it, which must stay untouched.
    const QString decoded = QFile::decodeName(game);
    // A real folder under the name that Qt makes of these bytes. If qmm went through a QString it
    // would find a Mods here, and the check at the end that this Mods is still empty would show
    // what it wrote.
    ASSERT_TRUE(QDir().mkpath(decoded + "/Mods"));
    WriteBytes(game + "/Mods/!Mods.txt", "Walls");
    WriteBytes(game + "/Mods/Walls.txt",
               ModBuilder({{"units.ini", "AddAfter", "[units]", "Wall = 1"}}).Text());
    WriteBytes(game + "/units.ini", "[units]");
    // The arguments of RunProgram are QStrings and would spoil the byte E9. So the path travels as
    // hex digits in the environment, with /caf\xE9 as 2f636166e9, and xxd turns it back into bytes
    // inside the shell. exec puts qmm in the shell's place, so the exit status is its own.
    const auto run = [&](const std::string& words) {
        ProcessOptions options;
        options.environment.insert("QMM_GAME", QString::fromLatin1(game.toHex()));
        return RunProgram("/bin/sh",
                          {"-c",
                           "exec \"$0\" --folder \"$(printf %s \"$QMM_GAME\" | xxd -r -p)\" " +
                               QString::fromStdString(words),
                           QmmPath()},
                          options);
    };
    const auto list = run("list");
    EXPECT_EQ(list.exit, 0) << list.err;
    EXPECT_EQ(list.out, "Walls = Off\n");
    // This run does not go through Qmm(), so the folder line is still in err. It has to show the
    // folder's own bytes.
    EXPECT_NE(list.err.find("Game folder: " + game.toStdString()), std::string::npos) << list.err;
    const auto patch = run("patch Walls");
    EXPECT_EQ(patch.exit, 0) << patch.err;
    const int fd = ::open((game + "/units.ini").constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char bytes[64] = {};
    const auto got = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    // read gives -1 on an error, which as a size would be enormous; max makes it 0, and the search
    // then fails in the ordinary way.
    EXPECT_NE(std::string(bytes, std::size_t(std::max<ssize_t>(got, 0))).find("Wall = 1"),
              std::string::npos);
    EXPECT_EQ(run("status Walls").out, "Installed\n");
    // Its paths are named by the folder's own name, never the one qmm works through.
    const auto check = run("check Walls");
    EXPECT_NE(check.out.find("(" + game.toStdString() + "/Mods/Walls.txt)"), std::string::npos)
        << check.out;
    // Written over the patched file, so that verify has an outside change to report and must name
    // the file by the folder's own bytes.
    WriteBytes(game + "/units.ini", "[units]\r\nhand edit");
    const auto verify = run("verify");
    EXPECT_EQ(verify.exit, 1);
    EXPECT_NE((verify.out + verify.err).find(game.toStdString() + "/units.ini was changed"),
              std::string::npos)
        << verify.out << verify.err;
    // A name of that kind that is no folder is told as such.
    WriteBytes(base + "/file\xE9", "text");
    ProcessOptions toFile;
    toFile.environment.insert("QMM_GAME", QString::fromLatin1((base + "/file\xE9").toHex()));
    const auto notFolder = RunProgram(
        "/bin/sh",
        {"-c", "exec \"$0\" --folder \"$(printf %s \"$QMM_GAME\" | xxd -r -p)\" list", QmmPath()},
        toFile);
    EXPECT_EQ(notFolder.exit, 1);
    // Compared as a whole: no line naming the game folder comes before the refusal.
    EXPECT_EQ(notFolder.err, (base + "/file\xE9 is not a folder.\n").toStdString());
    // A path given to a command is taken from the working folder, as for any game folder.
    ASSERT_TRUE(QDir().mkpath(parent.Path("dl")));
    WriteBytes(
        QFile::encodeName(parent.Path("dl/towers.txt")),
        ModBuilder({{"units.ini", "AddAfter", "[units]", "Tower = 1"}}).Name("Towers").Text());
    ProcessOptions fromParent;
    // dl/towers.txt exists below parent and not below the game folder. add finds it only if a
    // relative path is still resolved from the folder qmm was started in.
    fromParent.workingFolder = parent.Root();
    fromParent.environment.insert("QMM_GAME", QString::fromLatin1(game.toHex()));
    const auto add = RunProgram(
        "/bin/sh",
        {"-c", "exec \"$0\" --folder \"$(printf %s \"$QMM_GAME\" | xxd -r -p)\" add dl/towers.txt",
         QmmPath()},
        fromParent);
    EXPECT_EQ(add.exit, 0) << add.out << add.err;
    EXPECT_NE(run("list").out.find("Towers = Off"), std::string::npos);
    // Looks through what check, verify and add said for a path below /proc/, which would mean
    // nothing to the user.
    for (const auto& told : {check, verify, add})
        EXPECT_EQ((told.out + told.err).find("/proc/"), std::string::npos) << told.out << told.err;
    EXPECT_TRUE(QDir(decoded + "/Mods").isEmpty()) << "the other name is never used";
    // Qt cannot name it to take it away.
    std::filesystem::remove_all(game.toStdString());
}

// Below a folder found by its bytes, a target's hard-linked names are found too: they stay one
// file with it.
TEST(QmmFolder, HardLinkedNamesInALatinOneFolderStayOneFile) {
    TempGameFolder parent;
    const QByteArray game = QFile::encodeName(parent.Root()) + "/h\xE9";
    ASSERT_EQ(::mkdir(game.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((game + "/Mods").constData(), 0755), 0);
    WriteBytes(game + "/Mods/!Mods.txt", "Walls");
    WriteBytes(game + "/Mods/Walls.txt",
               ModBuilder({{"units.ini", "AddAfter", "[units]", "Wall = 1"}}).Text());
    WriteBytes(game + "/units.ini", "[units]");
    // A second name for the same inode, beside the target. The mod names units.ini alone, so
    // other.ini has to be found by qmm itself.
    ASSERT_EQ(::link((game + "/units.ini").constData(), (game + "/other.ini").constData()), 0);
    // Uses EXPECT, as an ASSERT cannot stand in a function that returns a value.
    const auto inode = [&](const char* name) {
        struct stat info {};
        EXPECT_EQ(::stat((game + name).constData(), &info), 0);
        return info.st_ino;
    };
    for (const char* command : {"patch", "unpatch"}) {
        SCOPED_TRACE(command);
        ProcessOptions options;
        options.environment.insert("QMM_GAME", QString::fromLatin1(game.toHex()));
        const auto run =
            RunProgram("/bin/sh",
                       {"-c",
                        "exec \"$0\" --folder \"$(printf %s \"$QMM_GAME\" | xxd -r -p)\" " +
                            QString::fromLatin1(command) + " Walls",
                        QmmPath()},
                       options);
        ASSERT_EQ(run.exit, 0) << run.err;
        // Patch puts a new file in the place of the old one. If other.ini were not moved along, it
        // would keep the old inode and the old text, and the two numbers would differ.
        EXPECT_EQ(inode("/units.ini"), inode("/other.ini"));
    }
    std::filesystem::remove_all(game.toStdString());
}

}  // namespace

namespace {

// A mod list that is no ordinary file is never waited on, and a change that could not read it
// is no clean success.
TEST_F(QmmTest, AModListThatIsAPipeIsRefusedWithoutWaiting) {
    // Tanks is installed first, so that unpatch has real work to refuse; the snapshots then show
    // that its edits are still in the files.
    ASSERT_EQ(Qmm(Args({"patch", "Tanks"})).exit, 0);
    QFile::remove(app.Path("Mods/!Mods.txt"));
    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here. A
    // qmm that simply opened the list would hang, and this test with it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(app.Path("Mods/!Mods.txt")).constData(), 0644), 0);
    const auto before = Snapshot(app);
    for (const char* command : {"unpatch", "list", "remove"}) {
        SCOPED_TRACE(command);
        QStringList args = Args({command});
        if (std::string_view(command) != "list") args << "Tanks";
        const auto run = Qmm(args);
        EXPECT_EQ(run.exit, 1) << run.out << run.err;
        EXPECT_NE(run.err.find("Cannot read " + app.Path("Mods/!Mods.txt").toStdString() +
                               ": it is not an ordinary file"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_EQ(Snapshot(app), before);
}

// A remove killed after its change of the list and the kept copy, before the definition went,
// is finished by the next writer or qmm recover; nothing else is touched.
TEST_F(QmmTest, ARemoveKilledAfterItsChangeIsFinished) {
    // Read once before the loop, because each round ends with this file gone and the next has to
    // put it back.
    const std::string definition = app.Read("Mods/broken.txt");
    for (const char* finisher : {"recover", "add", "remove"}) {
        SCOPED_TRACE(finisher);
        // The state that a killed remove leaves: broken is out of the list, its copy is kept with
        // the same bytes, and its definition is still in Mods. All of it is written again for each
        // finisher.
        app.Write("Mods/!Mods.txt", "Tanks\r\nGone");
        app.Write("Mods/broken.txt", definition);
        app.Write("Mods/!History/removed/broken.txt", definition);
        // A kept copy whose mod is listed again, or whose definition differs, stays as it is.
        app.Write("Mods/Gone.txt", "listed");
        app.Write("Mods/!History/removed/Gone.txt", "listed");
        app.Write("Mods/Other.txt", "new bytes");
        app.Write("Mods/!History/removed/Other.txt", "old bytes");
        app.Write("dl/walls.txt", Mod({}));
        QStringList args = Args({finisher});
        if (std::string_view(finisher) == "add") args << app.Path("dl/walls.txt");
        if (std::string_view(finisher) == "remove") args << "Gone";
        const auto run = Qmm(args);
        // A finisher may end with 0 or with 3, as the interrupted remove is not its own task; 1
        // would mean that it was refused.
        EXPECT_NE(run.exit, 1) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find("An interrupted remove of \"broken\" was finished"),
                  std::string::npos)
            << run.out << run.err;
        EXPECT_FALSE(app.Exists("Mods/broken.txt"));
        EXPECT_EQ(app.Read("Mods/!History/removed/broken.txt"), definition);
        EXPECT_EQ(app.Read("Mods/Other.txt"), "new bytes");
        // In the last round Gone is the mod that the command itself removes, so its definition may
        // go there.
        if (std::string_view(finisher) != "remove") {
            EXPECT_EQ(app.Read("Mods/Gone.txt"), "listed");
        }
        // Takes away the definition that add brought in, so that the next round does not start
        // with a mod the earlier ones did not have.
        QFile::remove(app.Path("Mods/Test.txt"));
    }
}

}  // namespace

namespace {

// A dry run's diff keeps a mod's bytes for a pipe, which applies it, and shows them safely on a
// terminal.
TEST_F(QmmTest, TheDryRunDiffOnATerminalShowsNoEscape) {
    app.Write("Mods/!Mods.txt", "Clear");
    app.Write(
        "Mods/Clear.txt",
        ModBuilder({{"data/units.ini", "AddAfter", "[units]", "\x1b[2J\x1b[HPatched."}}).Text());
    const auto piped = Qmm(Args({"patch", "Clear", "--dry-run"}));
    EXPECT_EQ(piped.exit, 0) << piped.err;
    // qmm writes into a pipe here, so the escape bytes must arrive unchanged: a tool that applies
    // the diff would otherwise write other bytes than the real run.
    EXPECT_NE(piped.out.find("\n+\x1b[2J\x1b[HPatched.\r\n"), std::string::npos) << piped.out;

    ProcessOptions options;
    // The two paths go through the environment, so the command line handed to script can name them
    // in double quotes and needs no escaping of its own.
    options.environment.insert("QMM", QmmPath());
    options.environment.insert("GAME", app.Root());
    options.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), NoSettings());
    // script gives qmm a terminal for its standard output.
    const auto shown = RunProgram(
        "script",
        {"-qec", "\"$QMM\" --folder \"$GAME\" patch Clear --dry-run 2>/dev/null", "/dev/null"},
        options);
    EXPECT_EQ(shown.exit, 0) << shown.err;
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << shown.out;
    // Looks no further than the first CR: the terminal puts one of its own before each line feed,
    // so the exact line end here need not be that of the pipe.
    EXPECT_NE(shown.out.find("+?[2J?[HPatched.\r"), std::string::npos) << shown.out;
}

}  // namespace

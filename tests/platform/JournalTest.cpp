/*
 * Exercises the replacement of several files as one change, and the recovery that finishes or
 * drops a change whose run died halfway. The replacement tests call ReplaceFiles and then look at
 * contents, leftovers and snapshots of the tree. The recovery tests write by hand what a dead run
 * would leave, a journal and staged files beside their targets, and then call Recover, which takes
 * the folder's lock before it reads the journal. Journals come in a bare form with absolute paths
 * only and in a fuller one with names, hashes and links. Where a change is refused, the tests
 * check that the files still hold what they held before.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/FolderLock.h"
#include "platform/Journal.h"
#include "platform/TextFile.h"
#include "records/SaveSystem.h"
#include "support/OutsideEdit.h"
#include "support/TestSupport.h"
#include "text/ContentHash.h"

using namespace qmm;

namespace {

// Paths go into the journal as the hex of their encoded bytes, so no character in a name can upset
// its lines: x.ini becomes 782e696e69.
std::string Hex(const QString& path) {
    return QFile::encodeName(path).toHex().toStdString();
}

std::string Sha256(std::string_view text) {
    return QCryptographicHash::hash(QByteArrayView(text.data(), qsizetype(text.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// The lock lives until this function returns, so a test can look for leftovers right afterwards.
// The result has three outcomes: an error when recovery refuses, an empty optional when there was
// nothing to report, and a message when an interrupted change was dealt with.
Result<std::optional<std::string>> Recover(const AppFolder& folder) {
    const auto lock = FolderLock::Take(folder);
    EXPECT_TRUE(lock) << lock.error().message;
    return RecoverJournal(folder, *lock);
}

// Records are written in the order given and repeated names are kept, which the tests of damaged
// journals need.
std::string JournalOf(const std::vector<std::pair<std::string, std::string>>& records) {
    std::string text = "###";
    for (const auto& [name, value] : records) AppendRecord(text, name, value);
    return text;
}

// A journal as the previous version leaves it when it dies at that state: absolute paths only.
void WriteOldJournal(const TempAppFolder& app, std::string_view state,
                     const std::vector<std::string>& targets) {
    std::vector<std::pair<std::string, std::string>> records{
        {"State", std::string(state)}, {"Count", std::to_string(targets.size())}};
    // Files are numbered from 1 in the record names: for the single target data/a.ini the journal
    // holds Count 1, Staged1 and Target1.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto n = std::to_string(i + 1);
        records.push_back({"Staged" + n, Hex(app.Path(targets[i] + ".qmm-staged"))});
        records.push_back({"Target" + n, Hex(app.Path(targets[i]))});
    }
    app.Write("Mods/!Journal.txt", JournalOf(records));
}

// Looks only at the files directly in the root, Mods and data. A staged file in another folder or
// outside the root is not seen here, so tests that put one there check it themselves.
QStringList Leftovers(const TempAppFolder& app) {
    QStringList found;
    for (const auto& sub : {QStringLiteral(""), QStringLiteral("/Mods"), QStringLiteral("/data")})
        for (const auto& name : QDir(app.Root() + sub).entryList(QDir::Files))
            if (name.endsWith(QStringLiteral(".qmm-staged")) ||
                name == QStringLiteral("!Journal.txt") || name == QStringLiteral("!Lock.txt"))
                found << name;
    return found;
}

TEST(Journal, ReplacesEveryFileAndLeavesNothingBehind) {
    TempAppFolder app;
    app.Write("data/a.ini", "old a");
    // One file that exists and two that do not go through the same change, so creating a file is
    // covered as well as replacing one.
    ASSERT_TRUE(ReplaceFiles(app.Folder(), {{app.Path("data/a.ini"), "new a"},
                                            {app.Path("data/b.ini"), "new b"},
                                            {app.Path("Mods/!Active.txt"), "reg"}}));
    EXPECT_EQ(app.Read("data/a.ini"), "new a");
    EXPECT_EQ(app.Read("data/b.ini"), "new b");
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "reg");
    EXPECT_TRUE(Leftovers(app).isEmpty());
    // After a change that ran to its end, recovery finds no journal and must have nothing to
    // report.
    auto recovered = Recover(app.Folder());
    ASSERT_TRUE(recovered);
    EXPECT_FALSE(recovered->has_value());
    EXPECT_TRUE(Leftovers(app).isEmpty()) << "the lock goes with its holder";
}

// A new text made of pieces of the file as read: those pieces are copied from the file itself
// while it still is as read. A file changed since by another program, even with its size and
// modification time put back, is never written over: neither with what was read (the other
// program's change would be lost) nor with what it holds now (a mix of both).
TEST(Journal, PiecesOfTheFileAsReadAreTheBytesThatWereRead) {
    const struct {
        OutsideEdit edit;
        bool written;
    } rows[] = {
        {OutsideEdit::LeftAlone, true},
        {OutsideEdit::WrittenIntoSameSize, false},
        {OutsideEdit::CutShort, false},
        {OutsideEdit::MadeLonger, false},
        {OutsideEdit::EditedInPlaceKeepingTimes, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(OutsideEditName(row.edit));
        TempAppFolder app;
        app.Write("data/a.ini", "0123456789");
        const QString path = app.Path("data/a.ini");
        // The stamp is taken before the outside edit, so it describes the file whose bytes the
        // text was made from.
        const auto stamp = StampOf(path);
        ASSERT_TRUE(stamp);
        const PieceText read(std::string("0123456789"));
        PieceText text = read;
        // The later position is changed first, while offsets still match the original: "56" at 5
        // gives "01234-five and six-789". The brackets then go on at both ends, which leaves
        // pieces of the original between the new ones.
        text.Splice(5, 2, "-five and six-");
        text.Splice(0, 0, "[");
        text.Splice(text.size(), 0, "]");
        // A moment later, so that an edit gets another modification time.
        ::usleep(20'000);
        MakeOutsideEdit(row.edit, path);
        // Read after the edit, so a refused change is compared with the other program's content
        // and not with the original.
        const std::string edited = app.Read("data/a.ini");
        FileReplacement file{path, text};
        // Ties the new text to the content and stamp it was made from; this is what lets
        // ReplaceFiles notice that the file is another one now.
        file.read = ReadContent{read, *stamp};
        const auto replaced = ReplaceFiles(app.Folder(), {file});
        if (row.written) {
            ASSERT_TRUE(replaced) << replaced.error().message;
            EXPECT_EQ(app.Read("data/a.ini"), "[01234-five and six-789]");
        } else {
            ASSERT_FALSE(replaced);
            // The whole message is compared, as it has to name the file, give the reason and say
            // that nothing was changed.
            EXPECT_EQ(replaced.error().message, "Cannot write " + DisplayPath(path) +
                                                    ": it was changed since it was read"
                                                    "\r\nNothing was changed.");
            // Makes sure the edit did change the content; otherwise the comparison below would
            // prove nothing.
            ASSERT_NE(edited, "0123456789");
            EXPECT_EQ(app.Read("data/a.ini"), edited);
        }
        EXPECT_TRUE(Leftovers(app).isEmpty());
    }
}

// A mapped text shows the file as it is: once the file is not as read, there is nothing true to
// write, and the change is given up.
TEST(Journal, AMappedTextOfAFileChangedSinceIsNotWritten) {
    TempAppFolder app;
    // 2 MiB. The check of Live below fails if a file of this size is read in some other way than
    // by mapping it.
    const std::string bytes(2u << 20, 'x');
    app.Write("data/a.ini", bytes);
    const QString path = app.Path("data/a.ini");
    ::usleep(1'100'000);
    auto read = ReadSharedTextFile(path);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->stamp);
    // The case needs a text that still rests on the file's own pages; with a plain copy in memory
    // the rest would test something else.
    ASSERT_TRUE(read->text.Live());
    PieceText text = read->text;
    text.Splice(10, 1, "edit");
    // The same size with other bytes, so comparing sizes alone would not notice the change.
    app.Write("data/a.ini", std::string(bytes.size(), 'y'));
    // Taken after the outside write, so the tree that must survive is the one with the other
    // program's content in it.
    const auto before = TreeSnapshot(app.Root());
    FileReplacement file{path, text};
    file.read = ReadContent{read->text, *read->stamp};
    const auto replaced = ReplaceFiles(app.Folder(), {file});
    ASSERT_FALSE(replaced);
    EXPECT_NE(replaced.error().message.find("it was changed since it was read"), std::string::npos)
        << replaced.error().message;
    EXPECT_NE(replaced.error().message.find("Nothing was changed."), std::string::npos);
    EXPECT_EQ(TreeSnapshot(app.Root()), before);
}

// A text that holds the mapped pages of another file (an original it was built from) is written
// only while that file is as read. Where it is all of that file and may become the new file, it
// does, by a hard link, when it has the permissions the written file would get; else it is
// written.
TEST(Journal, ATextOfAnotherFilesPagesIsWrittenOnlyWhileThatFileIsAsRead) {
    // The flag linkable is passed on to ReplaceFiles as leave to use the source itself;
    // otherPermissions leaves the source readable and writable by its owner only. The edits happen
    // between reading the source and replacing the target.
    const struct {
        const char* label;
        bool linkable;
        bool otherPermissions;
        OutsideEdit edit;
    } rows[] = {
        {"written from its pages", false, false, OutsideEdit::LeftAlone},
        {"the file itself", true, false, OutsideEdit::LeftAlone},
        {"other permissions: written", true, true, OutsideEdit::LeftAlone},
        {"written into, same size", false, false, OutsideEdit::WrittenIntoSameSize},
        {"cut short", true, false, OutsideEdit::CutShort},
    };
    TempAppFolder app;
    const std::string bytes(2u << 20, 'o');
    // All rows share one folder, each with its own target and source number, and all files are
    // written up front so that a single pause serves every row.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const std::string n = std::to_string(i);
        app.Write("data/t" + n + ".ini", "old");
        app.Write("Mods/!History/originals/o" + n, bytes);
        if (rows[i].otherPermissions)
            QFile::setPermissions(app.Path("Mods/!History/originals/o" + n),
                                  QFile::ReadOwner | QFile::WriteOwner);
    }
    ::usleep(1'100'000);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].label);
        const std::string n = std::to_string(i);
        const QString target = app.Path("data/t" + n + ".ini");
        const QString source = app.Path("Mods/!History/originals/o" + n);
        auto read = ReadSharedTextFile(source);
        ASSERT_TRUE(read);
        ASSERT_TRUE(read->stamp);
        ASSERT_TRUE(read->text.Live());
        FileReplacement file{target, read->text};
        // The stamp belongs to the source and not to the target: the target's new bytes come from
        // the source's pages, so it is the source that must not have changed.
        file.source = MappedSource{source, *read->stamp, rows[i].linkable};
        MakeOutsideEdit(rows[i].edit, source);
        // Taken after the edit, so it shows the damaged source and the target with its old text.
        const auto before = TreeSnapshot(app.Root());
        const auto replaced = ReplaceFiles(app.Folder(), {file});
        if (rows[i].edit != OutsideEdit::LeftAlone) {
            ASSERT_FALSE(replaced);
            EXPECT_NE(replaced.error().message.find("was changed since it was read"),
                      std::string::npos)
                << replaced.error().message;
            EXPECT_NE(replaced.error().message.find("Nothing was changed."), std::string::npos);
            EXPECT_EQ(TreeSnapshot(app.Root()), before);
            // A refused row ends here, since the checks below are for targets that were replaced.
            continue;
        }
        ASSERT_TRUE(replaced) << replaced.error().message;
        EXPECT_EQ(app.Read("data/t" + n + ".ini"), bytes);
        // A hard link shares its permissions with the source, so a source with other permissions
        // cannot be linked without giving them to the target as well.
        const bool linked = rows[i].linkable && !rows[i].otherPermissions;
        // A hard link has the inode of the source and a written copy has one of its own, so
        // comparing inodes tells which way was taken even though the bytes are equal.
        EXPECT_EQ(StampOf(target)->inode == read->stamp->inode, linked);
        // The target of row 0 serves as the measure: it was written and not linked, so it has the
        // permissions a written file gets.
        EXPECT_EQ(QFile::permissions(target), QFile::permissions(app.Path("data/t0.ini")));
    }
    EXPECT_TRUE(Leftovers(app).isEmpty());
}

TEST(Journal, AFailedStageChangesNothing) {
    TempAppFolder app;
    app.Write("data/a.ini", "old a");
    // The folder "missing" does not exist, so b.ini cannot be staged. The good file stands first
    // in the list, so whatever was staged for it has to be removed again.
    auto result = ReplaceFiles(
        app.Folder(), {{app.Path("data/a.ini"), "new a"}, {app.Path("missing/b.ini"), "new b"}});
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("b.ini"), std::string::npos);
    EXPECT_EQ(app.Read("data/a.ini"), "old a");
    EXPECT_TRUE(Leftovers(app).isEmpty());
}

TEST(Journal, RecoveryDropsAnUncommittedChange) {
    TempAppFolder app;
    app.Write("data/a.ini", "old a");
    app.Write("data/a.ini.qmm-staged", "new a");
    // In the state "prepared" no target has been touched yet, so the change is dropped. The
    // journal also names data/b.ini, which has neither a staged file nor a target, as when the run
    // died before it got that far; recovery must cope with its absence and not create it.
    WriteOldJournal(app, "prepared", {"data/a.ini", "data/b.ini"});
    auto recovered = Recover(app.Folder());
    ASSERT_TRUE(recovered);
    ASSERT_TRUE(recovered->has_value());
    EXPECT_EQ(app.Read("data/a.ini"), "old a");
    EXPECT_FALSE(app.Exists("data/b.ini"));
    EXPECT_TRUE(Leftovers(app).isEmpty());
}

TEST(Journal, RecoveryRemovesAJournalCutOffWhileItWasWritten) {
    TempAppFolder app;
    app.Write("data/a.ini", "old a");
    // This is the staged name of the journal and not its final one. With no journal under the real
    // name there is no change to finish or drop, and the cut-off text is just removed.
    app.Write("Mods/!Journal.txt.qmm-staged", "### Pending change");
    auto recovered = Recover(app.Folder());
    ASSERT_TRUE(recovered);
    EXPECT_FALSE(recovered->has_value()) << "no change had begun, so there is nothing to say";
    EXPECT_EQ(app.Read("data/a.ini"), "old a");
    EXPECT_FALSE(app.Exists("Mods/!Journal.txt.qmm-staged"));
}

TEST(Journal, RecoveryCompletesACommittedChangeOfThePreviousVersion) {
    TempAppFolder app;
    // There is no staged file beside this one, which is how a file looks once its rename is done.
    // The old form of the journal has no hash to check that with, so recovery takes it as finished
    // and goes on with the other two.
    app.Write("data/a.ini", "new a");  // renamed before the crash
    app.Write("data/b.ini", "old b");
    app.Write("data/b.ini.qmm-staged", "new b");
    app.Write("Mods/!Active.txt", "old reg");
    app.Write("Mods/!Active.txt.qmm-staged", "new reg");
    WriteOldJournal(app, "committed", {"data/a.ini", "data/b.ini", "Mods/!Active.txt"});
    auto recovered = Recover(app.Folder());
    ASSERT_TRUE(recovered);
    ASSERT_TRUE(recovered->has_value());
    EXPECT_NE(recovered->value().find("completed"), std::string::npos);
    EXPECT_EQ(app.Read("data/a.ini"), "new a");
    EXPECT_EQ(app.Read("data/b.ini"), "new b");
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "new reg");
    EXPECT_TRUE(Leftovers(app).isEmpty());
}

// The previous version named its files as its run named the folder; a later run that names
// the folder through a link to it still finds them.
TEST(Journal, RecoveryOfThePreviousVersionFindsItsFilesThroughAnotherName) {
    TempAppFolder app;
    QTemporaryDir links;
    const QString viaLink = links.path() + QStringLiteral("/game");
    // The link lies in a temporary folder of its own, outside the game folder it leads to.
    ASSERT_TRUE(QFile::link(app.Root(), viaLink));
    app.Write("data/b.ini", "old b");
    app.Write("data/b.ini.qmm-staged", "new b");
    WriteOldJournal(app, "committed", {"data/b.ini"});
    // The journal's paths begin with the real root while this folder's root begins with the link,
    // so comparing the two as text would put the files outside the folder.
    const auto recovered = Recover(AppFolder(viaLink));
    ASSERT_TRUE(recovered) << recovered.error().message;
    EXPECT_EQ(app.Read("data/b.ini"), "new b");
    EXPECT_TRUE(Leftovers(app).isEmpty());
}

TEST(Journal, RecoveryTouchesNothingOutsideTheFolder) {
    TempAppFolder app;
    TempAppFolder outside;
    outside.Write("victim.txt", "keep");
    outside.Write("victim.txt.qmm-staged", "evil");
    // The journal is well formed and committed, and its staged file exists. The place of its
    // target is the only thing wrong with it, so a refusal can have no other cause.
    app.Write("Mods/!Journal.txt",
              JournalOf({{"State", "committed"},
                         {"Count", "1"},
                         {"Staged1", Hex(outside.Path("victim.txt.qmm-staged"))},
                         {"Target1", Hex(outside.Path("victim.txt"))}}));
    const auto recovered = Recover(app.Folder());
    ASSERT_FALSE(recovered);
    EXPECT_NE(recovered.error().message.find(DisplayPath(outside.Path("victim.txt")) +
                                             ": it is not inside"),
              std::string::npos)
        << recovered.error().message;
    // The staged file has to stay too: recovery may neither rename nor delete anything out there.
    EXPECT_EQ(outside.Read("victim.txt"), "keep");
    EXPECT_TRUE(outside.Exists("victim.txt.qmm-staged"));
    EXPECT_TRUE(app.Exists("Mods/!Journal.txt")) << "kept for a run that can finish it";
}

// A change as ReplaceFiles leaves it when it dies after the commit, made by a run that named
// the folder through a link: one file renamed already, two staged beside theirs, and one
// target that is a link leading out of the folder, staged beside the file it leads to. The
// new contents' hashes are XXH3-128 with the old contents' beside them, or SHA-256 alone as the
// previous version wrote them.
enum class HashForm { Current, Previous };

struct CommittedThroughALink {
    TempAppFolder app;
    TempAppFolder outside;
    QTemporaryDir links;
    // Has to be declared after links, because members are initialised in the order of their
    // declaration and this one asks links for its path.
    QString viaLink = links.path() + QStringLiteral("/game");

    explicit CommittedThroughALink(HashForm form) {
        QFile::link(app.Root(), viaLink);
        outside.Write("real.ini", "old real");
        outside.Write("real.ini.qmm-staged", "new real");
        // Holds its new text and has no staged file, so it stands for the file that was renamed
        // before the run died.
        app.Write("data/a.ini", "new a");
        QFile::link(outside.Path("real.ini"), app.Path("data/link.ini"));
        app.Write("data/b.ini", "old b");
        app.Write("data/b.ini.qmm-staged", "new b");
        app.Write("Mods/!Active.txt", "old reg");
        app.Write("Mods/!Active.txt.qmm-staged", "new reg");

        // The canonical path of the file behind the link. The journal gives it as the target,
        // because the staged file lies beside that file and not beside the link.
        const QString real = QFileInfo(outside.Path("real.ini")).canonicalFilePath();
        std::vector<std::pair<std::string, std::string>> records{{"State", "committed"},
                                                                 {"Count", "4"}};
        // The name is relative to the game folder, while the target is the absolute path as the
        // interrupted run saw it, through viaLink. Only the name still helps when a later run
        // calls the folder something else.
        const struct {
            std::string name, text, old;
            QString target;
            bool link;
        } files[] = {
            {"data/a.ini", "new a", "old a", viaLink + "/data/a.ini", false},
            {"data/b.ini", "new b", "old b", viaLink + "/data/b.ini", false},
            {"data/link.ini", "new real", "old real", real, true},
            {"Mods/!Active.txt", "new reg", "old reg", viaLink + "/Mods/!Active.txt", false}};
        for (std::size_t i = 0; i < std::size(files); ++i) {
            const auto n = std::to_string(i + 1);
            records.push_back({"Staged" + n, Hex(files[i].target + ".qmm-staged")});
            records.push_back({"Target" + n, Hex(files[i].target)});
            records.push_back({"Name" + n, Hex(QString::fromStdString(files[i].name))});
            // Only the file reached through a link gets this record. It keeps where the link led
            // at the time, so that recovery can tell whether it still leads there.
            if (files[i].link) records.push_back({"Link" + n, Hex(real)});
            // No record says which hash was used, so recovery has to tell the two forms apart by
            // the value itself.
            records.push_back({"Hash" + n, form == HashForm::Previous
                                               ? Sha256(files[i].text)
                                               : ContentHash(files[i].text)});
            // The hash of the old content lets recovery see whether a file not yet renamed is
            // still the one the change was made from. Without it such an edit goes unnoticed.
            if (form == HashForm::Current)
                records.push_back({"Old" + n, ContentHash(files[i].old)});
        }
        app.Write("Mods/!Journal.txt", JournalOf(records));
    }
    // Both trees as one map, with the outer folder's entries under "outside/" so that equal names
    // do not collide. Comparing two of these also shows a change to the file behind the link,
    // which a snapshot of the game folder need not show.
    std::map<std::string, std::string> Trees() const {
        auto tree = TreeSnapshot(app.Root());
        for (const auto& [path, what] : TreeSnapshot(outside.Root()))
            tree["outside/" + path] = what;
        return tree;
    }
};

TEST(Journal, RecoveryFinishesThroughTheSameLinkHoweverTheFolderIsNamed) {
    for (const auto form : {HashForm::Current, HashForm::Previous}) {
        SCOPED_TRACE(form == HashForm::Current ? "XXH3-128" : "SHA-256");
        // Built anew for each form, since recovery uses up the staged files and the journal.
        CommittedThroughALink c(form);
        const auto recovered = Recover(c.app.Folder());  // the folder's own name, not the link
        ASSERT_TRUE(recovered) << recovered.error().message;
        EXPECT_EQ(recovered->value(),
                  "An earlier Patch or UnPatch was interrupted; it has now been completed.");
        EXPECT_EQ(c.app.Read("data/a.ini"), "new a");
        EXPECT_EQ(c.app.Read("data/b.ini"), "new b");
        EXPECT_EQ(c.app.Read("Mods/!Active.txt"), "new reg");
        // A rename onto the link's own path would have put a plain file in its place. The link has
        // to survive and the new content has to reach the file it leads to.
        EXPECT_TRUE(QFileInfo(c.app.Path("data/link.ini")).isSymLink());
        EXPECT_EQ(c.outside.Read("real.ini"), "new real");
        // Checked here because Leftovers does not look into the outer folder.
        EXPECT_FALSE(c.outside.Exists("real.ini.qmm-staged"));
        EXPECT_TRUE(Leftovers(c.app).isEmpty());
    }
}

// Nothing is touched unless every file is found as the change left it; the message names
// what stops it, and the journal stays.
TEST(Journal, RecoveryThatCannotFinishTouchesNothingAndSaysWhy) {
    // Each change spoils one thing in a fixture that could otherwise be finished. The lambdas
    // capture nothing, so they fit a plain function pointer. Where the link is gone, the file put
    // in its place holds the old text, so that the lost link is the only thing to complain about.
    const struct {
        const char* name;
        void (*change)(CommittedThroughALink& c);
        std::string said;
    } rows[] = {
        {"the link leads elsewhere now",
         [](CommittedThroughALink& c) {
             c.outside.Write("other.ini", "other");
             QFile::remove(c.app.Path("data/link.ini"));
             QFile::link(c.outside.Path("other.ini"), c.app.Path("data/link.ini"));
         },
         "link.ini: the link no longer leads to "},
        {"the link is gone",
         [](CommittedThroughALink& c) {
             QFile::remove(c.app.Path("data/link.ini"));
             c.app.Write("data/link.ini", "old real");
         },
         "link.ini: it is no longer a link"},
        {"a staged file is damaged",
         [](CommittedThroughALink& c) { c.app.Write("data/b.ini.qmm-staged", "new B!"); },
         "b.ini: its new content "},
        {"a staged file is missing",
         [](CommittedThroughALink& c) { QFile::remove(c.app.Path("data/b.ini.qmm-staged")); },
         "b.ini: its new content is missing, and the file does not hold it"},
        {"a renamed file was edited since",
         [](CommittedThroughALink& c) { c.app.Write("data/a.ini", "edited"); },
         "a.ini: its new content is missing, and the file does not hold it"},
    };
    for (const auto& row : rows)
        for (const auto form : {HashForm::Current, HashForm::Previous}) {
            SCOPED_TRACE(row.name);
            SCOPED_TRACE(form == HashForm::Current ? "XXH3-128" : "SHA-256");
            CommittedThroughALink c(form);
            row.change(c);
            // Taken after the row's change and before recovery, so the comparison below covers
            // only what recovery does. The other files could still have been finished, so an equal
            // tree shows that all of them are checked before the first rename.
            const auto before = c.Trees();
            const auto recovered = Recover(c.app.Folder());
            ASSERT_FALSE(recovered);
            const auto& message = recovered.error().message;
            EXPECT_NE(message.find("cannot be finished, so no file was touched"), std::string::npos)
                << message;
            EXPECT_NE(message.find(row.said), std::string::npos) << message;
            // The refusal must not be mistaken for the message of a change that was finished.
            EXPECT_EQ(message.find("completed"), std::string::npos) << message;
            EXPECT_EQ(c.Trees(), before);
        }
}

// A file not renamed yet that was changed after the interrupted run read it (a game update
// before the next start) keeps that change: its staged content was made from the old one.
TEST(Journal, RecoveryKeepsAFileChangedSinceTheChangeReadIt) {
    // Both files still have their staged content waiting. One is a plain file in the folder and
    // the other is reached through a link.
    for (const char* file : {"data/b.ini", "data/link.ini"}) {
        SCOPED_TRACE(file);
        CommittedThroughALink c(HashForm::Current);
        // For data/link.ini the text has to go through the link into real.ini. The message
        // expected below is the one for changed content, not the one for a lost link.
        c.app.Write(file, "updated");
        const auto before = c.Trees();
        const auto recovered = Recover(c.app.Folder());
        ASSERT_FALSE(recovered);
        const auto& message = recovered.error().message;
        EXPECT_NE(message.find(std::string(file) + ": it was changed after the interrupted run "
                                                   "read it"),
                  std::string::npos)
            << message;
        EXPECT_EQ(c.Trees(), before);
    }
    // Without the old content's hash (the previous version), as before.
    CommittedThroughALink c(HashForm::Previous);
    // With SHA-256 of the new content alone, nothing shows that "updated" is not the old text, so
    // the staged "new b" replaces it.
    c.app.Write("data/b.ini", "updated");
    ASSERT_TRUE(Recover(c.app.Folder()));
    EXPECT_EQ(c.app.Read("data/b.ini"), "new b");
}

TEST(Journal, ADamagedJournalIsRefusedAndKept) {
    TempAppFolder app;
    app.Write("data/a.ini", "old a");
    app.Write("data/a.ini.qmm-staged", "new a");
    const std::string staged = Hex(app.Path("data/a.ini.qmm-staged"));
    const std::string target = Hex(app.Path("data/a.ini"));
    using Records = std::vector<std::pair<std::string, std::string>>;
    // Valid as it stands, and its staged file exists, so each row made from it is refused for the
    // one record it alters.
    const Records good{
        {"State", "committed"}, {"Count", "1"}, {"Staged1", staged}, {"Target1", target}};
    // Leaves out the record of that name, if there is one, and adds the new one at the end. So
    // with("Count", "9") replaces the count, while with("Name1", ...) adds a record the good
    // journal does not have.
    const auto with = [&](std::string name, std::string value) {
        Records records;
        for (const auto& record : good)
            if (record.first != name) records.push_back(record);
        // Moved from only after the loop, which still compares against the name.
        records.push_back({std::move(name), std::move(value)});
        return JournalOf(records);
    };
    // The third field is the exact reason expected between the brackets of the message. "1x"
    // begins with a valid digit, so the whole value has to be a number; the huge count has twenty
    // digits and is beyond 64 bits; Name2 belongs to a second file although the count is 1.
    const struct {
        const char* name;
        std::string text;
        std::string why;
    } rows[] = {
        {"no state", JournalOf({{"Count", "0"}}), "no state it knows"},
        {"an unknown state", with("State", "done"), "no state it knows"},
        {"a count that is no number", with("Count", "1x"), "no count of files it can trust"},
        {"a count past its records", with("Count", "9"), "no count of files it can trust"},
        {"a huge count", with("Count", "99999999999999999999"), "no count of files it can trust"},
        {"a path that is no hex", with("Target1", "zz"), "no usable target of file 1"},
        {"a staged file not beside its target", with("Staged1", target),
         "no usable staged file of file 1"},
        {"a name that climbs out", with("Name1", Hex(QStringLiteral("../x.ini"))),
         "no usable name of file 1"},
        {"a hash of the wrong size", with("Hash1", "abcd"), "no usable hash of file 1"},
        {"an old hash of the wrong size", with("Old1", "abcd"), "no usable old hash of file 1"},
        {"a record twice", JournalOf({{"State", "committed"}, {"State", "committed"}}),
         "the record State stands twice"},
        {"a record of a file past the count", with("Name2", Hex(QStringLiteral("x"))),
         "the record Name2, unknown"},
        {"a line that is no record", JournalOf(good) + "\r\ngarbage", "a line that is no record"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row overwrites the journal of the one before. The data files need no reset, because
        // a refused journal leaves them alone.
        app.Write("Mods/!Journal.txt", row.text);
        const auto before = TreeSnapshot(app.Root());
        const auto recovered = Recover(app.Folder());
        ASSERT_FALSE(recovered);
        EXPECT_NE(recovered.error().message.find("is damaged (" + row.why + ")"), std::string::npos)
            << recovered.error().message;
        // The snapshot includes the journal and the staged file, so this also checks that neither
        // was removed.
        EXPECT_EQ(TreeSnapshot(app.Root()), before);
    }

    // Too large to be one: refused before it is read.
    QFile huge(app.Path("Mods/!Journal.txt"));
    // Extends the last row's journal to 65 MiB, 68157440 bytes. The message checked below is about
    // the size and not about a damaged record, although the text at its start is damaged as well.
    ASSERT_TRUE(huge.resize(qint64(65) << 20));
    const auto recovered = Recover(app.Folder());
    ASSERT_FALSE(recovered);
    EXPECT_NE(recovered.error().message.find("it is larger than any journal"), std::string::npos);
    EXPECT_EQ(app.Read("data/a.ini"), "old a");
    // The size is unchanged, so the refused journal was neither cut nor removed.
    EXPECT_EQ(QFileInfo(app.Path("Mods/!Journal.txt")).size(), qint64(65) << 20);
}

}  // namespace

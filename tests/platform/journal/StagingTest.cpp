#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>

#include "platform/FileError.h"
#include "platform/TextFile.h"
#include "platform/journal/JournalFixture.h"
#include "platform/journal/Staging.h"
#include "support/OutsideEdit.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

TEST(Staging, ReplacesEveryFileAndLeavesNothingBehind) {
    TempGameFolder app;
    app.Write("data/a.ini", "old a");
    ASSERT_TRUE(ReplaceFiles(app.Folder(), app.Lock(),
                             {{app.Path("data/a.ini"), "new a"},
                              {app.Path("data/b.ini"), "new b"},
                              {app.Path("Mods/!Active.txt"), "reg"}}));
    EXPECT_EQ(app.Read("data/a.ini"), "new a");
    EXPECT_EQ(app.Read("data/b.ini"), "new b");
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "reg");
    EXPECT_TRUE(Leftovers(app).isEmpty());
    auto recovered = Recover(app.Folder());
    ASSERT_TRUE(recovered);
    EXPECT_FALSE(recovered->has_value());
    EXPECT_TRUE(Leftovers(app).isEmpty()) << "the lock goes with its holder";
}

// A new text made of pieces of the file as read: those pieces are copied from the file itself
// while it still is as read. A file changed since by another program, even with its size and
// modification time put back, is never written over: neither with what was read (the other
// program's change would be lost) nor with what it holds now (a mix of both).
TEST(Staging, PiecesOfTheFileAsReadAreTheBytesThatWereRead) {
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
        TempGameFolder app;
        app.Write("data/a.ini", "0123456789");
        const QString path = app.Path("data/a.ini");
        const auto stamp = StampOf(path);
        ASSERT_TRUE(stamp);
        const PieceText read(std::string("0123456789"));
        PieceText text = read;
        text.Splice(5, 2, "-five and six-");
        text.Splice(0, 0, "[");
        text.Splice(text.size(), 0, "]");
        // A moment later, so that an edit gets another modification time.
        ::usleep(20'000);
        MakeOutsideEdit(row.edit, path);
        const std::string edited = app.Read("data/a.ini");
        FileReplacement file{path, text};
        file.vouched = ReadContent{read, *stamp};
        const auto replaced = ReplaceFiles(app.Folder(), app.Lock(), {file});
        if (row.written) {
            ASSERT_TRUE(replaced) << replaced.error().message;
            EXPECT_EQ(app.Read("data/a.ini"), "[01234-five and six-789]");
        } else {
            ASSERT_FALSE(replaced);
            EXPECT_EQ(replaced.error().message, "Cannot write " + DisplayPath(path) +
                                                    ": it was changed since it was read"
                                                    "\r\nNothing was changed.");
            ASSERT_NE(edited, "0123456789");
            EXPECT_EQ(app.Read("data/a.ini"), edited);
        }
        EXPECT_TRUE(Leftovers(app).isEmpty());
    }
}

// A mapped text shows the file as it is: once the file is not as read, there is nothing true to
// write, and the change is given up.
TEST(Staging, AMappedTextOfAFileChangedSinceIsNotWritten) {
    TempGameFolder app;
    const std::string bytes(2u << 20, 'x');
    app.Write("data/a.ini", bytes);
    const QString path = app.Path("data/a.ini");
    ::usleep(1'100'000);
    auto read = ReadSharedTextFile(path);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->stamp);
    ASSERT_TRUE(read->text.Live());
    PieceText text = read->text;
    text.Splice(10, 1, "edit");
    app.Write("data/a.ini", std::string(bytes.size(), 'y'));
    const auto before = TreeSnapshot(app.Root());
    FileReplacement file{path, text};
    file.vouched = ReadContent{read->text, *read->stamp};
    const auto replaced = ReplaceFiles(app.Folder(), app.Lock(), {file});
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
TEST(Staging, ATextOfAnotherFilesPagesIsWrittenOnlyWhileThatFileIsAsRead) {
    const struct {
        const char* label;
        bool linkable;
        bool otherPermissions;
        OutsideEdit edit;
        bool whole = false;  // all of it is known as read: its pieces are copied from it
    } rows[] = {
        {"written from its pages", false, false, OutsideEdit::LeftAlone},
        {"the file itself", true, false, OutsideEdit::LeftAlone},
        {"other permissions: written", true, true, OutsideEdit::LeftAlone},
        {"written into, same size", false, false, OutsideEdit::WrittenIntoSameSize},
        {"cut short", true, false, OutsideEdit::CutShort},
        {"an edit of it, copied from it", false, false, OutsideEdit::LeftAlone, true},
        {"copied, written into, same size", false, false, OutsideEdit::WrittenIntoSameSize, true},
        {"copied, cut short", false, false, OutsideEdit::CutShort, true},
    };
    TempGameFolder app;
    const std::string bytes(2u << 20, 'o');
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
        // An edit in the middle: pieces of the file on both sides of a text of its own.
        PieceText text = read->text;
        std::string want = bytes;
        if (rows[i].whole) {
            text.Splice(bytes.size() / 2, 3, "edited");
            want.replace(bytes.size() / 2, 3, "edited");
        }
        FileReplacement file{target, text};
        file.source = MappedSource{source, *read->stamp, rows[i].linkable,
                                   rows[i].whole ? read->text : PieceText()};
        MakeOutsideEdit(rows[i].edit, source);
        const auto before = TreeSnapshot(app.Root());
        const auto replaced = ReplaceFiles(app.Folder(), app.Lock(), {file});
        if (rows[i].edit != OutsideEdit::LeftAlone) {
            ASSERT_FALSE(replaced);
            EXPECT_NE(replaced.error().message.find("was changed since it was read"),
                      std::string::npos)
                << replaced.error().message;
            EXPECT_NE(replaced.error().message.find("Nothing was changed."), std::string::npos);
            EXPECT_EQ(TreeSnapshot(app.Root()), before);
            continue;
        }
        ASSERT_TRUE(replaced) << replaced.error().message;
        EXPECT_EQ(app.Read("data/t" + n + ".ini"), want);
        const bool linked = rows[i].linkable && !rows[i].otherPermissions;
        EXPECT_EQ(StampOf(target)->inode == read->stamp->inode, linked);
        EXPECT_EQ(QFile::permissions(target), QFile::permissions(app.Path("data/t0.ini")));
    }
    EXPECT_TRUE(Leftovers(app).isEmpty());
}

TEST(Staging, AFailedStageChangesNothing) {
    TempGameFolder app;
    app.Write("data/a.ini", "old a");
    auto result =
        ReplaceFiles(app.Folder(), app.Lock(),
                     {{app.Path("data/a.ini"), "new a"}, {app.Path("missing/b.ini"), "new b"}});
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("b.ini"), std::string::npos);
    EXPECT_EQ(app.Read("data/a.ini"), "old a");
    EXPECT_TRUE(Leftovers(app).isEmpty());
}

// The lock file deleted or replaced at any check of a change: the writer stops there. Before
// its commit nothing of it stays; after it the journal stays and the next run finishes it. A
// second writer that the deleted lock let in works on files that are all old or all new, and
// its edit is never lost.
TEST(Staging, ALockLostAtAnyStepLetsOnlyOneWriterWrite) {
    using How = LockLostAt::How;
    for (const How how : {How::Removed, How::Replaced}) {
        int refused = 0, leftToRecovery = 0;
        for (int at = 1;; ++at) {
            SCOPED_TRACE((how == How::Removed ? "removed at check " : "replaced at check ") +
                         std::to_string(at));
            ASSERT_LT(at, 20) << "the lost lock is never seen";
            TempGameFolder app;
            app.Write("data/a.ini", "old a");
            app.Write("data/b.ini", "old b");
            app.Write("Mods/!Active.txt", "old reg");
            // The second writer finishes what it finds of the first, then adds to a.
            std::string secondSaid;
            const auto second = [&] {
                auto locked = LockAndRecover(app.Folder());
                ASSERT_TRUE(locked) << locked.error().message;
                secondSaid = locked->recovered.value_or("");
                ASSERT_TRUE(
                    ReplaceFiles(app.Folder(), locked->lock,
                                 {{app.Path("data/a.ini"), app.Read("data/a.ini") + "+B"}}));
            };
            const LockLostAt lock(app, at, how,
                                  how == How::Removed ? std::function<void()>(second) : nullptr);
            const auto done = ReplaceFiles(app.Folder(), lock,
                                           {{app.Path("data/a.ini"), "new a"},
                                            {app.Path("data/b.ini"), "new b"},
                                            {app.Path("Mods/!Active.txt"), "new reg"}});
            const std::string b = how == How::Removed ? "+B" : "";
            if (!lock.Lost()) {
                ASSERT_TRUE(done) << done.error().message;
                EXPECT_EQ(app.Read("data/a.ini"), "new a");
                EXPECT_TRUE(refused > 0 && leftToRecovery > 0);
                break;
            }
            ASSERT_FALSE(done);
            const auto& message = done.error().message;
            EXPECT_TRUE(message.starts_with("The lock file " +
                                            DisplayPath(app.Path("Mods/!Lock.txt")) +
                                            std::string(kLockLost)))
                << message;
            const bool committed = message.ends_with(
                "\r\nThe change is recorded and will be completed at the next start.");
            if (committed) {
                ++leftToRecovery;
            } else {
                ++refused;
                EXPECT_TRUE(message.ends_with("this one stopped.\r\nNothing was changed."))
                    << message;
            }
            // The second writer found the first one's journal: a committed one it finished.
            if (how == How::Removed && committed) {
                EXPECT_NE(secondSaid.find("it has now been completed"), std::string::npos)
                    << secondSaid;
            }
            if (how == How::Replaced) QFile::remove(app.Path("Mods/!Lock.txt"));
            ASSERT_TRUE(Recover(app.Folder()));
            EXPECT_EQ(app.Read("data/a.ini"), (committed ? "new a" : "old a") + b);
            EXPECT_EQ(app.Read("data/b.ini"), committed ? "new b" : "old b");
            EXPECT_EQ(app.Read("Mods/!Active.txt"), committed ? "new reg" : "old reg");
            EXPECT_TRUE(Leftovers(app).isEmpty())
                << Leftovers(app).join(QLatin1Char(' ')).toStdString();
        }
    }
}

}  // namespace

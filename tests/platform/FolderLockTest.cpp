#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/FileError.h"
#include "platform/FolderLock.h"
#include "platform/TextFile.h"
#include "platform/journal/Recovery.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

// The process number of a process that has ended.
qint64 DeadProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

void Age(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
}

// A lock left by a process that died is taken over, also one it died before filling in; a live
// holder keeps it however old its file is.
TEST(FolderLock, ALockOfADeadProcessIsTakenOverOneOfALiveOneIsNot) {
    const struct {
        const char* name;
        void (*leave)(const TempGameFolder& app);
        bool taken;
    } rows[] = {
        {"left by a process that died",
         [](const TempGameFolder& app) {
             app.Write("Mods/!Lock.txt", std::to_string(DeadProcess()) + "\nqmm\n\n");
         },
         true},
        {"left empty by a process killed as it made it, a while ago",
         [](const TempGameFolder& app) {
             app.Write("Mods/!Lock.txt", "");
             Age(app.Path("Mods/!Lock.txt"));
         },
         true},
        {"held by a live process, for a long time", [](const TempGameFolder&) {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempGameFolder app;
        std::optional<FolderLock> held;
        if (!row.taken) {
            auto first = FolderLock::Take(app.Folder());
            ASSERT_TRUE(first);
            held.emplace(std::move(*first));
            Age(app.Path("Mods/!Lock.txt"));
        }
        row.leave(app);
        const auto second = FolderLock::Take(app.Folder(), std::chrono::milliseconds(3000));
        ASSERT_EQ(second.has_value(), row.taken);
        if (!row.taken) {
            EXPECT_EQ(second.error().message, DisplayPath(app.Path("Mods")) +
                                                  " is busy: another change is running (process " +
                                                  std::to_string(::getpid()) +
                                                  ").\r\nNothing was changed.");
        }
    }
}

TEST(FolderLock, GoesWithItsHolderAndTellsReadersOfAPendingChange) {
    TempGameFolder app;
    EXPECT_FALSE(PendingChangeNote(app.Folder()));
    app.Write("Mods/!Journal.txt", "###");
    {
        const auto lock = FolderLock::Take(app.Folder());
        ASSERT_TRUE(lock);
        EXPECT_EQ(*PendingChangeNote(app.Folder()),
                  "A change is under way in this folder (process " + std::to_string(::getpid()) +
                      "); this answer is from the files as they are now, before it ends.");
    }
    EXPECT_FALSE(app.Exists("Mods/!Lock.txt"));
    EXPECT_TRUE(PendingChangeNote(app.Folder())
                    ->starts_with("An earlier change was interrupted; its journal "));
}

// A reader takes no lock: a change that ran or began while it read is told after its answer,
// which may mix files from before and after it.
TEST(FolderLock, AReaderIsToldOfAChangeMadeWhileItRead) {
    const struct {
        const char* label;
        void (*change)(const TempGameFolder&);
    } rows[] = {
        {"a change began", [](const TempGameFolder& app) { app.Write("Mods/!Journal.txt", "#"); }},
        {"the registry replaced",
         [](const TempGameFolder& app) {
             app.Write("Mods/!Active.txt.new", "<Name='A'><Data>Enabled</Data>\r\n");
             ASSERT_TRUE(QFile::remove(app.Path("Mods/!Active.txt")));
             ASSERT_TRUE(
                 QFile::rename(app.Path("Mods/!Active.txt.new"), app.Path("Mods/!Active.txt")));
         }},
        {"the history's index written",
         [](const TempGameFolder& app) { app.Write("Mods/!History/Index.txt", "x"); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        TempGameFolder app;
        app.Write("Mods/!Active.txt", "");
        const auto mark = MarkFiles(app.Folder());
        EXPECT_FALSE(ChangedWhileReadNote(app.Folder(), mark)) << "nothing ran";
        row.change(app);
        const auto note = ChangedWhileReadNote(app.Folder(), mark);
        ASSERT_TRUE(note);
        EXPECT_NE(note->find("while this answer was read"), std::string::npos) << *note;
    }
}

// A lock path that is not an ordinary file is refused at once: a pipe or a device would be
// waited on for ever, a link may lead out of the folder, and a folder is no sign of a writer.
TEST(FolderLock, ALockPathThatIsNoFileIsRefusedAtOnce) {
    const struct {
        const char* name;
        void (*make)(const QString& path);
        const char* kind;
    } rows[] = {
        {"a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }, "a folder"},
        {"a pipe",
         [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path), 0600), 0); },
         "a pipe"},
        {"a link to /dev/zero",
         [](const QString& path) { ASSERT_TRUE(QFile::link("/dev/zero", path)); }, "a link"},
        {"a link to nothing",
         [](const QString& path) { ASSERT_TRUE(QFile::link("nowhere", path)); }, "a link"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempGameFolder app;
        const QString path = app.Path("Mods/!Lock.txt");
        row.make(path);
        const auto lock = FolderLock::Take(app.Folder());
        ASSERT_FALSE(lock);
        EXPECT_EQ(lock.error().message, "The lock file " + DisplayPath(path) + " is " + row.kind +
                                            ", not a file: no change can be sure to run alone."
                                            " Remove it, then try again.\r\nNothing was "
                                            "changed.");
        EXPECT_TRUE(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
    }
}

// A lock whose file was deleted or replaced under it no longer keeps others out.
TEST(FolderLock, KnowsWhenItsFileWasRemovedOrReplaced) {
    TempGameFolder app;
    const QString path = app.Path("Mods/!Lock.txt");
    {
        auto first = FolderLock::Take(app.Folder());
        ASSERT_TRUE(first);
        std::optional<FolderLock> lock(std::move(*first));
        EXPECT_TRUE(lock->StillHeld());
        ASSERT_TRUE(QFile::remove(path));
        EXPECT_FALSE(lock->StillHeld());
        // A second writer now takes a lock of its own at the same name.
        const auto second = FolderLock::Take(app.Folder(), std::chrono::milliseconds(0));
        ASSERT_TRUE(second);
        EXPECT_TRUE(second->StillHeld());
        const auto still = lock->StillHeld();
        ASSERT_FALSE(still);
        EXPECT_EQ(still.error().message,
                  "The lock file " + DisplayPath(path) +
                      " was removed or replaced while this change ran, so another change may "
                      "be writing too; this one stopped.");
        // Letting go of the first lock leaves the second writer's file alone.
        lock.reset();
        EXPECT_TRUE(app.Exists("Mods/!Lock.txt"));
        EXPECT_TRUE(second->StillHeld());
    }
    {
        const auto lock = FolderLock::Take(app.Folder());
        ASSERT_TRUE(lock);
        app.Write("Mods/other.txt", "1\n");
        ASSERT_EQ(::rename(QFile::encodeName(app.Path("Mods/other.txt")), QFile::encodeName(path)),
                  0);
        EXPECT_FALSE(lock->StillHeld());
    }
}

}  // namespace

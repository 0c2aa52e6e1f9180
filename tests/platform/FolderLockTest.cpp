#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>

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
        void (*leave)(const TempAppFolder& app);
        bool taken;
    } rows[] = {
        {"left by a process that died",
         [](const TempAppFolder& app) {
             app.Write("Mods/!Lock.txt", std::to_string(DeadProcess()) + "\nqmm\n\n");
         },
         true},
        {"left empty by a process killed as it made it, a while ago",
         [](const TempAppFolder& app) {
             app.Write("Mods/!Lock.txt", "");
             Age(app.Path("Mods/!Lock.txt"));
         },
         true},
        {"held by a live process, for a long time", [](const TempAppFolder&) {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempAppFolder app;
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
            EXPECT_EQ(second.error().message,
                      DisplayPath(app.Path("Mods")) +
                          " is busy: another Patch or UnPatch is running (process " +
                          std::to_string(::getpid()) + ").\r\nNothing was changed.");
        }
    }
}

TEST(FolderLock, GoesWithItsHolderAndTellsReadersOfAPendingChange) {
    TempAppFolder app;
    EXPECT_FALSE(PendingChangeNote(app.Folder()));
    app.Write("Mods/!Journal.txt", "###");
    {
        const auto lock = FolderLock::Take(app.Folder());
        ASSERT_TRUE(lock);
        EXPECT_EQ(*PendingChangeNote(app.Folder()),
                  "A Patch or UnPatch is under way in this folder (process " +
                      std::to_string(::getpid()) +
                      "); this answer is from the files as they are now, before it ends.");
    }
    EXPECT_FALSE(app.Exists("Mods/!Lock.txt"));
    EXPECT_TRUE(PendingChangeNote(app.Folder())
                    ->starts_with("An earlier Patch or UnPatch was interrupted; its journal "));
}

}  // namespace

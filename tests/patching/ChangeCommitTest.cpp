#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "patching/ChangeCommit.h"
#include "platform/TextFile.h"
#include "platform/journal/Staging.h"
#include "support/OutsideEdit.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

TEST(ChangeCommit, AFailedWriteChangesNoFile) {
    TempGameFolder app;
    app.Write("a.ini", "old a");
    app.Write("Mods/!Active.txt", "");
    QDir(app.Root()).mkpath(QStringLiteral("folder.ini"));
    const std::vector<PlannedWrite> writes{{app.Path("a.ini"), "a.ini", "old a", "new a"},
                                           {app.Path("folder.ini"), "folder.ini", "", "x"}};
    const auto done =
        CommitChanges(app.Folder(), app.Lock(), writes, {RegistryChange::Kind::Append, "M"});
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().message.find("Nothing was changed."), std::string::npos)
        << done.error().message;
    EXPECT_EQ(app.Read("a.ini"), "old a");
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "");
}

// A target whose stamp did not vouch for its text is found as read by its bytes (or a mapped
// one by its hash). Another program that edits it after that look, while the change is still
// being prepared, keeps its edit: the change is committed only while the file keeps the stamp
// it had when it was looked at, even with its modification time put back.
TEST(ChangeCommit, AnEditAfterTheBytesWereComparedIsNeverWrittenOver) {
    const struct {
        const char* label;
        std::size_t size;
        bool touch;  // after the read: the stamp no longer vouches, the hash does
    } rows[] = {
        {"read a moment after it was written", 16, false},
        {"mapped, then touched", 2u << 20, true},
    };
    std::vector<std::unique_ptr<TempGameFolder>> apps;
    for (const auto& row : rows) {
        apps.push_back(std::make_unique<TempGameFolder>());
        apps.back()->Write("a.ini", "old" + std::string(row.size, 'a'));
        apps.back()->Write("Mods/!Active.txt", "");
    }
    // Old enough to be mapped; the first is written again to be read as just written.
    ::usleep(1'100'000);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        const auto& app = *apps[i];
        SCOPED_TRACE(row.label);
        const QString path = app.Path("a.ini");
        if (!row.touch) app.Write("a.ini", "old" + std::string(row.size, 'a'));
        auto read = ReadSharedTextFile(path);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->text.Live(), row.touch);
        if (row.touch) {
            ASSERT_TRUE(read->stamp);
            ::usleep(20'000);
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0), 0);
        }
        PieceText text = read->text;
        text.Splice(0, 3, "new");
        auto files = PlanCommit(app.Folder(), {{path, "a.ini", read->text, text, read->stamp}},
                                {RegistryChange::Kind::Append, "M"});
        ASSERT_TRUE(files) << files.error().message;
        // The edit, its modification time put back.
        ::usleep(20'000);
        ASSERT_TRUE(EditInPlaceKeepingTimes(path, qint64(row.size) - 1, "EDIT"));
        const auto done = ReplaceFiles(app.Folder(), app.Lock(), *files);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message, "Cannot write " + DisplayPath(path) +
                                            ": it was changed since it was read\r\nNothing was "
                                            "changed.");
        EXPECT_EQ(app.Read("a.ini"), "old" + std::string(row.size - 4, 'a') + "EDIT");
        EXPECT_EQ(app.Read("Mods/!Active.txt"), "");
    }
}

}  // namespace

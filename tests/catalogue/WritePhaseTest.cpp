/*
 * Checks that a commit of several files is all or nothing: when one planned write cannot succeed,
 * the other file and the active list keep their old bytes.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "catalogue/WritePhase.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

TEST(WritePhase, AFailedWriteChangesNoFile) {
    TempAppFolder app;
    app.Write("a.ini", "old a");
    app.Write("Mods/!Active.txt", "");
    // A directory under the second write's path makes that write fail, while the first one, to
    // a.ini, is possible by itself.
    QDir(app.Root()).mkpath(QStringLiteral("folder.ini"));
    const std::vector<PlannedWrite> writes{{app.Path("a.ini"), "a.ini", "old a", "new a"},
                                           {app.Path("folder.ini"), "folder.ini", "", "x"}};
    const auto done = CommitChanges(app.Folder(), writes, {RegistryChange::Kind::Append, "M"});
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().message.find("Nothing was changed."), std::string::npos)
        << done.error().message;
    EXPECT_EQ(app.Read("a.ini"), "old a");
    // Still empty, so the append of M passed in the same call left no trace either.
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "");
}

}  // namespace

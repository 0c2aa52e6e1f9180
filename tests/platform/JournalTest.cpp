#include <gtest/gtest.h>

#include <QDir>

#include "platform/Journal.h"
#include "platform/TextFile.h"
#include "records/SaveSystem.h"
#include "support/TestSupport.h"

using namespace qmm;

namespace {

std::string Hex(const QString& path) {
    return QFile::encodeName(path).toHex().toStdString();
}

// A journal as the change leaves it when it dies at that state.
void WriteJournal(const TempAppFolder& app, std::string_view state,
                  const std::vector<std::string>& targets) {
    std::string text = "###";
    AppendRecord(text, "State", state);
    AppendRecord(text, "Count", std::to_string(targets.size()));
    for (std::size_t i = 0; i < targets.size(); ++i) {
        AppendRecord(text, "Staged" + std::to_string(i + 1),
                     Hex(app.Path(targets[i] + ".qmm-staged")));
        AppendRecord(text, "Target" + std::to_string(i + 1), Hex(app.Path(targets[i])));
    }
    app.Write("Mods/!Journal.txt", text);
}

QStringList Leftovers(const TempAppFolder& app) {
    QStringList found;
    for (const auto& sub : {QStringLiteral(""), QStringLiteral("/Mods"), QStringLiteral("/data")})
        for (const auto& name : QDir(app.Root() + sub).entryList(QDir::Files))
            if (name.endsWith(QStringLiteral(".qmm-staged")) ||
                name == QStringLiteral("!Journal.txt"))
                found << name;
    return found;
}

TEST(Journal, ReplacesEveryFileAndLeavesNothingBehind) {
    TempAppFolder app;
    app.Write("data/a.ini", "old a");
    ASSERT_TRUE(ReplaceFiles(app.Folder(), {{app.Path("data/a.ini"), "new a"},
                                            {app.Path("data/b.ini"), "new b"},
                                            {app.Path("Mods/!Active.txt"), "reg"}}));
    EXPECT_EQ(app.Read("data/a.ini"), "new a");
    EXPECT_EQ(app.Read("data/b.ini"), "new b");
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "reg");
    EXPECT_TRUE(Leftovers(app).isEmpty());
    auto recovered = RecoverJournal(app.Folder());
    ASSERT_TRUE(recovered);
    EXPECT_FALSE(recovered->has_value());
}

TEST(Journal, AFailedStageChangesNothing) {
    TempAppFolder app;
    app.Write("data/a.ini", "old a");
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
    WriteJournal(app, "prepared", {"data/a.ini", "data/b.ini"});
    auto recovered = RecoverJournal(app.Folder());
    ASSERT_TRUE(recovered);
    ASSERT_TRUE(recovered->has_value());
    EXPECT_EQ(app.Read("data/a.ini"), "old a");
    EXPECT_FALSE(app.Exists("data/b.ini"));
    EXPECT_TRUE(Leftovers(app).isEmpty());
}

TEST(Journal, RecoveryRemovesAJournalCutOffWhileItWasWritten) {
    TempAppFolder app;
    app.Write("data/a.ini", "old a");
    app.Write("Mods/!Journal.txt.qmm-staged", "### Pending change");
    auto recovered = RecoverJournal(app.Folder());
    ASSERT_TRUE(recovered);
    EXPECT_FALSE(recovered->has_value()) << "no change had begun, so there is nothing to say";
    EXPECT_EQ(app.Read("data/a.ini"), "old a");
    EXPECT_FALSE(app.Exists("Mods/!Journal.txt.qmm-staged"));
}

TEST(Journal, RecoveryCompletesACommittedChange) {
    TempAppFolder app;
    app.Write("data/a.ini", "new a");  // renamed before the crash
    app.Write("data/b.ini", "old b");
    app.Write("data/b.ini.qmm-staged", "new b");
    app.Write("Mods/!Active.txt", "old reg");
    app.Write("Mods/!Active.txt.qmm-staged", "new reg");
    WriteJournal(app, "committed", {"data/a.ini", "data/b.ini", "Mods/!Active.txt"});
    auto recovered = RecoverJournal(app.Folder());
    ASSERT_TRUE(recovered);
    ASSERT_TRUE(recovered->has_value());
    EXPECT_EQ(app.Read("data/a.ini"), "new a");
    EXPECT_EQ(app.Read("data/b.ini"), "new b");
    EXPECT_EQ(app.Read("Mods/!Active.txt"), "new reg");
    EXPECT_TRUE(Leftovers(app).isEmpty());
}

TEST(Journal, RecoveryTouchesNothingOutsideTheFolder) {
    TempAppFolder app;
    TempAppFolder outside;
    outside.Write("victim.txt", "keep");
    outside.Write("victim.txt.qmm-staged", "evil");
    std::string text = "###";
    AppendRecord(text, "State", "committed");
    AppendRecord(text, "Count", "1");
    AppendRecord(text, "Staged1", Hex(outside.Path("victim.txt.qmm-staged")));
    AppendRecord(text, "Target1", Hex(outside.Path("victim.txt")));
    app.Write("Mods/!Journal.txt", text);
    ASSERT_TRUE(RecoverJournal(app.Folder()));
    EXPECT_EQ(outside.Read("victim.txt"), "keep");
    EXPECT_FALSE(app.Exists("Mods/!Journal.txt"));
}

}  // namespace

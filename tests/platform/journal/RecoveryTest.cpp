#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>

#include "platform/journal/JournalFixture.h"
#include "platform/journal/Recovery.h"
#include "support/TestSupport.h"
#include "text/ContentHash.h"

using namespace qmm;

namespace {

TEST(Recovery, RecoveryDropsAnUncommittedChange) {
    TempGameFolder app;
    app.Write("data/a.ini", "old a");
    app.Write("data/a.ini.qmm-staged", "new a");
    WriteOldJournal(app, "prepared", {"data/a.ini", "data/b.ini"});
    auto recovered = Recover(app.Folder());
    ASSERT_TRUE(recovered);
    ASSERT_TRUE(recovered->has_value());
    EXPECT_EQ(app.Read("data/a.ini"), "old a");
    EXPECT_FALSE(app.Exists("data/b.ini"));
    EXPECT_TRUE(Leftovers(app).isEmpty());
}

// Of the previous version's fixed name or of a run's own; a name no run gives is not ours.
TEST(Recovery, RecoveryRemovesAJournalCutOffWhileItWasWritten) {
    TempGameFolder app;
    app.Write("data/a.ini", "old a");
    app.Write("Mods/!Journal.txt.qmm-staged", "### Pending change");
    app.Write("Mods/!Journal.txt.qmm-staged-0123abcd", "### Pending change");
    app.Write("Mods/!Journal.txt.qmm-staged-notours", "someone's");
    // Only files: a folder of a run's name is not one this program staged.
    app.Write("Mods/!Journal.txt.qmm-staged-89abcdef/kept.txt", "kept");
    // Among many mods, as the Mods folder is listed to find them.
    for (int i = 0; i < 50; ++i) app.Write("Mods/Mod " + std::to_string(i) + ".txt", "mod");
    auto recovered = Recover(app.Folder());
    ASSERT_TRUE(recovered);
    EXPECT_FALSE(recovered->has_value()) << "no change had begun, so there is nothing to say";
    EXPECT_EQ(app.Read("data/a.ini"), "old a");
    EXPECT_FALSE(app.Exists("Mods/!Journal.txt.qmm-staged"));
    EXPECT_FALSE(app.Exists("Mods/!Journal.txt.qmm-staged-0123abcd"));
    EXPECT_EQ(app.Read("Mods/!Journal.txt.qmm-staged-notours"), "someone's");
    EXPECT_EQ(app.Read("Mods/!Journal.txt.qmm-staged-89abcdef/kept.txt"), "kept");
    EXPECT_EQ(app.Read("Mods/Mod 49.txt"), "mod");
}

TEST(Recovery, RecoveryCompletesACommittedChangeOfThePreviousVersion) {
    TempGameFolder app;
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

// Recovery's own renames too are made only under the lock: lost at any of them, it stops,
// the journal stays, and the next recovery finishes the change.
TEST(Recovery, ALockLostWhileRecoveringLeavesTheJournalForTheNextRun) {
    for (int at = 1;; ++at) {
        SCOPED_TRACE("lost at check " + std::to_string(at));
        ASSERT_LT(at, 10) << "the lost lock is never seen";
        TempGameFolder app;
        for (const auto* name : {"data/a.ini", "data/b.ini", "Mods/!Active.txt"}) {
            app.Write(name, "old");
            app.Write(std::string(name) + ".qmm-staged", "new");
        }
        WriteOldJournal(app, "committed", {"data/a.ini", "data/b.ini", "Mods/!Active.txt"});
        std::optional<Result<std::optional<std::string>>> recovered;
        {
            const LockLostAt lock(app, at, LockLostAt::How::Removed);
            recovered = RecoverJournal(app.Folder(), lock);
            if (!lock.Lost()) {
                ASSERT_TRUE(*recovered) << recovered->error().message;
                EXPECT_GT(at, 1);
                break;
            }
        }
        ASSERT_FALSE(*recovered);
        EXPECT_NE(recovered->error().message.find(std::string(kLockLost)), std::string::npos);
        EXPECT_TRUE(
            recovered->error().message.ends_with(" stays, so the next start finishes that change."))
            << recovered->error().message;
        ASSERT_TRUE(app.Exists("Mods/!Journal.txt"));
        const auto again = Recover(app.Folder());
        ASSERT_TRUE(again) << again.error().message;
        for (const auto* name : {"data/a.ini", "data/b.ini", "Mods/!Active.txt"})
            EXPECT_EQ(app.Read(name), "new") << name;
        EXPECT_TRUE(Leftovers(app).isEmpty());
    }
}

// The previous version named its files as its run named the folder; a later run that names
// the folder through a link to it still finds them.
TEST(Recovery, RecoveryOfThePreviousVersionFindsItsFilesThroughAnotherName) {
    TempGameFolder app;
    QTemporaryDir links;
    const QString viaLink = links.path() + QStringLiteral("/game");
    ASSERT_TRUE(QFile::link(app.Root(), viaLink));
    app.Write("data/b.ini", "old b");
    app.Write("data/b.ini.qmm-staged", "new b");
    WriteOldJournal(app, "committed", {"data/b.ini"});
    const auto recovered = Recover(GameFolder(viaLink));
    ASSERT_TRUE(recovered) << recovered.error().message;
    EXPECT_EQ(app.Read("data/b.ini"), "new b");
    EXPECT_TRUE(Leftovers(app).isEmpty());
}

TEST(Recovery, RecoveryTouchesNothingOutsideTheFolder) {
    TempGameFolder app;
    TempGameFolder outside;
    outside.Write("victim.txt", "keep");
    outside.Write("victim.txt.qmm-staged", "evil");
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
    EXPECT_EQ(outside.Read("victim.txt"), "keep");
    EXPECT_TRUE(outside.Exists("victim.txt.qmm-staged"));
    EXPECT_TRUE(app.Exists("Mods/!Journal.txt")) << "kept for a run that can finish it";
}

std::string Sha256(std::string_view text) {
    return QCryptographicHash::hash(QByteArrayView(text.data(), qsizetype(text.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// A change as ReplaceFiles leaves it when it dies after the commit, made by a run that named
// the folder through a link: one file renamed already, two staged beside theirs, and one
// target that is a link leading out of the folder, staged beside the file it leads to. The
// new contents' hashes are XXH3-128 with the old contents' beside them, or SHA-256 alone as the
// previous version wrote them.
enum class HashForm { Current, Previous };

struct CommittedThroughALink {
    TempGameFolder app;
    TempGameFolder outside;
    QTemporaryDir links;
    QString viaLink = links.path() + QStringLiteral("/game");

    explicit CommittedThroughALink(HashForm form) {
        QFile::link(app.Root(), viaLink);
        outside.Write("real.ini", "old real");
        outside.Write("real.ini.qmm-staged", "new real");
        app.Write("data/a.ini", "new a");
        QFile::link(outside.Path("real.ini"), app.Path("data/link.ini"));
        app.Write("data/b.ini", "old b");
        app.Write("data/b.ini.qmm-staged", "new b");
        app.Write("Mods/!Active.txt", "old reg");
        app.Write("Mods/!Active.txt.qmm-staged", "new reg");

        const QString real = QFileInfo(outside.Path("real.ini")).canonicalFilePath();
        std::vector<std::pair<std::string, std::string>> records{{"State", "committed"},
                                                                 {"Count", "4"}};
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
            if (files[i].link) records.push_back({"Link" + n, Hex(real)});
            records.push_back({"Hash" + n, form == HashForm::Previous
                                               ? Sha256(files[i].text)
                                               : ContentHash(files[i].text)});
            if (form == HashForm::Current)
                records.push_back({"Old" + n, ContentHash(files[i].old)});
        }
        app.Write("Mods/!Journal.txt", JournalOf(records));
    }
    std::map<std::string, std::string> Trees() const {
        auto tree = TreeSnapshot(app.Root());
        for (const auto& [path, what] : TreeSnapshot(outside.Root()))
            tree["outside/" + path] = what;
        return tree;
    }
};

TEST(Recovery, RecoveryFinishesThroughTheSameLinkHoweverTheFolderIsNamed) {
    for (const auto form : {HashForm::Current, HashForm::Previous}) {
        SCOPED_TRACE(form == HashForm::Current ? "XXH3-128" : "SHA-256");
        CommittedThroughALink c(form);
        const auto recovered = Recover(c.app.Folder());  // the folder's own name, not the link
        ASSERT_TRUE(recovered) << recovered.error().message;
        EXPECT_EQ(recovered->value(),
                  "An earlier change was interrupted; it has now been completed.");
        EXPECT_EQ(c.app.Read("data/a.ini"), "new a");
        EXPECT_EQ(c.app.Read("data/b.ini"), "new b");
        EXPECT_EQ(c.app.Read("Mods/!Active.txt"), "new reg");
        EXPECT_TRUE(QFileInfo(c.app.Path("data/link.ini")).isSymLink());
        EXPECT_EQ(c.outside.Read("real.ini"), "new real");
        EXPECT_FALSE(c.outside.Exists("real.ini.qmm-staged"));
        EXPECT_TRUE(Leftovers(c.app).isEmpty());
    }
}

// Nothing is touched unless every file is found as the change left it; the message names
// what stops it, and the journal stays.
TEST(Recovery, RecoveryThatCannotFinishTouchesNothingAndSaysWhy) {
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
            const auto before = c.Trees();
            const auto recovered = Recover(c.app.Folder());
            ASSERT_FALSE(recovered);
            const auto& message = recovered.error().message;
            EXPECT_NE(message.find("cannot be finished, so no file was touched"), std::string::npos)
                << message;
            EXPECT_NE(message.find(row.said), std::string::npos) << message;
            EXPECT_EQ(message.find("completed"), std::string::npos) << message;
            EXPECT_EQ(c.Trees(), before);
        }
}

// A file not renamed yet that was changed after the interrupted run read it (a game update
// before the next start) keeps that change: its staged content was made from the old one.
TEST(Recovery, RecoveryKeepsAFileChangedSinceTheChangeReadIt) {
    for (const char* file : {"data/b.ini", "data/link.ini"}) {
        SCOPED_TRACE(file);
        CommittedThroughALink c(HashForm::Current);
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
    c.app.Write("data/b.ini", "updated");
    ASSERT_TRUE(Recover(c.app.Folder()));
    EXPECT_EQ(c.app.Read("data/b.ini"), "new b");
}

}  // namespace
